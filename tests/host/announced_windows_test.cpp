// A new window gets its rules as the system announces it, between the ticks:
// only while enforcement is armed and its timer runs, never inside a tick.
#include <string>
#include <vector>

#include "program_fixture.h"
#include "rules/saved_window.h"

namespace veilon::test {
namespace {

class AnnouncedWindowsTest : public ProgramTest {
protected:
    // Armed, with one class-only "stay on top" rule for class Notes.
    void startArmed() {
        startAndScan();
        rules::TSavedWindow r;
        r.ClassName = "Notes";
        r.Style = winapi::WS_VISIBLE;
        r.StayOnTop = true;
        r.Bounds = {200, 150, 640, 450};
        ui::Form4->Rules.SavedWindows[0] = r;
        ui::Form4->Rules.SavedCount = 1;
        advance(3000 - backend.now() % 500 + 500 + 1); // armed, and past a tick
        ASSERT_TRUE(form1().AutoApplyArmed);
    }
    WindowHandle notes(bool visible = true) {
        SimWindowSpec d;
        d.className = "Notes";
        d.rect = {10, 10, 110, 110};
        d.visible = visible;
        return desktop.create(d);
    }
    bool treated(WindowHandle w) const { return desktop.rectOf(w) == Rect{200, 150, 640, 450}; }
    // Milliseconds to the next tick of the enforcement timer.
    std::uint64_t toNextTick() const { return 500 - backend.now() % 500; }
};

TEST_F(AnnouncedWindowsTest, ANewWindowIsTreatedAsItAppearsNotAtTheNextTick) {
    startArmed();
    advance(toNextTick() + 50); // 450 ms before the next tick
    WindowHandle w = notes();
    advance(10);
    EXPECT_TRUE(treated(w));
    EXPECT_TRUE(form1().Enforcement.applied().contains(w));
    // Once: the tick leaves it alone even after the user moved it.
    desktop.setRect(w, {0, 0, 50, 50});
    advance(1000);
    EXPECT_EQ(desktop.rectOf(w), (Rect{0, 0, 50, 50}));
}

// Created hidden, placed and shown by its program a moment later: the rule
// comes after the show (a program's own placement would undo it otherwise).
TEST_F(AnnouncedWindowsTest, AHiddenNewWindowIsTreatedWhenItShows) {
    for (bool showAnnounced : {true, false}) { // Windows announces the show; Wine does not
        SCOPED_TRACE(showAnnounced ? "show announced" : "show not announced");
        TearDown();
        desktop.setCreationEventsOnly(!showAnnounced);
        startArmed();
        advance(toNextTick() + 50);
        WindowHandle w = notes(false);
        advance(30);
        EXPECT_FALSE(form1().Enforcement.applied().contains(w));
        desktop.setRect(w, {300, 300, 400, 400}); // its program places it
        desktop.setVisible(w, true);
        advance(20);
        EXPECT_TRUE(treated(w));
    }
}

TEST_F(AnnouncedWindowsTest, NothingIsTreatedBeforeArmingNorWhileTheIntervalIsZero) {
    startAndScan();
    rules::TSavedWindow r;
    r.ClassName = "Notes";
    r.StayOnTop = true;
    r.Bounds = {200, 150, 640, 450};
    ui::Form4->Rules.SavedWindows[0] = r;
    ui::Form4->Rules.SavedCount = 1;
    advance(1000);
    WindowHandle early = notes();
    advance(100);
    EXPECT_FALSE(treated(early)) << "not armed yet";
    advance(2500);
    ASSERT_TRUE(form1().AutoApplyArmed);
    EXPECT_TRUE(treated(early)) << "the first ticks after arming";

    form1().Timer.setInterval(0); // "Select timer frequency..." with 0
    WindowHandle stopped = notes();
    advance(5000);
    EXPECT_FALSE(treated(stopped));
    form1().Timer.setInterval(500);
    advance(510);
    EXPECT_TRUE(treated(stopped));
}

// Windows announced while a tick runs (other programs act in the middle of
// it) are treated after the tick, by the loop, never inside it.
TEST_F(AnnouncedWindowsTest, WindowsAnnouncedDuringATickAreTreatedAfterIt) {
    startArmed();
    notes(); // makes the next tick walk
    bool inTick = false;
    std::vector<WindowHandle> born;
    std::vector<std::string> treatedInTick;
    desktop.setCallHook([&](const winapi::SimCall& c) {
        if (c.name == "GetWindow" && born.size() < 3) {
            born.push_back(notes());
            desktop.bringToTop(born.back()); // above the walk: only the announcement tells
        }
        // The frame change: every treatment makes it.
        if (inTick && c.name == "SetWindowPos" && (c.args[6] & winapi::SWP_FRAMECHANGED))
            treatedInTick.push_back(c.toString());
    });
    form1().Timer.OnTimer = [&](forms::Timer& t) {
        inTick = true;
        form1().TimerTimer(t);
        inTick = false;
    };
    advance(toNextTick());
    desktop.setCallHook(nullptr);
    ASSERT_EQ(born.size(), 3u);
    for (WindowHandle w : born)
        for (const std::string& c : treatedInTick)
            EXPECT_EQ(c.find(std::to_string(w)), std::string::npos) << c;
    advance(10);
    for (WindowHandle w : born)
        EXPECT_TRUE(treated(w));
}

// The work between ticks starts at the loop's next turn: no timer to wait for.
TEST_F(AnnouncedWindowsTest, ANewWindowIsTreatedAtTheLoopsNextTurn) {
    startArmed();
    advance(toNextTick() + 50);
    WindowHandle w = notes();
    advance(0);
    EXPECT_TRUE(treated(w));
}

// A program that answers and then works 400 ms before it takes messages
// again: its window is changed by a worker, and neither the loop nor another
// program's new window waits for it.
TEST_F(AnnouncedWindowsTest, AProgramBusyRightAfterItAnswersHoldsNeitherTheLoopNorOthers) {
    startArmed();
    WindowHandle slow = notes();
    desktop.setWorkAfterMessages(slow, 400);
    advance(toNextTick() + 50);
    backend.takeLongestTurn();
    for (int i = 0; i < 5; ++i) {
        WindowHandle busy = notes();
        desktop.setWorkAfterMessages(busy, 400);
        WindowHandle quick = notes();
        advance(0);
        EXPECT_TRUE(treated(quick)) << i;
        advance(300);
    }
    advance(2000);
    EXPECT_TRUE(treated(slow));
    EXPECT_LE(backend.takeLongestTurn(), 50u) << "a turn of the loop waited on a program";
    EXPECT_EQ(desktop.heldMs(), 0u);
}

// Once the desktop stops changing and the work is done, only the tick timer
// runs: nothing is watched, posted or asked for in between.
TEST_F(AnnouncedWindowsTest, AQuietDesktopLeavesOnlyTheTickTimerRunning) {
    startArmed();
    notes(false); // hidden for good: watched for a second, then compared as it is
    WindowHandle hung = notes();
    desktop.setHung(hung, true);
    WindowHandle busy = notes();
    desktop.setBusyFor(busy, 700);
    advance(3000);
    desktop.setHung(hung, false);
    advance(1000);
    EXPECT_TRUE(treated(busy));
    EXPECT_TRUE(treated(hung));
    const std::size_t before = backend.firedTimers().size();
    advance(5000);
    std::vector<std::string> fired = backend.firedTimers();
    for (std::size_t i = before; i < fired.size(); ++i)
        EXPECT_EQ(fired[i].rfind("Timer@", 0), 0u) << fired[i];
    EXPECT_FALSE(form1().Announced.enabled());
    EXPECT_EQ(form1().Enforcement.answerWaits(), 0u);
}

} // namespace
} // namespace veilon::test

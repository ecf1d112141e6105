// Enforcement when news of a window never comes: a question put through a
// window that is then destroyed gets no call-back (as under Wine), and
// announcements past the intake's bound are dropped. Either way the rule
// must still come within a tick or so, not at the walk every 30 s or at the
// question put again after up to 32 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/enforcement.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::rules {
namespace {

using winapi::SimDesktop;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

class LostNewsTest : public ::testing::Test {
protected:
    SimDesktop desktop;
    WalkScope scope;
    std::vector<TSavedWindow> rules;
    Enforcer enforcer{desktop};

    void SetUp() override {
        SimWindowSpec main;
        main.className = "TForm1";
        main.thread = SimDesktop::kProgramThread;
        WindowHandle m = desktop.create(main);
        scope = {m, {m}, SimDesktop::kSetLayeredProc};
        TSavedWindow r;
        r.ClassName = "Ruled";
        r.ExStyle = 0x100;
        r.Style = winapi::WS_VISIBLE | 0x00CF0000;
        rules = {r};
    }
    WindowHandle make(std::uint32_t thread, std::string cls = "Ruled") {
        SimWindowSpec s;
        s.thread = thread;
        s.className = std::move(cls);
        return desktop.create(s);
    }
    // A turn of the loop: it takes its messages and deals with what came.
    void turn() {
        do {
            desktop.retrieveMessages();
            enforcer.onAnnouncements(scope, rules);
        } while (desktop.somethingToRetrieve());
    }
    // The loop: a tick every 500 ms, and between them whatever arrives.
    void runFor(std::uint64_t ms) {
        const std::uint64_t end = desktop.now() + ms;
        while (desktop.now() < end) {
            std::uint64_t next = std::min<std::uint64_t>(end, (desktop.now() / 500 + 1) * 500);
            if (std::uint64_t a = desktop.nextArrival(); a != 0 && a < next) next = a;
            desktop.advanceClock(next - desktop.now());
            turn();
            if (desktop.now() % 500 == 0) {
                enforcer.tick(scope, rules);
                turn();
            }
        }
    }
    bool treated(WindowHandle w) { return desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE) == 0x100; }
    // Milliseconds of the loop until the window is treated; -1 when not within `limit`.
    long msUntilTreated(WindowHandle w, std::uint64_t limit) {
        const std::uint64_t start = desktop.now();
        while (desktop.now() - start < limit) {
            if (treated(w)) return static_cast<long>(desktop.now() - start);
            runFor(100);
        }
        return treated(w) ? static_cast<long>(desktop.now() - start) : -1;
    }
};

// A program hung long enough that its question is put again only every
// 16 s, then the window asked is closed and no call-back comes for it, as
// under Wine, where nothing announces the window's end either. The thread
// is asked again through its other window at once, and that window's rule
// comes as soon as the thread takes messages again.
TEST_F(LostNewsTest, AQuestionToAWindowThatWentIsPutAgainThroughAnotherWindowOfItsThread) {
    desktop.setCreationEventsOnly(true);
    WindowHandle asked = make(50), other = make(50);
    desktop.setHung(asked, true);
    runFor(20'000);
    ASSERT_FALSE(treated(other));
    ASSERT_EQ(enforcer.answerWaits(), 2u);
    desktop.destroy(asked);
    desktop.dropQuestions();
    desktop.setHung(other, false);
    const long ms = msUntilTreated(other, 40'000);
    EXPECT_GE(ms, 0) << "never treated";
    EXPECT_LE(ms, 1000) << "left to the question put again late";
    EXPECT_EQ(desktop.heldMs(), 0u) << "the loop waited on the program";
}

// Nobody took the announcements for a while (a dialog's long wait, a
// flood): past the bound they were dropped, a ruled window's creation among
// them. The Lost event makes the next tick walk, and the window is treated
// there, not at the safety walk.
TEST_F(LostNewsTest, AnnouncementsDroppedPastTheBoundMakeTheNextTickWalk) {
    WindowHandle ruledBefore = make(40);
    runFor(2000);
    ASSERT_TRUE(treated(ruledBefore));
    enforcer.tick(scope, rules);
    ASSERT_FALSE(enforcer.lastTickWalked()) << "a quiet desktop is not walked at every tick";
    // A program makes and closes windows of its own by the thousand between two turns.
    for (std::size_t i = 0; i < 2 * winapi::EventIntake::kCap; ++i)
        desktop.destroy(make(60, "Passing"));
    WindowHandle ruled = make(50);
    ASSERT_EQ(desktop.pendingEvents(), winapi::EventIntake::kCap) << "the bound was reached";
    const long ms = msUntilTreated(ruled, 40'000);
    EXPECT_GE(ms, 0) << "never treated";
    EXPECT_LE(ms, 600) << "left to the safety walk";
}

} // namespace
} // namespace veilon::rules

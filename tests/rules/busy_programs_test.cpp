// Enforcement beside programs that are busy, hang, end or flood the system
// with announcements: the program's own thread never waits on one of them,
// an answer counts only when the thread took the question, a hung thread
// holds one question, and what is announced stays small.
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

class BusyProgramsTest : public ::testing::Test {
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
        r.Bounds = {10, 20, 210, 170};
        rules = {r};
    }
    WindowHandle make(std::uint32_t thread, std::string caption = "", std::string cls = "Ruled") {
        SimWindowSpec s;
        s.thread = thread;
        s.caption = std::move(caption);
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
};

// A program answers and then works 400 ms before it takes messages again:
// the change that follows the answer waits, but not on the program's thread.
TEST_F(BusyProgramsTest, AProgramBusyRightAfterItAnswersHoldsNeitherTheLoopNorAnotherProgram) {
    WindowHandle slow = make(50);
    desktop.setWorkAfterMessages(slow, 400);
    enforcer.tick(scope, rules); // the start walks
    runFor(500);
    const std::uint64_t created = desktop.now();
    WindowHandle quick = make(60);
    runFor(500);
    EXPECT_TRUE(treated(quick));
    EXPECT_TRUE(treated(slow));
    EXPECT_EQ(desktop.heldMs(), 0u) << "the loop waited on a program";
    EXPECT_LE(desktop.now() - created, 500u);
}

// A program that takes its messages every 400 ms, its new window as the rule
// has it but for its place: asked at the announcement, it answers at its
// next turn, and the rule's placement lands at the turn after that, within a
// second of the window's creation. Only the worker waits for its turns.
TEST_F(BusyProgramsTest, AProgramTakingMessagesEvery400MsHasItsWindowRuledWithinASecond) {
    rules[0].StayOnTop = true;
    enforcer.tick(scope, rules);
    runFor(500);
    SimWindowSpec s;
    s.thread = 50;
    s.className = "Ruled";
    s.style = 0x00CF0000;
    s.exStyle = 0x100;
    WindowHandle first = desktop.create(s);
    desktop.setWorkAfterMessages(first, 400);
    runFor(3000);
    for (std::uint64_t lateBy : {0, 150, 399}) {
        SCOPED_TRACE("created " + std::to_string(lateBy) + " ms into its work");
        desktop.setBusyFor(first, 400 - lateBy);
        const std::uint64_t created = desktop.now();
        WindowHandle w = desktop.create(s);
        std::uint64_t ruledAt = 0;
        while (!ruledAt && desktop.now() - created < 3000) {
            runFor(1);
            if (desktop.rectOf(w) == winapi::Rect{10, 20, 210, 170})
                ruledAt = desktop.now() - created;
        }
        EXPECT_GT(ruledAt, 0u);
        EXPECT_LE(ruledAt, 1000u);
        runFor(3000);
        EXPECT_EQ(desktop.received(w).size(), 5u) << "the whole rule, in the end";
    }
    EXPECT_GT(desktop.workerHeldMs(), 0u);
    EXPECT_EQ(desktop.heldMs(), 0u);
}

// The answer comes at a turn of the loop, and that turn treats the window:
// no timer and no further turn between the answer and the change.
TEST_F(BusyProgramsTest, AWindowIsTreatedAtTheTurnItsThreadsAnswerComes) {
    enforcer.tick(scope, rules);
    runFor(500);
    WindowHandle w = make(50);
    desktop.setBusyFor(w, 300);
    turn(); // announced, compared, its thread asked
    ASSERT_FALSE(enforcer.applied().contains(w));
    ASSERT_EQ(enforcer.answerWaits(), 1u);
    desktop.advanceClock(300);
    desktop.clearCalls();
    desktop.retrieveMessages(); // the answer
    enforcer.onAnnouncements(scope, rules);
    EXPECT_TRUE(enforcer.applied().contains(w));
    EXPECT_FALSE(desktop.callTexts({"SetWindowPos"}).empty()) << "its changes wait for a turn";
}

// A program whose input is joined to Veilon's thread (its window owned by
// one of Veilon's, or AttachThreadInput), and which works 400 ms after each
// turn: a placement that does not wait elsewhere waits between joined
// queues, so the loop's thread makes none of a rule's changes.
TEST_F(BusyProgramsTest, AProgramWhoseInputIsJoinedToTheLoopsNeverHoldsTheLoop) {
    rules[0].StayOnTop = true;
    enforcer.tick(scope, rules);
    runFor(500);
    struct Case {
        const char* name;
        std::uint32_t thread;
        bool owned;
    };
    for (const Case& c : {Case{"owned by Veilon's window", 50, true},
                          Case{"input attached to Veilon's thread", 60, false}}) {
        SCOPED_TRACE(c.name);
        SimWindowSpec s;
        s.thread = c.thread;
        s.className = "Ruled";
        s.style = 0x00CF0000; // as ruled but for its place
        s.exStyle = 0x100;
        if (c.owned) s.owner = scope.levelOf;
        WindowHandle w = desktop.create(s);
        if (!c.owned) desktop.attachThreadInput(c.thread, SimDesktop::kProgramThread, true);
        ASSERT_TRUE(desktop.inputJoined(c.thread, SimDesktop::kProgramThread));
        desktop.setWorkAfterMessages(w, 400);
        runFor(2500);
        EXPECT_TRUE(enforcer.applied().contains(w));
        EXPECT_EQ(desktop.rectOf(w), (winapi::Rect{10, 20, 210, 170}));
        EXPECT_NE(desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE) & winapi::WS_EX_TOPMOST, 0);
        EXPECT_EQ(desktop.heldMs(), 0u) << "the loop waited on the program";
    }
}

// A window is announced from inside CreateWindowEx, mostly before its
// program shows it. Its thread is asked there and then, and its answer
// comes once CreateWindowEx has returned: that is when it is looked at
// again, with no timer on the way. One still hidden then is watched as
// before, and treated when it shows, or as it is after a second.
TEST_F(BusyProgramsTest, AHiddenNewWindowsThreadIsAskedAtTheAnnouncement) {
    rules[0].StayOnTop = true;
    enforcer.tick(scope, rules);
    runFor(500);
    struct Case {
        const char* name;
        std::uint64_t showAt; // 0: never
        std::uint64_t earliest, latest;
    };
    constexpr std::uint64_t kWatch = Enforcer::kNewWindowWatchMs;
    std::uint32_t thread = 50;
    for (const Case& c : {Case{"shown before its thread answers", 3, 5, 5},
                          Case{"shown after its thread answered", 200, 200, 201},
                          Case{"never shown", 0, kWatch, kWatch + 1}}) {
        SCOPED_TRACE(c.name);
        SimWindowSpec s;
        s.thread = ++thread;
        s.className = "Ruled";
        s.visible = false;
        const std::uint64_t created = desktop.now();
        WindowHandle w = desktop.create(s);
        desktop.setBusyFor(w, 5); // CreateWindowEx goes on for 5 ms
        desktop.clearCalls();
        desktop.retrieveMessages();
        const bool again = enforcer.onAnnouncements(scope, rules);
        EXPECT_EQ(desktop.callTexts({"AskThread"}),
                  (std::vector<std::string>{"AskThread(" + std::to_string(w) + ")"}));
        EXPECT_FALSE(again) << "nothing to look at before the answer";
        // The loop between two ticks, and the program showing its window.
        std::uint64_t ruledAt = 0;
        while (!ruledAt && desktop.now() - created < kWatch + 100) {
            if (c.showAt && desktop.now() - created == c.showAt) desktop.setVisible(w, true);
            turn();
            if (desktop.rectOf(w) == winapi::Rect{10, 20, 210, 170})
                ruledAt = desktop.now() - created;
            desktop.advanceClock(1);
        }
        EXPECT_TRUE(enforcer.applied().contains(w));
        EXPECT_GE(ruledAt, c.earliest);
        EXPECT_LE(ruledAt, c.latest);
        EXPECT_EQ(desktop.heldMs(), 0u);
    }
}

// Windows calls back for a window destroyed before its thread took the
// question: the thread's other windows go on waiting until it really answers.
TEST_F(BusyProgramsTest, ACallBackForADestroyedWindowIsNoAnswer) {
    WindowHandle asked = make(50), other = make(50);
    desktop.setBusyFor(asked, 3000);
    enforcer.tick(scope, rules);
    runFor(1000);
    desktop.destroy(asked);
    runFor(1000);
    EXPECT_FALSE(enforcer.applied().contains(other)) << "treated on a false answer";
    EXPECT_EQ(enforcer.answerWaits(), 1u);
    runFor(1500);
    EXPECT_TRUE(treated(other));
    EXPECT_EQ(desktop.heldMs(), 0u);
}

// A thread hung for good is not asked again while the window asked is still
// its own: the answer comes once it takes messages again, and its window is
// treated then.
TEST_F(BusyProgramsTest, AThreadHungForGoodIsAskedOnceAndTreatedWhenItComesBack) {
    WindowHandle w = make(50);
    desktop.setHung(w, true);
    enforcer.tick(scope, rules);
    runFor(10 * 60 * 1000);
    EXPECT_EQ(desktop.callTexts({"AskThread"}).size(), 1u);
    EXPECT_FALSE(treated(w));
    desktop.setHung(w, false);
    runFor(1000);
    EXPECT_TRUE(treated(w));
}

// A thread that ended leaves no wait behind for the next thread with its id.
TEST_F(BusyProgramsTest, AThreadIdGivenAgainStartsWithoutTheEndedThreadsQuestion) {
    WindowHandle old = make(50);
    desktop.setHung(old, true);
    enforcer.tick(scope, rules);
    runFor(500);
    desktop.dropQuestions(); // the hung thread is killed; no call-back comes
    desktop.endThread(50);
    runFor(100);
    WindowHandle fresh = make(50); // announced between ticks
    turn();
    EXPECT_TRUE(treated(fresh));
}

// A destruction announced after a walk already met the new window that took
// the handle: that window is compared at the next tick, not at the safety walk.
TEST_F(BusyProgramsTest, ALateDestructionLeavesTheNewWindowWithTheHandleToBeCompared) {
    WindowHandle first = make(50);
    enforcer.tick(scope, rules);
    runFor(1000);
    ASSERT_TRUE(enforcer.applied().contains(first));
    // While a walk runs, the window goes and a new one, still inside its
    // creation, takes the handle; the destruction is announced after the walk.
    desktop.setCallHook([&](const winapi::SimCall& c) {
        if (c.name != "GetWindow" || desktop.exists(first) == false) return;
        desktop.setCallHook(nullptr);
        desktop.destroy(first);
        SimWindowSpec again;
        again.className = "Ruled";
        again.thread = 60;
        again.reuseHandle = first;
        again.announce = false;
        desktop.create(again);
    });
    enforcer.tick(scope, rules); // a walk is owed now and then; force one
    runFor(30'000);
    EXPECT_TRUE(treated(first));
}

// Renames are hooked only while a window waits on its caption.
TEST_F(BusyProgramsTest, RenamesAreWatchedOnlyWhileAWindowWaitsOnItsCaption) {
    ASSERT_TRUE(desktop.WatchWindowEvents());
    rules[0].ByCaption = true;
    rules[0].Caption = "Ready";
    WindowHandle w = make(50, "Loading");
    runFor(1000);
    EXPECT_TRUE(desktop.renamesWatched());
    desktop.setCaption(w, "Ready");
    runFor(20); // between ticks
    EXPECT_TRUE(treated(w));
    runFor(1000);
    EXPECT_FALSE(desktop.renamesWatched()) << "nothing waits on a caption any more";
    // A program renaming its window all day costs nothing held.
    WindowHandle clock = make(70, "12:00", "Clock");
    for (int i = 0; i < 100'000; ++i)
        desktop.setCaption(clock, std::to_string(i));
    EXPECT_EQ(desktop.pendingEvents(), 1u) << "its creation alone";
}

} // namespace
} // namespace veilon::rules

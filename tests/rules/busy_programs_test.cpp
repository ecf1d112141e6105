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

// A program that takes its messages every 400 ms. Its new window is as the
// rule has it but for the frame and the showing: the worker waits on none of
// its turns, those changes are handed over for its next one. A window whose
// style word differs waits for that one write: before, each of the six
// changes waited for a turn of its own (2.4 s).
TEST_F(BusyProgramsTest, AProgramTakingMessagesEvery400MsIsWaitedOnOnlyForWhatChanges) {
    enforcer.tick(scope, rules);
    runFor(500);
    SimWindowSpec s;
    s.thread = 50;
    s.className = "Ruled";
    s.style = 0x00CF0000;
    s.exStyle = 0x100;
    WindowHandle asRuled = desktop.create(s);
    desktop.setWorkAfterMessages(asRuled, 400);
    runFor(1000);
    ASSERT_TRUE(enforcer.applied().contains(asRuled));
    EXPECT_EQ(desktop.workerHeldMs(), 0u) << "a change waited on the program";
    s.style = 0;
    WindowHandle styled = desktop.create(s);
    runFor(2000);
    ASSERT_TRUE(enforcer.applied().contains(styled));
    EXPECT_EQ(desktop.GetWindowLongA(styled, winapi::GWL_STYLE), rules[0].Style);
    EXPECT_GT(desktop.workerHeldMs(), 0u);
    EXPECT_LE(desktop.workerHeldMs(), 400u) << "more than the style word waited";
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

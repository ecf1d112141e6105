// The simulated desktop's threads as Windows has them: a change to a window
// of a busy thread waits, answers come when the program retrieves messages,
// threads end and their ids come back, workers make changes without holding
// the program; and the announcements as they come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "winapi/constants.h"
#include "winapi/event_intake.h"
#include "winapi/sim_desktop.h"

namespace veilon::test {
namespace {

using namespace winapi;

WindowHandle windowOf(SimDesktop& d, std::uint32_t thread) {
    SimWindowSpec s;
    s.thread = thread;
    return d.create(s);
}

TEST(SimThreads, AChangeToABusyThreadsWindowHoldsTheCallerUntilItTakesMessages) {
    SimDesktop d;
    WindowHandle w = windowOf(d, 50);
    d.setBusyFor(w, 400);
    d.SetWindowLongA(w, GWL_EXSTYLE, 0x100);
    EXPECT_EQ(d.now(), 400u);
    EXPECT_EQ(d.heldMs(), 400u);
    // Reads do not wait, and an idle thread takes the message at once.
    d.setBusyFor(w, 300);
    d.GetWindowLongA(w, GWL_STYLE);
    d.IsWindowVisible(w);
    EXPECT_EQ(d.now(), 400u);
    d.setBusyFor(w, 0);
    d.ShowWindow(w, SW_HIDE);
    d.EnableWindow(w, false);
    EXPECT_EQ(d.now(), 400u);
    // The non-waiting form of SetWindowPos leaves the move to the thread.
    d.setBusyFor(w, 300);
    d.SetWindowPos(w, 0, 5, 5, 10, 10, SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
    EXPECT_EQ(d.now(), 400u);
    // A hung thread would hold the caller for good: counted, so a test sees it.
    d.setHung(w, true);
    d.SetWindowPos(w, 0, 0, 0, 1, 1, SWP_NOZORDER);
    EXPECT_EQ(d.heldForever(), 1u);
}

TEST(SimThreads, AProgramThatWorksAfterEachTurnHoldsEveryChangeThatFollowsAnAnswer) {
    SimDesktop d;
    WindowHandle w = windowOf(d, 50);
    d.setWorkAfterMessages(w, 400);
    ASSERT_TRUE(d.AskThread(w));
    EXPECT_TRUE(d.TakeAnswers().empty()) << "not inside the call";
    d.retrieveMessages();
    EXPECT_EQ(d.TakeAnswers(), (std::vector<ThreadAnswer>{{50, w}}));
    // It took the question and works now: the change right after waits.
    d.SetWindowLongA(w, GWL_STYLE, 0);
    EXPECT_EQ(d.now(), 400u);
}

TEST(SimThreads, AnswersComeAtRetrievalOnceTheThreadTakesMessagesAlsoForWhatWent) {
    SimDesktop d;
    int called = 0;
    d.SetEventListener([&] { ++called; });
    WindowHandle busy = windowOf(d, 50), other = windowOf(d, 50), ending = windowOf(d, 60);
    d.setBusyFor(busy, 3000);
    ASSERT_TRUE(d.AskThread(busy));
    ASSERT_TRUE(d.AskThread(ending));
    EXPECT_EQ(d.nextArrival(), 3000u);
    d.retrieveMessages();
    EXPECT_EQ(d.TakeAnswers(), (std::vector<ThreadAnswer>{{60, ending}}));
    // The thread ends: its window is gone, and its id may come back.
    ASSERT_TRUE(d.AskThread(ending));
    d.endThread(60);
    EXPECT_FALSE(d.exists(ending));
    d.advanceClock(1000);
    d.destroy(busy); // by its own busy thread: the system calls back all the same
    d.retrieveMessages();
    EXPECT_EQ(d.TakeAnswers(), (std::vector<ThreadAnswer>{{50, busy}, {60, ending}}));
    EXPECT_EQ(d.GetWindowThreadId(windowOf(d, 60)), 60u);
    EXPECT_GE(called, 2);
    EXPECT_TRUE(d.exists(other));
}

TEST(SimThreads, AWorkerMakesTheChangesAndOnlyTheWorkerWaits) {
    SimDesktop d;
    WindowHandle busy = windowOf(d, 50), idle = windowOf(d, 60);
    d.setBusyFor(busy, 400);
    auto hide = [](WindowHandle w) {
        return [w](WindowManager& wm) { wm.ShowWindow(w, SW_HIDE); };
    };
    const std::uint32_t first = d.StartChanges(busy, hide(busy));
    const std::uint32_t second = d.StartChanges(busy, hide(busy));
    const std::uint32_t third = d.StartChanges(idle, hide(idle));
    EXPECT_EQ(d.heldMs(), 0u);
    EXPECT_TRUE(d.changeEnded(third));
    EXPECT_FALSE(d.changeEnded(first));
    EXPECT_FALSE(d.IsWindowVisible(idle));
    // The caller may wait a bounded time; the clock moves by that much only,
    // and what the job waits to change is not changed yet.
    EXPECT_FALSE(d.WaitForChanges(first, 100));
    EXPECT_EQ(d.now(), 100u);
    EXPECT_TRUE(d.IsWindowVisible(busy));
    EXPECT_TRUE(d.WaitForChanges(first, 1000));
    EXPECT_EQ(d.now(), 400u);
    // The worker runs one thread's jobs in order: the second starts now.
    d.retrieveMessages();
    EXPECT_TRUE(d.changeEnded(second));
    // A job for a window of the program's own thread runs inside the call.
    SimWindowSpec own;
    own.thread = SimDesktop::kProgramThread;
    WindowHandle mine = d.create(own);
    bool ran = false;
    d.StartChanges(mine, [&](WindowManager&) { ran = true; });
    EXPECT_TRUE(ran);
}

// A job's calls land one by one, each when the window's thread takes it: a
// program that works after each message has the first change made and the
// second still to come.
TEST(SimThreads, AJobsChangesLandWhenItsTimeSays) {
    SimDesktop d;
    WindowHandle w = windowOf(d, 50);
    d.setWorkAfterMessages(w, 300);
    const std::uint32_t ticket = d.StartChanges(w, [w](WindowManager& wm) {
        wm.SetWindowLongA(w, GWL_EXSTYLE, WS_EX_TOOLWINDOW); // taken at once
        wm.ShowWindow(w, SW_HIDE);                           // taken 300 ms later
    });
    EXPECT_EQ(d.GetWindowLongA(w, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
    EXPECT_TRUE(d.IsWindowVisible(w));
    EXPECT_FALSE(d.WaitForChanges(ticket, 200));
    EXPECT_TRUE(d.IsWindowVisible(w)) << "not before its time";
    EXPECT_TRUE(d.WaitForChanges(ticket, 200));
    EXPECT_EQ(d.now(), 300u);
    EXPECT_FALSE(d.IsWindowVisible(w));
}

// What other threads send while the program waits for a change runs inside
// the wait, at its time; a worker that cannot be made leaves its lane as it
// was; after the session's end no job starts.
TEST(SimThreads, SentMessagesWorkersThatCannotStartAndTheEndOfTheSession) {
    SimDesktop d;
    WindowHandle w = windowOf(d, 50);
    d.setBusyFor(w, 500);
    std::uint64_t sentAt = 0;
    bool inWait = false;
    d.sendToProgram(200, [&] {
        sentAt = d.now();
        inWait = d.InChangeWait();
    });
    const std::uint32_t ticket =
        d.StartChanges(w, [w](WindowManager& wm) { wm.ShowWindow(w, SW_HIDE); });
    EXPECT_TRUE(d.WaitForChanges(ticket, 1000));
    EXPECT_EQ(sentAt, 200u);
    EXPECT_TRUE(inWait);
    EXPECT_FALSE(d.InChangeWait());

    WindowHandle other = windowOf(d, 60);
    d.failWorkerStarts(1);
    bool ran = false;
    EXPECT_EQ(d.StartChanges(other, [&](WindowManager&) { ran = true; }), 0u);
    EXPECT_FALSE(d.WaitForChanges(0, 100));
    d.advanceClock(1000);
    d.retrieveMessages();
    EXPECT_FALSE(ran) << "refused, never queued";
    EXPECT_FALSE(d.threadBusy(other));
    EXPECT_NE(d.StartChanges(other, [&](WindowManager&) { ran = true; }), 0u);
    EXPECT_TRUE(ran) << "the next worker starts";

    d.EndSession();
    EXPECT_EQ(d.StartChanges(other, [](WindowManager&) {}), 0u);
}

// A job waiting on a hung thread goes on once the thread takes messages
// again: the call it waits in returns, and its later calls are made at once.
TEST(SimThreads, AJobWaitingOnAHungThreadGoesOnWhenTheThreadComesBack) {
    SimDesktop d;
    WindowHandle w = windowOf(d, 50);
    d.setHung(w, true);
    const std::uint32_t ticket = d.StartChanges(w, [w](WindowManager& wm) {
        wm.ShowWindow(w, SW_HIDE);
        wm.EnableWindow(w, false);
    });
    EXPECT_FALSE(d.WaitForChanges(ticket, 1000));
    EXPECT_TRUE(d.IsWindowVisible(w));
    d.setHung(w, false);
    EXPECT_TRUE(d.WaitForChanges(ticket, 100));
    EXPECT_EQ(d.now(), 1000u);
    EXPECT_FALSE(d.IsWindowVisible(w));
    EXPECT_FALSE(d.IsWindowEnabled(w));
    EXPECT_FALSE(d.threadBusy(w));
}

// A desktop that goes while a job waits on a hung thread unwinds the job.
TEST(SimThreads, AJobStillWaitingWhenTheDesktopGoesIsUnwound) {
    bool unwound = false, finished = false;
    {
        SimDesktop d;
        WindowHandle w = windowOf(d, 50);
        d.setHung(w, true);
        d.StartChanges(w, [&, w](WindowManager& wm) {
            struct Flag {
                bool& set;
                ~Flag() { set = true; }
            } flag{unwound};
            wm.ShowWindow(w, SW_HIDE);
            finished = true;
        });
        EXPECT_FALSE(unwound);
    }
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(finished);
}

// A thread takes what is sent to it before what is posted: a request posted
// to a program with work of its own queued lands after that work, and a
// change sent later lands first. Posted requests land in the order made.
TEST(SimThreads, SentChangesOvertakePostedOnesQueuedBehindTheProgramsOwnWork) {
    SimDesktop d;
    WindowHandle w = windowOf(d, 50);
    d.setQueuedWork(w, 10);
    d.SetWindowPos(w, HWND_TOPMOST, 5, 5, 10, 10, SWP_ASYNCWINDOWPOS);
    d.ShowWindowAsync(w, SW_HIDE);
    d.PostMessageA(w, WM_PAINT, 0, 0);
    EXPECT_EQ(d.postedWaiting(), 4u);
    d.SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 20, 20, 0);
    EXPECT_EQ(d.now(), 0u) << "a sent change waits for no posted work";
    EXPECT_EQ(d.GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(d.IsWindowVisible(w));
    d.advanceClock(9);
    EXPECT_TRUE(d.IsWindowVisible(w)) << "not before the program's own work is done";
    d.advanceClock(1);
    EXPECT_NE(d.GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "the later change lost";
    EXPECT_FALSE(d.IsWindowVisible(w));
    EXPECT_EQ(d.received(w), (std::vector<std::string>{"SetWindowPos(-2,0,0,20,20,0)", "own work",
                                                       "SetWindowPos(-1,5,5,10,10,16384)",
                                                       "ShowWindow(0)", "PostMessageA(15)"}));
    // A busy thread takes a posted request once it takes messages again; an
    // idle one with nothing queued at once; a hung one when it comes back.
    d.setBusyFor(w, 50);
    d.ShowWindowAsync(w, SW_SHOW);
    d.advanceClock(49);
    EXPECT_FALSE(d.IsWindowVisible(w));
    d.advanceClock(1);
    EXPECT_TRUE(d.IsWindowVisible(w));
    d.ShowWindowAsync(w, SW_HIDE);
    EXPECT_FALSE(d.IsWindowVisible(w));
    d.setHung(w, true);
    d.ShowWindowAsync(w, SW_SHOW);
    d.advanceClock(10'000);
    EXPECT_FALSE(d.IsWindowVisible(w));
    d.setHung(w, false);
    EXPECT_TRUE(d.IsWindowVisible(w));
    EXPECT_EQ(d.heldMs(), 0u);
}

// SWP_ASYNCWINDOWPOS posts only between threads whose input queues are
// apart: a window owned across threads, or AttachThreadInput, joins them,
// and the call then waits like a sent one. A worker's thread is joined to
// nobody; ShowWindowAsync posts whatever the queues.
TEST(SimThreads, AnAsynchronousPlacementWaitsBetweenJoinedInputQueues) {
    SimDesktop d;
    SimWindowSpec mine;
    mine.thread = SimDesktop::kProgramThread;
    WindowHandle main = d.create(mine);
    SimWindowSpec owned;
    owned.thread = 50;
    owned.owner = main;
    WindowHandle dialog = d.create(owned);
    WindowHandle apart = windowOf(d, 60);
    EXPECT_TRUE(d.inputJoined(SimDesktop::kProgramThread, 50));
    EXPECT_FALSE(d.inputJoined(SimDesktop::kProgramThread, 60));
    d.setBusyFor(dialog, 300);
    d.setBusyFor(apart, 300);
    d.SetWindowPos(apart, 0, 1, 1, 10, 10, SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
    d.ShowWindowAsync(dialog, SW_HIDE);
    EXPECT_EQ(d.heldMs(), 0u);
    d.SetWindowPos(dialog, 0, 1, 1, 10, 10, SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
    EXPECT_EQ(d.heldMs(), 300u) << "joined: the call waited on the program";
    EXPECT_EQ(d.rectOf(dialog), (Rect{1, 1, 11, 11}));
    // Through a worker it posts; AttachThreadInput joins and parts queues alike.
    d.attachThreadInput(SimDesktop::kProgramThread, 60, true);
    EXPECT_TRUE(d.inputJoined(60, 50));
    d.setBusyFor(apart, 300);
    const std::uint32_t job = d.StartChanges(apart, [apart](WindowManager& wm) {
        wm.SetWindowPos(apart, 0, 2, 2, 10, 10, SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
    });
    EXPECT_TRUE(d.changeEnded(job));
    EXPECT_EQ(d.workerHeldMs(), 0u);
    d.attachThreadInput(SimDesktop::kProgramThread, 60, false);
    d.SetWindowPos(apart, 0, 3, 3, 10, 10, SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
    EXPECT_EQ(d.heldMs(), 300u);
}

TEST(SimThreads, RenamesAndOtherObjectsEventsAreNotKeptUnlessAskedFor) {
    SimDesktop d;
    ASSERT_TRUE(d.WatchWindowEvents());
    WindowHandle w = windowOf(d, 50);
    d.TakeWindowEvents();
    for (int i = 0; i < 1000; ++i)
        d.setCaption(w, "t" + std::to_string(i));
    EXPECT_EQ(d.pendingEvents(), 0u);
    d.WatchRenames(true);
    for (int i = 0; i < 1000; ++i) {
        d.setCaption(w, "t" + std::to_string(i));
        d.announceObject(w, WindowEventKind::Created, -4 /* OBJID_CLIENT */, i);
    }
    EXPECT_EQ(d.TakeWindowEvents(), (std::vector<WindowEvent>{{w, WindowEventKind::Renamed}}));
    EXPECT_EQ(d.objectEvents(), 1000u);
}

TEST(EventIntake, KeepsOrderDropsRepeatsAndObjectsAndSaysWhenItLostSome) {
    EventIntake in;
    EXPECT_TRUE(in.note(7, WindowEventKind::Created));
    EXPECT_TRUE(in.note(7, WindowEventKind::Shown));
    EXPECT_FALSE(in.note(7, WindowEventKind::Shown));
    EXPECT_TRUE(in.note(7, WindowEventKind::Destroyed));
    EXPECT_TRUE(in.note(7, WindowEventKind::Created)); // the handle again, a new window
    EXPECT_FALSE(in.note(7, WindowEventKind::Renamed, -4, 0)) << "a caret or a client area";
    EXPECT_FALSE(in.note(7, WindowEventKind::Created, 0, 12)) << "a list item";
    EXPECT_EQ(in.take(), (std::vector<WindowEvent>{{7, WindowEventKind::Created},
                                                   {7, WindowEventKind::Shown},
                                                   {7, WindowEventKind::Destroyed},
                                                   {7, WindowEventKind::Created}}));
    EXPECT_TRUE(in.note(7, WindowEventKind::Shown)) << "taken: a new one counts again";
    in.take();
    for (WindowHandle h = 1; h < 3 * EventIntake::kCap; ++h)
        in.note(h, WindowEventKind::Created);
    EXPECT_EQ(in.size(), EventIntake::kCap);
    std::vector<WindowEvent> all = in.take();
    EXPECT_EQ(all.back().kind, WindowEventKind::Lost);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const WindowEvent& e) { return e.kind == WindowEventKind::Lost; }),
              1);
}

} // namespace
} // namespace veilon::test

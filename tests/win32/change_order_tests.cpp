// Changes to another thread's window are made by that thread's worker in the
// order they were started: a rule's job and a click's part that follow one
// another must compose, the later writes staying. Changes that can all be
// handed over are made on the caller's thread, but never before a job of
// the same thread started earlier.
#include <mutex>
#include <string>
#include <vector>

#include "win32/wine_helpers.h"

#include <gtest/gtest.h>

namespace veilon::test {
namespace {

// A thread with a window that works for a while before it takes messages,
// then takes them until told to stop.
struct SlowThread {
    HWND window = nullptr;
    DWORD busyMs = 0;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;

    explicit SlowThread(DWORD busy) : busyMs(busy) {
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
        WaitForSingleObject(ready, 5000);
    }
    ~SlowThread() {
        SetEvent(stop);
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        CloseHandle(ready);
        CloseHandle(stop);
    }
    static DWORD WINAPI run(void* p) {
        auto* self = static_cast<SlowThread*>(p);
        self->window =
            CreateWindowExA(0, plainWindowClass(), "slow", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetEvent(self->ready);
        Sleep(self->busyMs);
        MSG msg;
        while (MsgWaitForMultipleObjects(1, &self->stop, FALSE, INFINITE, QS_ALLINPUT) !=
               WAIT_OBJECT_0)
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        DestroyWindow(self->window);
        return 0;
    }
};

// The first job waits on the busy thread while the others queue behind it:
// they run one after the other in the order started, and the window ends
// where the last one put it.
TEST(ChangeOrder, JobsForOneThreadRunInTheOrderStarted) {
    winapi::RealWindowManager wm;
    SlowThread slow(400);
    const winapi::WindowHandle w = winapi::toWindowHandle(slow.window);
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<std::uint32_t> tickets;
    constexpr int kJobs = 6;
    for (int i = 0; i < kJobs; ++i)
        tickets.push_back(wm.StartChanges(w, [&, i, w](winapi::WindowManager& m) {
            m.SetWindowPos(w, 0, 10 * (i + 1), 20, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
            std::lock_guard lock(mutex);
            ran.push_back(i);
        }));
    for (std::uint32_t ticket : tickets)
        EXPECT_TRUE(wm.WaitForChanges(ticket, 5000));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    EXPECT_EQ(rectOf(slow.window).left, 10 * kJobs) << "the last job's place stays";
}

// A hand-over runs on the caller's thread while the window's thread has no
// job queued or under way; what it leaves runs on a worker after it. With a
// job under way it never runs ahead of it: the job itself goes to the worker.
TEST(ChangeOrder, AHandOverRunsHereOnlyWhileNothingOfTheThreadIsUnderWay) {
    winapi::RealWindowManager wm;
    SlowThread slow(0);
    const winapi::WindowHandle w = winapi::toWindowHandle(slow.window);
    const DWORD here = GetCurrentThreadId();
    std::mutex mutex;
    std::vector<std::string> ran;
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        ran.push_back(std::move(what) + (GetCurrentThreadId() == here ? " here" : " worker"));
    };
    auto job = [&](std::string name) {
        return [&, name](winapi::WindowManager&) { note(name + " job"); };
    };
    auto handOver = [&](std::string name, bool leaveRest) {
        return [&, name, leaveRest](winapi::WindowManager&, winapi::ChangeJob& rest) {
            note(name + " handed over");
            if (leaveRest) rest = [&, name](winapi::WindowManager&) { note(name + " rest"); };
            return true;
        };
    };
    const std::uint32_t a = wm.StartChanges(w, job("a"), handOver("a", false));
    EXPECT_TRUE(wm.WaitForChanges(a, 5000));
    const std::uint32_t b = wm.StartChanges(w, job("b"), handOver("b", true));
    EXPECT_TRUE(wm.WaitForChanges(b, 5000));
    // A job held on the worker: the next one's hand-over waits its turn there.
    HANDLE begun = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const std::uint32_t c = wm.StartChanges(w, [&](winapi::WindowManager&) {
        SetEvent(begun);
        WaitForSingleObject(release, 5000);
        note("c job");
    });
    // Under way, no longer queued.
    EXPECT_EQ(WaitForSingleObject(begun, 5000), WAIT_OBJECT_0);
    const std::uint32_t d = wm.StartChanges(w, job("d"), handOver("d", false));
    Sleep(50);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(ran.size(), 3u) << "d ran ahead of c";
    }
    SetEvent(release);
    EXPECT_TRUE(wm.WaitForChanges(c, 5000));
    EXPECT_TRUE(wm.WaitForChanges(d, 5000));
    CloseHandle(release);
    CloseHandle(begun);
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"a handed over here", "b handed over here",
                                             "b rest worker", "c job worker", "d job worker"}));
}

} // namespace
} // namespace veilon::test

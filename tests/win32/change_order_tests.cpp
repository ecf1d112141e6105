// Changes to another thread's window are made by that thread's worker in the
// order they were started: a rule's job and a click's part that follow one
// another must compose, the later writes staying.
#include <mutex>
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

} // namespace
} // namespace veilon::test

// Changes to another thread's window are made by that thread's worker in the
// order they were started: a rule's job and a click's part that follow one
// another must compose, the later writes staying, and a change made right
// after a rule's lands after it.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "editor/apply.h"
#include "rules/enforcement.h"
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

// A window whose program takes "Stay on the top" away again right after it
// is given, as a program that keeps its window in the normal band does.
std::atomic<int> g_clearedTopmost{0};
LRESULT CALLBACK clearsTopmostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    constexpr UINT kClear = WM_APP + 7;
    if (m == WM_WINDOWPOSCHANGED && (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) &&
        g_clearedTopmost == 0)
        PostMessageA(h, kClear, 0, 0);
    if (m == kClear) {
        SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ++g_clearedTopmost;
    }
    return DefWindowProcA(h, m, w, l);
}

// A program's thread with one window of the given class, taking its messages.
struct ProgramThread {
    const char* cls;
    HWND window = nullptr;
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;

    explicit ProgramThread(const char* windowClass) : cls(windowClass) {
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
        WaitForSingleObject(ready, 5000);
    }
    ~ProgramThread() {
        SetEvent(stop);
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        CloseHandle(ready);
        CloseHandle(stop);
    }
    static DWORD WINAPI run(void* p) {
        auto* self = static_cast<ProgramThread*>(p);
        self->window =
            CreateWindowExA(0, self->cls, "clears topmost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30,
                            30, 200, 150, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetEvent(self->ready);
        MSG msg;
        while (MsgWaitForMultipleObjects(1, &self->stop, FALSE, INFINITE, QS_ALLINPUT) !=
               WAIT_OBJECT_0)
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        DestroyWindow(self->window);
        return 0;
    }
};

// A rule puts the window on top at its bounds; right after it lands, the
// window's program, or the user in Veilon, takes "Stay on the top" away.
// The window ends as that last change says, at the rule's bounds.
TEST(ChangeOrder, AChangeRightAfterARuleLandsIsTheOneThatStays) {
    static const char* cls = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = clearsTopmostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "VeilonClearsTopmost";
        RegisterClassA(&wc);
        return "VeilonClearsTopmost";
    }();
    for (const bool byTheUser : {false, true}) {
        SCOPED_TRACE(byTheUser ? "the user clears it" : "its program clears it");
        g_clearedTopmost = byTheUser ? 1 : 0; // the program leaves it alone then
        winapi::RealWindowManager wm;
        HWND main = CreateWindowExA(0, plainWindowClass(), "main", WS_OVERLAPPEDWINDOW, 0, 0, 50,
                                    50, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ProgramThread program(cls);
        HWND h = program.window;
        const winapi::WindowHandle w = winapi::toWindowHandle(h);
        rules::TSavedWindow rule;
        rule.ClassName = cls;
        rule.Style = GetWindowLongA(h, GWL_STYLE);
        rule.ExStyle = GetWindowLongA(h, GWL_EXSTYLE);
        rule.StayOnTop = true;
        rule.Bounds = {120, 110, 520, 410};
        const std::vector<rules::TSavedWindow> rules{rule};
        const winapi::WindowHandle m = winapi::toWindowHandle(main);
        const rules::WalkScope scope{m, {m}, 0};
        rules::Enforcer enforcer(wm);
        enforcer.tick(scope, rules);
        auto landed = [&] {
            RECT r{};
            GetWindowRect(h, &r);
            return r.left == 120 && r.top == 110 && r.right == 520 && r.bottom == 410;
        };
        const DWORD start = GetTickCount();
        bool clicked = false;
        while (GetTickCount() - start < 3000) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            enforcer.onAnnouncements(scope, rules);
            if (byTheUser && !clicked && landed()) {
                forms::CheckBox topmost("CheckBox2", nullptr);
                editor::BoxControls boxes{};
                boxes[2] = &topmost;
                clicked =
                    editor::applyPropertyClick(wm, w, 2, boxes, {}, [](const std::string&) {});
            }
            Sleep(2);
        }
        EXPECT_TRUE(enforcer.applied().contains(w));
        EXPECT_TRUE(landed());
        if (byTheUser)
            EXPECT_TRUE(clicked);
        else
            EXPECT_GE(g_clearedTopmost.load(), 1) << "its program never saw the rule";
        EXPECT_EQ(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        EXPECT_TRUE(IsWindowVisible(h));
        DestroyWindow(main);
    }
}

} // namespace
} // namespace veilon::test

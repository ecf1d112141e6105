// What the real window manager announces: another program's new windows and
// their children, in order, and nothing else. Not this process's own windows,
// which Windows leaves out (WINEVENT_SKIPOWNPROCESS) and Wine hands over all
// the same, so every window announced here is made by another process; and
// not the objects that are no windows (a caret, a list item), which come
// with the same event ids.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "win32/wine_helpers.h"

#include <gtest/gtest.h>

namespace veilon::test {
namespace {

using winapi::RealWindowManager;
using winapi::WindowEvent;
using winapi::WindowEventKind;
using winapi::WindowHandle;

void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

WindowHandle H(HWND h) {
    return winapi::toWindowHandle(h);
}

std::string classOf(WindowHandle w) {
    char name[64] = {};
    GetClassNameA(native(w), name, sizeof name);
    return name;
}

// Another program of the benchmarks, run to its end while this thread takes
// its messages (and the events queued to it); its exit code. Its input is at
// its end from the start.
int runOther(const std::string& program, const std::string& arguments,
             const std::function<void()>& meanwhile) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string exe(path);
    exe = exe.substr(0, exe.find_last_of('\\')) + "\\..\\..\\bench\\win32\\" + program;
    std::string command = "\"" + exe + "\" " + arguments;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE input = nullptr, inputEnd = nullptr;
    CreatePipe(&input, &inputEnd, &sa, 0);
    CloseHandle(inputEnd);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = input;
    si.hStdOutput = si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &si, &pi);
    CloseHandle(input);
    if (!started) return -1;
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, 5) == WAIT_TIMEOUT && GetTickCount() - start < 30000)
        meanwhile();
    DWORD code = static_cast<DWORD>(-2);
    if (!GetExitCodeProcess(pi.hProcess, &code) || code == STILL_ACTIVE)
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wm.WatchWindowEvents());
        pumpMessages();
        wm.TakeWindowEvents();
    }
    // Takes messages for `ms`, then what was announced.
    void take(DWORD ms = 300) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(5))
            collect();
        collect();
    }
    void collect() {
        pumpMessages();
        for (const WindowEvent& e : wm.TakeWindowEvents()) {
            events.push_back(e);
            // Read at once: the other program's window may soon be gone.
            if (e.kind == WindowEventKind::Created && !classes.count(e.window))
                classes[e.window] = classOf(e.window);
        }
    }
    std::vector<WindowHandle> created() const {
        std::vector<WindowHandle> out;
        for (const WindowEvent& e : events)
            if (e.kind == WindowEventKind::Created) out.push_back(e.window);
        return out;
    }

    RealWindowManager wm;
    std::vector<WindowEvent> events;
    std::map<WindowHandle, std::string> classes;
};

// A thread of this process with a window, kept until told to end; with
// `passing`, the window is destroyed at once, before its events are taken.
struct OwnThread {
    bool passing = false;
    HWND window = nullptr;
    HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE end = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    explicit OwnThread(bool passingWindow) : passing(passingWindow) {
        thread = CreateThread(nullptr, 0, run, this, 0, nullptr);
        WaitForSingleObject(made, 5000);
    }
    ~OwnThread() {
        SetEvent(end);
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        CloseHandle(made);
        CloseHandle(end);
    }
    static DWORD WINAPI run(void* p) {
        auto* self = static_cast<OwnThread*>(p);
        self->window = CreateWindowExA(0, "STATIC", "other thread", WS_POPUP | WS_VISIBLE, 0, 0, 10,
                                       10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (self->passing) DestroyWindow(self->window);
        SetEvent(self->made);
        MSG msg;
        while (MsgWaitForMultipleObjects(1, &self->end, FALSE, INFINITE, QS_ALLINPUT) !=
               WAIT_OBJECT_0)
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        if (!self->passing) DestroyWindow(self->window);
        return 0;
    }
};

TEST_F(WindowEvents, AnotherProgramsWindowsAreAnnouncedWithTheirChildrenInOrder) {
    EXPECT_TRUE(wm.WatchWindowEvents()) << "asking again keeps the hooks";
    int heard = 0;
    wm.SetEventListener([&] { ++heard; });
    {
        WindowFarm farm(2);
        ASSERT_TRUE(farm.started());
        HWND top0 = FindWindowA("VeilonFarmWindow", "Farm window 0");
        HWND top1 = FindWindowA("VeilonFarmWindow", "Farm window 1");
        HWND child0 = FindWindowExA(top0, nullptr, "Button", nullptr);
        HWND child1 = FindWindowExA(top1, nullptr, "Button", nullptr);
        ASSERT_TRUE(top0 && top1 && child0 && child1);
        take();
        std::vector<WindowHandle> farmWindows{H(top0), H(child0), H(top1), H(child1)};
        std::vector<WindowHandle> order;
        for (WindowHandle w : created())
            if (std::find(farmWindows.begin(), farmWindows.end(), w) != farmWindows.end())
                order.push_back(w);
        EXPECT_EQ(order, farmWindows) << "each once, in the order made";
        EXPECT_GE(heard, 4) << "the listener hears of each";
        events.clear();
        take();
        EXPECT_TRUE(created().empty()) << "nothing new, nothing made";
    }
    wm.SetEventListener(nullptr);
}

// Under Wine the hooks get this process's events despite
// WINEVENT_SKIPOWNPROCESS; the window manager leaves them out itself, as
// Windows does.
TEST_F(WindowEvents, ThisProcesssOwnWindowsAreNotAnnouncedOnAnyOfItsThreads) {
    HWND top = CreateWindowExA(0, plainWindowClass(), "own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                               50, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND button = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 5, 5, 60, 20, top,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(top, SW_HIDE);
    ShowWindow(top, SW_SHOW);
    SetWindowTextA(top, "own, renamed");
    // Gone before its events are taken: no window names its process any more.
    HWND passing = CreateWindowExA(0, plainWindowClass(), "passing", WS_POPUP | WS_VISIBLE, 0, 0,
                                   10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    DestroyWindow(passing);
    OwnThread other(false);
    // Gone too, on a thread that goes on: the thread tells the process.
    OwnThread gone(true);
    // Another program's window in the same moments: the hooks do work.
    WindowFarm farm(1);
    ASSERT_TRUE(farm.started());
    HWND farmWindow = FindWindowA("VeilonFarmWindow", "Farm window 0");
    take();
    for (const WindowEvent& e : events)
        for (HWND own : {top, button, passing, other.window, gone.window})
            EXPECT_NE(e.window, H(own))
                << "an own window announced, kind " << static_cast<int>(e.kind);
    std::vector<WindowHandle> made = created();
    EXPECT_NE(std::find(made.begin(), made.end(), H(farmWindow)), made.end());
    DestroyWindow(top);
}

// A program that announces thousands of objects of its window (the items of
// a list, say): its window is announced once, the objects never.
TEST_F(WindowEvents, ObjectsThatAreNoWindowsAreNeverAnnouncedAsWindows) {
    EXPECT_EQ(runOther("event_flood.exe", "creations 2000", [&] { collect(); }), 0);
    take(200);
    std::map<WindowHandle, int> creations; // of the program's window
    for (const WindowEvent& e : events)
        if (e.kind == WindowEventKind::Created && classes[e.window] == "EventFloodTarget")
            ++creations[e.window];
    ASSERT_EQ(creations.size(), 1u) << "the program's window is announced";
    EXPECT_EQ(creations.begin()->second, 1) << "its objects read as windows made";
}

// Nobody takes the events for a long time while another program announces
// windows made by the thousand: the list stays within its bound and says
// some were lost.
TEST_F(WindowEvents, UntakenAnnouncementsStayWithinTheirBound) {
    const std::string count = std::to_string(2 * winapi::EventIntake::kCap);
    EXPECT_EQ(runOther("event_flood.exe", "windows " + count, pumpMessages), 0);
    pumpMessages();
    std::vector<WindowEvent> all = wm.TakeWindowEvents();
    EXPECT_LE(all.size(), winapi::EventIntake::kCap);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().kind, WindowEventKind::Lost);
}

} // namespace
} // namespace veilon::test

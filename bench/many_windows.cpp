// A program for measuring Veilon under Wine: shows 500 top-level windows with
// one child each and runs its message loop for the given number of seconds.
// With --walk it is instead the bare baseline of a tick: every 500 ms it walks
// every window of the desktop with GetWindow and reads its text with
// GetWindowTextA, and nothing else. With --perfwait it also shows three
// windows of the class "PerfWait" captioned "Other 0" to "Other 2".
// With --commands it also obeys `many_windows.exe --signal message-only`,
// which makes it create one message-only window (parent HWND_MESSAGE), as
// programs do for COM, IPC or tray helpers, and `many_windows.exe --signal
// no-message-only`, which makes it destroy that window again. With AFTER, the
// signal waits until Veilon's main window exists and then AFTER seconds more.
//
//   many_windows.exe SECONDS [--walk | --perfwait] [--commands]
//   many_windows.exe --signal message-only | no-message-only [AFTER]
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

// Named events, one for each command.
const char* const kCommandEvents[] = {"VeilonBenchMessageOnly", "VeilonBenchNoMessageOnly"};

void walk(HWND w) {
    char text[128];
    for (; w; w = GetWindow(w, GW_HWNDNEXT)) {
        GetWindowTextA(w, text, sizeof text);
        if (HWND child = GetWindow(w, GW_CHILD)) walk(GetWindow(child, GW_HWNDFIRST));
    }
}

void CALLBACK walkTick(HWND, UINT, UINT_PTR, DWORD) {
    walk(GetWindow(GetDesktopWindow(), GW_CHILD));
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--signal") == 0) {
        if (argc > 3) {
            for (int i = 0;
                 i < 1200 && !FindWindowA(nullptr, "Veilon v1.4  CONTROL YOUR WINDOWS [2k]"); ++i)
                Sleep(50);
            Sleep(static_cast<DWORD>(std::atoi(argv[3])) * 1000);
        }
        HANDLE event =
            OpenEventA(EVENT_MODIFY_STATE, FALSE,
                       kCommandEvents[std::strcmp(argv[2], "message-only") == 0 ? 0 : 1]);
        return event && SetEvent(event) ? 0 : 1;
    }
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    bool walker = argc > 2 && std::strcmp(argv[2], "--walk") == 0;
    bool perfWait = argc > 2 && std::strcmp(argv[2], "--perfwait") == 0;
    bool commands = std::strcmp(argv[argc - 1], "--commands") == 0;
    HANDLE events[2] = {};
    for (int i = 0; commands && i < 2; ++i)
        events[i] = CreateEventA(nullptr, FALSE, FALSE, kCommandEvents[i]);
    if (walker) {
        SetTimer(nullptr, 0, 500, walkTick);
    } else {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ManyWindowsTop";
        RegisterClassA(&wc);
        for (int i = 0; i < 500; ++i) {
            char caption[32];
            wsprintfA(caption, "Window %d", i);
            HWND top = CreateWindowExA(
                0, "ManyWindowsTop", caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, (i % 40) * 25,
                (i / 40) * 40, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
            CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, top, nullptr,
                            wc.hInstance, nullptr);
        }
        if (perfWait) {
            wc.lpszClassName = "PerfWait";
            RegisterClassA(&wc);
            for (int i = 0; i < 3; ++i) {
                char caption[32];
                wsprintfA(caption, "Other %d", i);
                CreateWindowExA(0, "PerfWait", caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                100 + 40 * i, 100, 300, 200, nullptr, nullptr, wc.hInstance,
                                nullptr);
            }
        }
    }
    DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    SetTimer(nullptr, 0, 200, nullptr);
    MSG msg;
    if (!commands) {
        while (GetTickCount() < end && GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return 0;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ManyWindowsMessageOnly";
    RegisterClassA(&wc);
    HWND messageOnly = nullptr;
    while (GetTickCount() < end) {
        DWORD woke = MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 && !messageOnly) {
            messageOnly = CreateWindowExA(0, "ManyWindowsMessageOnly", "Message only", 0, 0, 0, 0,
                                          0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        } else if (woke == WAIT_OBJECT_0 + 1 && messageOnly) {
            DestroyWindow(messageOnly);
            messageOnly = nullptr;
        }
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return 0;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}

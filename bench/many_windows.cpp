// A program for measuring Veilon under Wine: shows 500 top-level windows with
// one child each and runs its message loop for the given number of seconds.
// With --walk it is instead the bare baseline of a tick: every 500 ms it walks
// every window of the desktop with GetWindow and reads its text with
// GetWindowTextA, and nothing else. With --perfwait it also shows three
// windows of the class "PerfWait" captioned "Other 0" to "Other 2".
// With --commands (after --perfwait, or alone) it also reads lines from its
// standard input: "message-only" makes one message-only window (parent
// HWND_MESSAGE), as programs do for COM, IPC or tray helpers, and
// "no-message-only" destroys it again.
//
//   many_windows.exe SECONDS [--walk | --perfwait] [--commands]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Posted from the reader thread to the main thread: wParam 1 makes the
// message-only window, 0 destroys it.
constexpr UINT MessageOnlyCommand = WM_APP + 1;

DWORD WINAPI readCommands(LPVOID thread) {
    const auto main = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread));
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "message-only", 12) == 0)
            PostThreadMessageA(main, MessageOnlyCommand, 1, 0);
        else if (std::strncmp(line, "no-message-only", 15) == 0)
            PostThreadMessageA(main, MessageOnlyCommand, 0, 0);
    }
    return 0;
}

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
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    bool walker = argc > 2 && std::strcmp(argv[2], "--walk") == 0;
    bool perfWait = argc > 2 && std::strcmp(argv[2], "--perfwait") == 0;
    bool commands = std::strcmp(argv[argc - 1], "--commands") == 0;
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
    HWND messageOnly = nullptr;
    if (commands) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ManyWindowsMessageOnly";
        RegisterClassA(&wc);
        MSG queue; // the thread's queue exists before the reader posts to it
        PeekMessageA(&queue, nullptr, 0, 0, PM_NOREMOVE);
        CloseHandle(CreateThread(
            nullptr, 0, readCommands,
            reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr));
    }
    DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    SetTimer(nullptr, 0, 200, nullptr);
    MSG msg;
    while (GetTickCount() < end && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == MessageOnlyCommand) {
            if (msg.wParam && !messageOnly)
                messageOnly =
                    CreateWindowExA(0, "ManyWindowsMessageOnly", "Message only", 0, 0, 0, 0, 0,
                                    HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
            else if (!msg.wParam && messageOnly) {
                DestroyWindow(messageOnly);
                messageOnly = nullptr;
            }
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

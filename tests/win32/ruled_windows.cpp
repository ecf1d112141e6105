// Another program for the Wine tests: windows of a class a rule names, made
// and served by a process of their own, so that their creations are
// announced as any other program's are.
//
//   ruled_windows.exe CLASS COUNT [talking]
//
// Makes COUNT visible top-level windows of CLASS captioned "Ruled 0" to
// "Ruled COUNT-1" and prints "ready". With `talking`, each window's WM_CREATE
// takes messages for 1.5 s first, as a window that shows a dialog there.
// Then it reads commands, one a line, and answers each with a line:
//   enable  enables its first COUNT windows: "enabled"
//   raise   from now on lifts one of them to the top after another, as fast as
//           it can, and every 250 ms makes one more ("Ruled COUNT", ...): "raising"
//   stop    stops raising: "made N", N the windows made meanwhile
// It ends, destroying its windows, when its input closes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

enum Command : UINT { kEnable = WM_APP + 1, kRaise, kStop };

LRESULT CALLBACK talkingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_CREATE) {
        MSG msg;
        for (DWORD end = GetTickCount() + 1500; GetTickCount() < end; Sleep(2))
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
    }
    return DefWindowProcA(h, m, w, l);
}

DWORD WINAPI readInput(LPVOID thread) {
    const auto id = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread));
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const UINT command = std::strncmp(line, "enable", 6) == 0  ? kEnable
                             : std::strncmp(line, "raise", 5) == 0 ? kRaise
                                                                   : kStop;
        PostThreadMessageA(id, command, 0, 0);
    }
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    return 0;
}

void answer(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* cls = argv[1];
    const int count = std::atoi(argv[2]);
    const bool talking = argc > 3 && std::strcmp(argv[3], "talking") == 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = talking ? talkingProc : DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    std::vector<HWND> windows;
    auto make = [&] {
        const int i = static_cast<int>(windows.size());
        char caption[32];
        std::snprintf(caption, sizeof caption, "Ruled %d", i);
        windows.push_back(CreateWindowExA(0, cls, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                          20 + (i % 20) * 30, 20 + (i / 20) * 30, 240, 160, nullptr,
                                          nullptr, wc.hInstance, nullptr));
    };
    for (int i = 0; i < count; ++i)
        make();
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue for the reader's commands
    HANDLE reader = CreateThread(
        nullptr, 0, readInput,
        reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    answer("ready");
    bool raising = false, quit = false;
    std::size_t next = 0, madeBefore = 0;
    DWORD nextMake = 0;
    while (!quit) {
        if (raising) {
            SetWindowPos(windows[next++ % static_cast<std::size_t>(count)], HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            if (GetTickCount() - nextMake < 0x80000000u && windows.size() < 400) {
                make();
                nextMake = GetTickCount() + 250;
            }
        }
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd != nullptr) {
                DispatchMessageA(&msg);
                continue;
            }
            if (msg.message == WM_QUIT) {
                quit = true;
            } else if (msg.message == kEnable) {
                for (int i = 0; i < count; ++i)
                    EnableWindow(windows[static_cast<std::size_t>(i)], TRUE);
                answer("enabled");
            } else if (msg.message == kRaise) {
                raising = true;
                madeBefore = windows.size();
                answer("raising");
            } else if (msg.message == kStop) {
                raising = false;
                char text[32];
                std::snprintf(text, sizeof text, "made %zu", windows.size() - madeBefore);
                answer(text);
            }
        }
        // Idle, it answers at once, as a program waiting in GetMessage does.
        if (raising)
            Sleep(0);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        DestroyWindow(*it);
    CloseHandle(reader);
    return 0;
}

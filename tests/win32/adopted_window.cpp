// Another program for the Wine tests: a window of its own made below a
// window of the test's process, then moved out to the top level.
//
//   adopted_window.exe PARENT CLASS
//
// PARENT is a window handle in hexadecimal. Makes a visible child window of
// the class CLASS below it and prints its handle ("%08lX"); at the first line
// read from its input moves it to the top level as a visible popup and
// prints "moved"; ends when its input closes.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kMoveOut = WM_APP + 1;

DWORD WINAPI readInput(LPVOID thread) {
    const auto id = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread));
    char line[64];
    while (std::fgets(line, sizeof line, stdin))
        PostThreadMessageA(id, kMoveOut, 0, 0);
    PostThreadMessageA(id, WM_QUIT, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    HWND parent = reinterpret_cast<HWND>(
        static_cast<INT_PTR>(static_cast<LONG>(std::strtoul(argv[1], nullptr, 16))));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = argv[2];
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, argv[2], "Adopted", WS_CHILD | WS_VISIBLE, 10, 10, 120, 60, parent,
                             nullptr, wc.hInstance, nullptr);
    if (!w) return 1;
    std::printf("%08lX\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(w)));
    std::fflush(stdout);
    HANDLE reader = CreateThread(
        nullptr, 0, readInput,
        reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kMoveOut) {
            SetParent(w, nullptr);
            SetWindowLongA(w, GWL_STYLE, WS_POPUP | WS_VISIBLE);
            std::printf("moved\n");
            std::fflush(stdout);
            continue;
        }
        DispatchMessageA(&msg);
    }
    DestroyWindow(w);
    CloseHandle(reader);
    return 0;
}

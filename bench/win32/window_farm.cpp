// A program that shows N top-level windows with one child each, for timing
// Veilon under Wine against another process's windows.
//
//   window_farm.exe N
//
// Prints "ready" once every window exists and runs until its standard input
// closes (or reads a line).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK farmProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

DWORD WINAPI waitForInput(LPVOID thread) {
    char line[64];
    std::fgets(line, sizeof line, stdin); // EOF or a line ends the farm
    PostThreadMessageA(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread)), WM_QUIT, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    WNDCLASSA wc{};
    wc.lpfnWndProc = farmProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "VeilonFarmWindow";
    RegisterClassA(&wc);

    char caption[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(caption, sizeof caption, "Farm window %d", i);
        const int x = 20 + (i % 40) * 20, y = 20 + (i % 30) * 20;
        HWND top = CreateWindowExA(0, "VeilonFarmWindow", caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   x, y, 240, 120, nullptr, nullptr, wc.hInstance, nullptr);
        std::snprintf(caption, sizeof caption, "Child %d", i);
        CreateWindowExA(0, "Button", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8, 8, 100, 24,
                        top, nullptr, wc.hInstance, nullptr);
    }
    // Let the windows settle (first paints) before anyone times a walk over them.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    std::printf("ready\n");
    std::fflush(stdout);

    HANDLE reader = CreateThread(
        nullptr, 0, waitForInput,
        reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(GetCurrentThreadId())), 0, nullptr);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CloseHandle(reader);
    return 0;
}

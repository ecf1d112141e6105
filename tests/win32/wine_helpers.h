#pragma once
// Small helpers the Wine tests share: a plain window class for the windows a
// test creates, a fresh directory for a rule file, and the native handle of a
// window-manager handle.
#include <string>

#include "winapi/win32/real_window_manager.h"

#include <windows.h>

namespace veilon::test {

inline LRESULT CALLBACK plainWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Registered on first use; windows of it paint their face in the window colour.
inline const char* plainWindowClass() {
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = plainWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "VeilonWineTestWindow";
        RegisterClassA(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

// A new, empty directory under the temporary directory, with its trailing separator.
inline std::string freshTempDirectory(const char* prefix) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string dir = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(GetTickCount()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

inline HWND native(winapi::WindowHandle h) {
    return static_cast<HWND>(winapi::toNativeWindow(h));
}

} // namespace veilon::test

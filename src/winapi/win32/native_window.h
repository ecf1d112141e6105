#pragma once
// A window handle as the system's own, for the real window manager's files.
#include <windows.h>

#include "winapi/win32/real_window_manager.h"

namespace veilon::winapi {

inline HWND native(WindowHandle window) {
    return static_cast<HWND>(toNativeWindow(window));
}

} // namespace veilon::winapi

#pragma once
// What every change to another program's window goes through: the check that
// its thread answers, and the translation of screen coordinates into the
// coordinates SetWindowPos takes for that window.
#include <cstdint>

#include "winapi/window_manager.h"

namespace veilon::winapi {

// How long a change waits for a window's thread before leaving the window alone.
inline constexpr std::uint32_t kAnswerTimeoutMs = 200;

inline bool answersInTime(WindowManager& wm, WindowHandle window) {
    return wm.RespondsWithin(window, kAnswerTimeoutMs);
}

// A child window is placed in its parent's client coordinates; a top-level
// window in screen coordinates. Answers the point to pass to SetWindowPos.
inline Point placementPoint(WindowManager& wm, WindowHandle window, Point screen) {
    WindowHandle parent = wm.GetParentWindow(window);
    if (parent != 0) wm.ScreenToClient(parent, screen);
    return screen;
}

} // namespace veilon::winapi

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
// window in screen coordinates. Answers the point to pass to SetWindowPos for
// the window to cover `screen`. The whole rectangle is mapped, not its corner:
// in a mirrored parent the corner alone would give the child's right edge.
// placementPointIn takes the parent (0: the desktop) when it is known already.
inline Point placementPointIn(WindowManager& wm, WindowHandle parent, const Rect& screen) {
    if (parent == 0) return {screen.Left, screen.Top};
    Rect mapped = screen;
    wm.MapScreenRectToClient(parent, mapped);
    return {mapped.Left, mapped.Top};
}
inline Point placementPoint(WindowManager& wm, WindowHandle window, const Rect& screen) {
    return placementPointIn(wm, wm.GetParentWindow(window), screen);
}

// The screen rectangle of a window placed at (x, y) with this size, in the
// window manager's wrapping 32-bit arithmetic.
inline Rect rectAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    auto plus = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                         static_cast<std::uint32_t>(b));
    };
    return {x, y, plus(x, width), plus(y, height)};
}

} // namespace veilon::winapi

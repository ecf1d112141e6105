#pragma once
// Changes to other programs' windows that Windows refuses or undoes:
// - a window of a program that runs at a higher integrity level (an
//   administrator's program while Veilon is not) takes no change from Veilon,
//   and every call on it fails with ERROR_ACCESS_DENIED;
// - SetLayeredWindowAttributes on a window that draws itself with
//   UpdateLayeredWindow makes the program's own drawing fail from then on;
// - a top-level window moved onto a monitor of another scale is resized after
//   the move (its program answers WM_DPICHANGED, or Windows scales it).
#include <cstdint>

#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/window_manager.h"

namespace veilon::winapi {

// Whether the last call failed because Windows refused it.
inline bool accessDenied(WindowManager& wm) {
    return wm.GetLastError() == static_cast<std::uint32_t>(ERROR_ACCESS_DENIED);
}

// Whether a window can be changed now.
enum class Reach {
    Answers, // its thread answered in time
    Silent,  // its thread did not answer in time
    Refused, // Windows refuses Veilon's changes to it
};

// Asked up front from the integrity levels, then from the window's thread; a
// probe that Windows blocks is a refusal, not silence.
inline Reach reachOf(WindowManager& wm, WindowHandle window) {
    if (wm.RunsAtHigherIntegrity(window)) return Reach::Refused;
    wm.SetLastError(0);
    if (answersInTime(wm, window)) return Reach::Answers;
    return wm.GetLastError() == static_cast<std::uint32_t>(ERROR_ACCESS_DENIED) ? Reach::Refused
                                                                                : Reach::Silent;
}

// SetWindowLongA with the error cleared before it: whether Windows refused it.
// (A previous value of 0 is no failure by itself.)
inline bool styleWriteRefused(WindowManager& wm, WindowHandle window, int index,
                              std::int32_t value) {
    wm.SetLastError(0);
    return wm.SetWindowLongA(window, index, value) == 0 &&
           wm.GetLastError() == static_cast<std::uint32_t>(ERROR_ACCESS_DENIED);
}

// Whether a window that has `exStyle` draws itself with UpdateLayeredWindow: it
// is layered, yet has no attributes to read. SetLayeredWindowAttributes would
// stop its own drawing.
inline bool drawsWithUpdateLayeredWindow(WindowManager& wm, WindowHandle window,
                                         std::uint32_t exStyle) {
    if (!(exStyle & static_cast<std::uint32_t>(WS_EX_LAYERED))) return false;
    Color key = 0;
    std::uint8_t alpha = 0;
    std::uint32_t flags = 0;
    return !wm.GetLayeredWindowAttributes(window, key, alpha, flags);
}

// Whether a top-level window put at `target` (screen coordinates) lands on a
// monitor whose scale differs from that of the monitor it is on now. A child
// window moves with its parent's scale.
// crossesScaleTo takes the monitor the target is on, when it is known already;
// its caller leaves child windows out.
inline bool crossesScaleTo(WindowManager& wm, WindowHandle window, MonitorHandle to) {
    Rect now;
    if (!wm.GetWindowRect(window, now)) return false;
    MonitorHandle from =
        wm.MonitorFromRect(now, static_cast<std::uint32_t>(MONITOR_DEFAULTTONEAREST));
    return from != to && wm.GetDpiForMonitor(from) != wm.GetDpiForMonitor(to);
}
inline bool crossesScale(WindowManager& wm, WindowHandle window, const Rect& target) {
    if (wm.GetParentWindow(window) != 0) return false;
    return crossesScaleTo(
        wm, window,
        wm.MonitorFromRect(target, static_cast<std::uint32_t>(MONITOR_DEFAULTTONEAREST)));
}

// SetWindowPos that moves and sizes. Where the window crosses to another scale
// it is moved first (SWP_NOSIZE) and sized second (SWP_NOMOVE), so the resize
// that follows the move comes before the size asked for, not after it.
// `target` is where the window is to be on screen; (x, y) what SetWindowPos takes.
// `crosses` says whether it crosses, when that is known already.
inline bool placeAcrossScales(WindowManager& wm, WindowHandle window, WindowHandle insertAfter,
                              int x, int y, int width, int height, std::uint32_t flags,
                              bool crosses) {
    if (!crosses) return wm.SetWindowPos(window, insertAfter, x, y, width, height, flags);
    bool moved = wm.SetWindowPos(window, insertAfter, x, y, width, height,
                                 flags | static_cast<std::uint32_t>(SWP_NOSIZE));
    bool sized = wm.SetWindowPos(window, insertAfter, x, y, width, height,
                                 flags | static_cast<std::uint32_t>(SWP_NOMOVE));
    return moved && sized;
}
inline bool placeAcrossScales(WindowManager& wm, WindowHandle window, WindowHandle insertAfter,
                              int x, int y, int width, int height, std::uint32_t flags,
                              const Rect& target) {
    return placeAcrossScales(wm, window, insertAfter, x, y, width, height, flags,
                             crossesScale(wm, window, target));
}

} // namespace veilon::winapi

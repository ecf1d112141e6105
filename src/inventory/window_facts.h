#pragma once
// Facts about a window, read through 128-byte buffers as the window manager
// gives them: class name, caption, module file name, and the bounds text.
#include <optional>
#include <string>

#include "winapi/window_manager.h"

namespace veilon::inventory {

inline constexpr int kTextBufferSize = 128; // so at most 127 characters

std::string GetWClass(winapi::WindowManager& wm, winapi::WindowHandle window);
std::string GetWText(winapi::WindowManager& wm, winapi::WindowHandle window);
std::string GetWModule(winapi::WindowManager& wm, winapi::WindowHandle window);
// The caption, or the bounds text when the window has none.
std::string GetWTextEx(winapi::WindowManager& wm, winapi::WindowHandle window);

// --- texts as they are shown (UTF-8): every title in its own script. What is
// stored or compared stays the ANSI text of the readers above, but for the
// rules, which keep the caption and module as shown beside it.
// The window's title read wide; the ANSI caption given when the wide read has
// nothing (a window that changed or went meanwhile).
std::string displayCaption(winapi::WindowManager& wm, winapi::WindowHandle window,
                           const std::string& ansiCaption);
// GetWModule read wide (UTF-8): for another program's window the executable's
// path read wide, for an own window the ANSI path as shown; empty when it
// cannot be read.
std::string displayModule(winapi::WindowManager& wm, winapi::WindowHandle window);
// GetWTextEx as shown: the title read wide, or the bounds text when it is empty.
std::string displayTextEx(winapi::WindowManager& wm, winapi::WindowHandle window);
// The class name as shown.
std::string displayClass(winapi::WindowManager& wm, winapi::WindowHandle window);

// " Window info: Left: 10 Top: 20 Right: 410 Bottom: 320"
std::string boundsText(const winapi::Rect& rect);
// The bounds text of a window; four zeros when its rectangle cannot be read.
std::string windowBoundsText(winapi::WindowManager& wm, winapi::WindowHandle window);

// The rectangle to outline on the screen for a window, read now: its visible
// frame, for a maximised window within its monitor. None for handle 0, a
// window that no longer exists, an invisible, cloaked or minimised window, and
// a rectangle that is empty or lies off every monitor.
std::optional<winapi::Rect> outlineRect(winapi::WindowManager& wm, winapi::WindowHandle window);

} // namespace veilon::inventory

#pragma once
// A rule's own steps: whether it matches a window, and what applying it does.
#include <string>

#include "rules/saved_window.h"
#include "winapi/window_manager.h"

namespace veilon::rules {

// A window's text and class name as enforcement reads them: through a
// 128-byte buffer, so at most 127 characters.
inline constexpr int kTextBuffer = 128;
std::string windowText(winapi::WindowManager& wm, winapi::WindowHandle window);
std::string className(winapi::WindowManager& wm, winapi::WindowHandle window);
bool rectEquals(const winapi::Rect& r, const TRect& b);

// Whether a window with this text, rectangle and class name matches the rule.
// ByClass, ByModule and Module play no part.
bool ruleMatches(const TSavedWindow& rule, const std::string& text, const winapi::Rect& rect,
                 const std::string& className);

// Steps 1 to 9 of applying a rule to a window: fade out, styles, layered
// attributes, topmost at the saved bounds, visibility, enabled state, frame
// change, show again and repaint. Three groups of steps are guarded each on
// its own; a failure in one leaves the rest of that group only. A window
// layered already and drawn with UpdateLayeredWindow gets no layered
// attributes; one moved onto a monitor of another scale is moved, then sized.
void applyRule(winapi::WindowManager& wm, winapi::WindowHandle window, const TSavedWindow& rule,
               winapi::ProcAddress setLayered);

} // namespace veilon::rules

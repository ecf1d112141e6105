#include "rules/rule_steps.h"

#include <algorithm>
#include <exception>

#include "rules/rule_placement.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::rules {

using winapi::WindowHandle;
using winapi::WindowManager;

std::string windowText(WindowManager& wm, WindowHandle window) {
    char buffer[kTextBuffer] = {};
    int n = wm.GetWindowTextA(window, buffer, kTextBuffer);
    return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, kTextBuffer - 1)));
}

std::string className(WindowManager& wm, WindowHandle window) {
    char buffer[kTextBuffer] = {};
    int n = wm.GetClassNameA(window, buffer, kTextBuffer);
    return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, kTextBuffer - 1)));
}

bool rectEquals(const winapi::Rect& r, const TRect& b) {
    return r.Left == b.Left && r.Top == b.Top && r.Right == b.Right && r.Bottom == b.Bottom;
}

bool ruleMatches(const TSavedWindow& rule, const std::string& text, const winapi::Rect& rect,
                 const std::string& cls) {
    if (rule.ByCaption && text != rule.Caption) return false;
    if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) return false;
    return cls == rule.ClassName;
}

void applyRule(WindowManager& wm, WindowHandle w, const TSavedWindow& rule,
               winapi::ProcAddress setLayered) {
    const TRect& b = rule.Bounds;
    const int width = winapi::Rect::wrapDiff(b.Right, b.Left);
    const int height = winapi::Rect::wrapDiff(b.Bottom, b.Top);
    try {
        // Asked before the rule changes the window: one layered already and drawn
        // with UpdateLayeredWindow would stop drawing itself.
        const bool layer =
            rule.Layered && setLayered != 0 &&
            !winapi::drawsWithUpdateLayeredWindow(
                wm, w, static_cast<std::uint32_t>(wm.GetWindowLongA(w, winapi::GWL_EXSTYLE)));
        wm.AnimateWindow(w, 200, winapi::AW_BLEND | winapi::AW_HIDE);
        wm.SetWindowLongA(w, winapi::GWL_EXSTYLE, rule.ExStyle);
        wm.SetWindowLongA(w, winapi::GWL_STYLE, rule.Style);
        if (layer)
            wm.CallSetLayeredWindowAttributes(setLayered, w,
                                              static_cast<winapi::Color>(rule.KeyColor),
                                              static_cast<std::uint8_t>(rule.Alpha & 0xFF),
                                              static_cast<std::uint32_t>(rule.LayeredFlags));
        if (rule.StayOnTop) {
            // The saved bounds are screen coordinates, perhaps of a monitor that
            // is gone: a topmost window put off every monitor is out of reach.
            winapi::Point at = rulePlacementPoint(wm, w, {b.Left, b.Top, b.Right, b.Bottom});
            winapi::placeAcrossScales(wm, w, winapi::HWND_TOPMOST, at.x, at.y, width, height, 0,
                                      winapi::rectAt(at.x, at.y, width, height));
        }
    } catch (const std::exception&) {
    }
    try {
        if (rule.SaveVisibility && wm.IsWindowVisible(w) == rule.Invisible)
            wm.ShowWindow(w, rule.Invisible ? winapi::SW_HIDE : winapi::SW_SHOW);
        wm.EnableWindow(w, !rule.Disabled);
    } catch (const std::exception&) {
    }
    try {
        wm.SetWindowPos(w, 0, b.Left, b.Top, width, height,
                        winapi::SWP_NOSIZE | winapi::SWP_NOMOVE | winapi::SWP_NOZORDER |
                            winapi::SWP_FRAMECHANGED);
    } catch (const std::exception&) {
    }
    if (wm.IsWindowVisible(w)) {
        wm.ShowWindow(w, winapi::SW_HIDE);
        if (!rule.Invisible) wm.ShowWindow(w, winapi::SW_SHOW);
        wm.PostMessageA(w, winapi::WM_PAINT, 0, 0);
    }
}

} // namespace veilon::rules

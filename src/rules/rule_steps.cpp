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

namespace {
// Whether the window has the rule's layered attributes already, and had them
// before the rule's extended style: a window made layered just now starts
// without any, and one that lost the bit lost its attributes with it.
bool layeredAsRuled(WindowManager& wm, WindowHandle w, std::int32_t exBefore, std::int32_t exNow,
                    const TSavedWindow& rule) {
    if (!(exBefore & exNow & winapi::WS_EX_LAYERED)) return false;
    winapi::Color key = 0;
    std::uint8_t alpha = 0;
    std::uint32_t flags = 0;
    return wm.GetLayeredWindowAttributes(w, key, alpha, flags) &&
           key == static_cast<winapi::Color>(rule.KeyColor) &&
           alpha == static_cast<std::uint8_t>(rule.Alpha & 0xFF) &&
           flags == static_cast<std::uint32_t>(rule.LayeredFlags);
}
} // namespace

void applyRules(WindowManager& wm, WindowHandle w, std::span<const TSavedWindow> rules,
                const ApplyWay& way) {
    for (const TSavedWindow& rule : rules)
        applyRule(wm, w, rule, way);
}

namespace {

// Step 4: top-most at the rule's bounds.
void placeOnTop(WindowManager& wm, WindowHandle w, const TSavedWindow& rule) {
    const TRect& b = rule.Bounds;
    const int width = winapi::Rect::wrapDiff(b.Right, b.Left);
    const int height = winapi::Rect::wrapDiff(b.Bottom, b.Top);
    // The saved bounds are screen coordinates, perhaps of a monitor that
    // is gone: a topmost window put off every monitor is out of reach.
    const RulePlacement place = rulePlacement(wm, w, {b.Left, b.Top, b.Right, b.Bottom});
    const bool crosses = place.monitor != 0 && winapi::crossesScaleTo(wm, w, place.monitor);
    winapi::placeAcrossScales(wm, w, winapi::HWND_TOPMOST, place.at.x, place.at.y, width, height, 0,
                              crosses);
}

// Steps 7 to 9: the frame change, hidden and shown again, the repaint.
void renewFrame(WindowManager& wm, WindowHandle w, const TSavedWindow& rule) {
    const TRect& b = rule.Bounds;
    try {
        // Made even when the styles were as ruled already: the program may
        // have changed them without recalculating its frame.
        wm.SetWindowPos(w, 0, b.Left, b.Top, winapi::Rect::wrapDiff(b.Right, b.Left),
                        winapi::Rect::wrapDiff(b.Bottom, b.Top),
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

} // namespace

void applyRule(WindowManager& wm, WindowHandle w, const TSavedWindow& rule, const ApplyWay& way) {
    // Every change is sent, none posted: the window's program takes them
    // ahead of its own queued work, in this order, and a change sent after
    // them (the user's click on a box) cannot land before them.
    try {
        const std::int32_t exBefore = wm.GetWindowLongA(w, winapi::GWL_EXSTYLE);
        // Asked before the rule changes the window: one layered already and drawn
        // with UpdateLayeredWindow would stop drawing itself.
        const bool layer =
            rule.Layered && way.setLayered != 0 &&
            !winapi::drawsWithUpdateLayeredWindow(wm, w, static_cast<std::uint32_t>(exBefore));
        std::int32_t ex = exBefore;
        // No system fades out another thread's window: the call would change nothing.
        if (!way.otherThread) {
            wm.AnimateWindow(w, 200, winapi::AW_BLEND | winapi::AW_HIDE);
            ex = wm.GetWindowLongA(w, winapi::GWL_EXSTYLE);
        }
        // A style word the window has already is not written again: the write
        // would only send its program WM_STYLECHANGING and WM_STYLECHANGED and
        // wait for each. The topmost bit is no style word's to change.
        if ((ex ^ rule.ExStyle) & ~winapi::WS_EX_TOPMOST) {
            wm.SetWindowLongA(w, winapi::GWL_EXSTYLE, rule.ExStyle);
            ex = wm.GetWindowLongA(w, winapi::GWL_EXSTYLE);
        }
        if (wm.GetWindowLongA(w, winapi::GWL_STYLE) != rule.Style)
            wm.SetWindowLongA(w, winapi::GWL_STYLE, rule.Style);
        if (layer && !layeredAsRuled(wm, w, exBefore, ex, rule))
            wm.CallSetLayeredWindowAttributes(way.setLayered, w,
                                              static_cast<winapi::Color>(rule.KeyColor),
                                              static_cast<std::uint8_t>(rule.Alpha & 0xFF),
                                              static_cast<std::uint32_t>(rule.LayeredFlags));
        if (rule.StayOnTop) placeOnTop(wm, w, rule);
    } catch (const std::exception&) {
    }
    try {
        if (rule.SaveVisibility && wm.IsWindowVisible(w) == rule.Invisible)
            wm.ShowWindow(w, rule.Invisible ? winapi::SW_HIDE : winapi::SW_SHOW);
        // Enabling an enabled window, or disabling a disabled one, changes nothing.
        if (wm.IsWindowEnabled(w) == rule.Disabled) wm.EnableWindow(w, !rule.Disabled);
    } catch (const std::exception&) {
    }
    renewFrame(wm, w, rule);
}

} // namespace veilon::rules

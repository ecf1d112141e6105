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
                ApplyWay way) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        way.last = i + 1 == rules.size();
        applyRule(wm, w, rules[i], way);
    }
}

void applyRule(WindowManager& wm, WindowHandle w, const TSavedWindow& rule, const ApplyWay& way) {
    const TRect& b = rule.Bounds;
    const int width = winapi::Rect::wrapDiff(b.Right, b.Left);
    const int height = winapi::Rect::wrapDiff(b.Bottom, b.Top);
    // Changes after which no change waits are handed to the window's program
    // without waiting: it makes them in the order given when it next takes
    // messages, so the end is the same, reached in one of its turns.
    const bool handOver = way.otherThread && way.last;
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
        std::int32_t style = wm.GetWindowLongA(w, winapi::GWL_STYLE);
        if (style != rule.Style) {
            wm.SetWindowLongA(w, winapi::GWL_STYLE, rule.Style);
            style = wm.GetWindowLongA(w, winapi::GWL_STYLE);
        }
        if (layer && !layeredAsRuled(wm, w, exBefore, ex, rule))
            wm.CallSetLayeredWindowAttributes(way.setLayered, w,
                                              static_cast<winapi::Color>(rule.KeyColor),
                                              static_cast<std::uint8_t>(rule.Alpha & 0xFF),
                                              static_cast<std::uint32_t>(rule.LayeredFlags));
        if (rule.StayOnTop) {
            // The saved bounds are screen coordinates, perhaps of a monitor that
            // is gone: a topmost window put off every monitor is out of reach.
            winapi::Point at = rulePlacementPoint(wm, w, {b.Left, b.Top, b.Right, b.Bottom});
            // Handed over only when the visibility and enabled steps will wait
            // on nothing: a change that waits must not overtake it.
            const bool waitsAfter =
                rule.SaveVisibility || ((style & winapi::WS_DISABLED) != 0) != rule.Disabled;
            const std::uint32_t flags = handOver && !waitsAfter
                                            ? static_cast<std::uint32_t>(winapi::SWP_ASYNCWINDOWPOS)
                                            : 0;
            winapi::placeAcrossScales(wm, w, winapi::HWND_TOPMOST, at.x, at.y, width, height, flags,
                                      winapi::rectAt(at.x, at.y, width, height));
        }
    } catch (const std::exception&) {
    }
    try {
        if (rule.SaveVisibility && wm.IsWindowVisible(w) == rule.Invisible)
            wm.ShowWindow(w, rule.Invisible ? winapi::SW_HIDE : winapi::SW_SHOW);
        // Enabling an enabled window, or disabling a disabled one, changes nothing.
        if (wm.IsWindowEnabled(w) == rule.Disabled) wm.EnableWindow(w, !rule.Disabled);
    } catch (const std::exception&) {
    }
    try {
        // Made even when the styles were as ruled already: the program may
        // have changed them without recalculating its frame.
        wm.SetWindowPos(w, 0, b.Left, b.Top, width, height,
                        winapi::SWP_NOSIZE | winapi::SWP_NOMOVE | winapi::SWP_NOZORDER |
                            winapi::SWP_FRAMECHANGED | (handOver ? winapi::SWP_ASYNCWINDOWPOS : 0));
    } catch (const std::exception&) {
    }
    if (wm.IsWindowVisible(w)) {
        auto show = [&](int command) {
            if (handOver)
                wm.ShowWindowAsync(w, command);
            else
                wm.ShowWindow(w, command);
        };
        show(winapi::SW_HIDE);
        if (!rule.Invisible) show(winapi::SW_SHOW);
        wm.PostMessageA(w, winapi::WM_PAINT, 0, 0);
    }
}

} // namespace veilon::rules

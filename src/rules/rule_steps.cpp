#include "rules/rule_steps.h"

#include <algorithm>
#include <exception>

#include "rules/rule_placement.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::rules {

using winapi::ChangeJob;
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

namespace {

// Step 4: top-most at the rule's bounds.
void placeOnTop(WindowManager& wm, WindowHandle w, const TSavedWindow& rule, std::uint32_t flags) {
    const TRect& b = rule.Bounds;
    const int width = winapi::Rect::wrapDiff(b.Right, b.Left);
    const int height = winapi::Rect::wrapDiff(b.Bottom, b.Top);
    // The saved bounds are screen coordinates, perhaps of a monitor that
    // is gone: a topmost window put off every monitor is out of reach.
    const RulePlacement place = rulePlacement(wm, w, {b.Left, b.Top, b.Right, b.Bottom});
    const bool crosses = place.monitor != 0 && winapi::crossesScaleTo(wm, w, place.monitor);
    winapi::placeAcrossScales(wm, w, winapi::HWND_TOPMOST, place.at.x, place.at.y, width, height,
                              flags, crosses);
}

// Steps 7 to 9: the frame change, hidden and shown again, the repaint.
void renewFrame(WindowManager& wm, WindowHandle w, const TSavedWindow& rule, bool handOver) {
    const TRect& b = rule.Bounds;
    try {
        // Made even when the styles were as ruled already: the program may
        // have changed them without recalculating its frame.
        wm.SetWindowPos(w, 0, b.Left, b.Top, winapi::Rect::wrapDiff(b.Right, b.Left),
                        winapi::Rect::wrapDiff(b.Bottom, b.Top),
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

// Where steps 5 to 9 begin: at the question whether the window is to be
// shown or hidden, at that change, or at the change of its enabled state.
enum class From { Visibility, Show, Enable };

// Steps 5 to 9 from `from` on. Where `rest` is given, this thread must not
// wait: it stops before the first change that would, and leaves the steps
// from there to `rest`, which makes them in the same order.
void finishRule(WindowManager& wm, WindowHandle w, const TSavedWindow& rule, bool handOver,
                From from, ChangeJob* rest) {
    auto leave = [&](From at) {
        *rest = [w, rule, handOver, at](WindowManager& m) {
            finishRule(m, w, rule, handOver, at, nullptr);
        };
    };
    try {
        if (from == From::Show || (from == From::Visibility && rule.SaveVisibility &&
                                   wm.IsWindowVisible(w) == rule.Invisible)) {
            if (rest) return leave(From::Show);
            wm.ShowWindow(w, rule.Invisible ? winapi::SW_HIDE : winapi::SW_SHOW);
        }
        // Enabling an enabled window, or disabling a disabled one, changes nothing.
        if (from == From::Enable || wm.IsWindowEnabled(w) == rule.Disabled) {
            if (rest) return leave(From::Enable);
            wm.EnableWindow(w, !rule.Disabled);
        }
    } catch (const std::exception&) {
    }
    renewFrame(wm, w, rule, handOver);
}

// Whether the visibility or enabled step will make a change (a change that
// waits), as far as the style word tells before they are asked.
bool waitsAfterPlacement(const TSavedWindow& rule, std::int32_t style) {
    return (rule.SaveVisibility && ((style & winapi::WS_VISIBLE) != 0) == rule.Invisible) ||
           ((style & winapi::WS_DISABLED) != 0) != rule.Disabled;
}

} // namespace

void applyRule(WindowManager& wm, WindowHandle w, const TSavedWindow& rule, const ApplyWay& way) {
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
            // Handed over only when the visibility and enabled steps will wait
            // on nothing: a change that waits must not overtake it.
            const bool waitsAfter = rule.SaveVisibility || waitsAfterPlacement(rule, style);
            placeOnTop(wm, w, rule,
                       handOver && !waitsAfter
                           ? static_cast<std::uint32_t>(winapi::SWP_ASYNCWINDOWPOS)
                           : 0);
        }
    } catch (const std::exception&) {
    }
    finishRule(wm, w, rule, handOver, From::Visibility, nullptr);
}

bool handOverRules(WindowManager& wm, WindowHandle w, std::span<const TSavedWindow> rules,
                   winapi::ProcAddress setLayered, ChangeJob& rest) {
    // A second rule would read the window before the first one's changes,
    // handed over, are made.
    if (rules.size() != 1) return false;
    const TSavedWindow& rule = rules.front();
    try {
        // applyRule's reads, in its order, up to the placement: a change
        // among them would wait, and the job is then a worker's.
        const std::int32_t ex = wm.GetWindowLongA(w, winapi::GWL_EXSTYLE);
        const bool layer =
            rule.Layered && setLayered != 0 &&
            !winapi::drawsWithUpdateLayeredWindow(wm, w, static_cast<std::uint32_t>(ex));
        if ((ex ^ rule.ExStyle) & ~winapi::WS_EX_TOPMOST) return false;
        const std::int32_t style = wm.GetWindowLongA(w, winapi::GWL_STYLE);
        if (style != rule.Style) return false;
        if (layer && !layeredAsRuled(wm, w, ex, ex, rule)) return false;
        if (waitsAfterPlacement(rule, style)) return false;
        // applyRule makes this placement wait: the visibility step after it
        // may wait, and a change that waits must not overtake one handed over.
        if (rule.StayOnTop && rule.SaveVisibility) return false;

    } catch (const std::exception&) {
        return false;
    }
    try {
        if (rule.StayOnTop) placeOnTop(wm, w, rule, winapi::SWP_ASYNCWINDOWPOS);
    } catch (const std::exception&) {
    }
    // The window may be enabled or disabled after all (by its program
    // meanwhile): that change, and the steps after it, are then left to a
    // worker. The steps left unguarded in applyRule end the job there.
    try {
        finishRule(wm, w, rule, true, From::Visibility, &rest);
    } catch (const std::exception&) {
    }
    return true;
}

} // namespace veilon::rules

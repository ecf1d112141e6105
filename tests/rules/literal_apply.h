/*
 * Applies one rule to one window in a fixed sequence: hide, styles, layering, topmost placement,
 * visibility and enabling, frame refresh, and a final hide and show. The first three stages each
 * have their own try block, so an exception ends that stage but the later ones still run.
 */
#pragma once
// A rule's steps made literally, every call and each waited for, as the rule
// is written: what the treatments that leave out calls changing nothing, and
// hand the last changes over without waiting, must end the same as.
#include <exception>

#include "rules/rule_placement.h"
#include "rules/rule_steps.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::rules {

inline void applyRuleLiterally(winapi::WindowManager& wm, winapi::WindowHandle w,
                               const TSavedWindow& rule, winapi::ProcAddress setLayered) {
    const TRect& b = rule.Bounds;
    const int width = winapi::Rect::wrapDiff(b.Right, b.Left);
    const int height = winapi::Rect::wrapDiff(b.Bottom, b.Top);
    try {
        // Decided before the styles are written, because the check reads the window's current
        // extended style, which the rule's ExStyle then replaces.
        const bool layer =
            rule.Layered && setLayered != 0 &&
            !winapi::drawsWithUpdateLayeredWindow(
                wm, w, static_cast<std::uint32_t>(wm.GetWindowLongA(w, winapi::GWL_EXSTYLE)));
        wm.AnimateWindow(w, 200, winapi::AW_BLEND | winapi::AW_HIDE);
        wm.SetWindowLongA(w, winapi::GWL_EXSTYLE, rule.ExStyle);
        wm.SetWindowLongA(w, winapi::GWL_STYLE, rule.Style);
        // Comes after the extended style is set, since Windows accepts these attributes only on a
        // window that already has the layered style.
        if (layer)
            wm.CallSetLayeredWindowAttributes(setLayered, w,
                                              static_cast<winapi::Color>(rule.KeyColor),
                                              static_cast<std::uint8_t>(rule.Alpha & 0xFF),
                                              static_cast<std::uint32_t>(rule.LayeredFlags));
        // Only a StayOnTop rule moves or sizes the window; for others Bounds has no effect, as the
        // later SetWindowPos ignores position and size.
        if (rule.StayOnTop) {
            const RulePlacement place = rulePlacement(wm, w, {b.Left, b.Top, b.Right, b.Bottom});
            winapi::placeAcrossScales(
                wm, w, winapi::HWND_TOPMOST, place.at.x, place.at.y, width, height, 0,
                place.monitor != 0 && winapi::crossesScaleTo(wm, w, place.monitor));
        }
    } catch (const std::exception&) {
    }
    try {
        // Equality means the state is the opposite of the wanted one: visible with Invisible set,
        // or hidden without it.
        if (rule.SaveVisibility && wm.IsWindowVisible(w) == rule.Invisible)
            wm.ShowWindow(w, rule.Invisible ? winapi::SW_HIDE : winapi::SW_SHOW);
        wm.EnableWindow(w, !rule.Disabled);
    } catch (const std::exception&) {
    }
    try {
        // SWP_FRAMECHANGED makes the window recalculate its frame, without which the new styles
        // may not show.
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

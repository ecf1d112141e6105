#include "rules/rule_placement.h"

#include <algorithm>
#include <cstdint>

#include "winapi/constants.h"
#include "winapi/foreign_window.h"

namespace veilon::rules {

namespace {

// The start of a span of `size` moved the least into [areaStart, areaEnd).
// 64-bit: saved bounds may hold any 32-bit values.
std::int32_t fitStart(std::int32_t start, std::int32_t size, std::int32_t areaStart,
                      std::int32_t areaEnd) {
    const std::int64_t room = std::int64_t{areaEnd} - areaStart;
    const std::int64_t extent = std::max<std::int64_t>(size, 0);
    if (extent >= room) return areaStart;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(start, areaStart, std::int64_t{areaEnd} - extent));
}

} // namespace

winapi::Rect moveInside(const winapi::Rect& rect, const winapi::Rect& area) {
    const std::int32_t width = rect.width();
    const std::int32_t height = rect.height();
    const std::int32_t left = fitStart(rect.Left, width, area.Left, area.Right);
    const std::int32_t top = fitStart(rect.Top, height, area.Top, area.Bottom);
    return winapi::rectAt(left, top, width, height);
}

winapi::Rect reachableBounds(winapi::WindowManager& wm, const winapi::Rect& saved) {
    if (wm.MonitorFromRect(saved, winapi::MONITOR_DEFAULTTONULL) != 0) return saved;
    winapi::MonitorHandle nearest = wm.MonitorFromRect(saved, winapi::MONITOR_DEFAULTTONEAREST);
    winapi::Rect work;
    if (nearest == 0 || !wm.GetMonitorWorkArea(nearest, work)) return saved;
    return moveInside(saved, work);
}

RulePlacement rulePlacement(winapi::WindowManager& wm, winapi::WindowHandle window,
                            const winapi::Rect& saved) {
    if (winapi::WindowHandle parent = wm.GetParentWindow(window))
        return {winapi::placementPointIn(wm, parent, saved), 0};
    // reachableBounds, keeping the monitor it finds: bounds that meet one are
    // on the monitor they meet most, as the nearest to them is.
    if (winapi::MonitorHandle on = wm.MonitorFromRect(saved, winapi::MONITOR_DEFAULTTONULL))
        return {{saved.Left, saved.Top}, on};
    winapi::MonitorHandle nearest = wm.MonitorFromRect(saved, winapi::MONITOR_DEFAULTTONEAREST);
    winapi::Rect work;
    if (nearest == 0 || !wm.GetMonitorWorkArea(nearest, work))
        return {{saved.Left, saved.Top}, nearest};
    const winapi::Rect inside = moveInside(saved, work);
    // Larger than the work area along an axis, the bounds start at the area's
    // start and reach over onto the monitors beyond: asked where they end up.
    const bool fits = inside.width() <= work.width() && inside.height() <= work.height();
    return {{inside.Left, inside.Top},
            fits ? nearest : wm.MonitorFromRect(inside, winapi::MONITOR_DEFAULTTONEAREST)};
}

winapi::Point rulePlacementPoint(winapi::WindowManager& wm, winapi::WindowHandle window,
                                 const winapi::Rect& saved) {
    return rulePlacement(wm, window, saved).at;
}

} // namespace veilon::rules

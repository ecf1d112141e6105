#pragma once
// Where a rule with "Stay on the top" puts its window. The saved bounds are
// screen pixels; they may have been saved on a monitor that is no longer there.
#include "winapi/window_manager.h"

namespace veilon::rules {

// The rectangle moved by the least amount that puts it inside `area`, its size
// kept. Along an axis on which it is larger than the area it starts at the
// area's start (left or top), so its top-left corner stays reachable.
winapi::Rect moveInside(const winapi::Rect& rect, const winapi::Rect& area);

// The saved bounds of a top-level window, brought inside the work area of the
// nearest monitor when they meet no monitor at all; bounds that meet one, even
// partly, are kept as saved.
winapi::Rect reachableBounds(winapi::WindowManager& wm, const winapi::Rect& saved);

// The point SetWindowPos takes to place the window at the rule's bounds: for a
// top-level window the reachable bounds' corner on screen, for a child the
// bounds in its parent's client coordinates.
winapi::Point rulePlacementPoint(winapi::WindowManager& wm, winapi::WindowHandle window,
                                 const winapi::Rect& saved);

// The same point, and for a top-level window the monitor the window will be
// on there (0 for a child, which never changes scale, and where no monitor is
// found), each fact read once.
struct RulePlacement {
    winapi::Point at;
    winapi::MonitorHandle monitor = 0;
};
RulePlacement rulePlacement(winapi::WindowManager& wm, winapi::WindowHandle window,
                            const winapi::Rect& saved);

} // namespace veilon::rules

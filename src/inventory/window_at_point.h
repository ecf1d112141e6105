#pragma once
// The window a finder points at, found without waiting on any program: only
// what the scan reads too (the z-order, visibility, rectangles, class names,
// style words), never a message to the window's thread.
#include <vector>

#include "winapi/window_manager.h"

namespace veilon::inventory {

struct PointedWindow {
    winapi::WindowHandle window = 0; // 0: none, or one of Veilon's own
    bool own = false;                // the pointer is over a window of Veilon's own
};

// The deepest child window that contains the point, in the top-level window
// the window manager finds there: disabled children too (which the window
// manager passes over for their parent), and children that lie under a
// sibling the pointer goes through (a group box, a frame or a label drawn
// over them). A window of `own` or of this process is never the answer.
PointedWindow windowAtPoint(winapi::WindowManager& wm, winapi::Point at,
                            const std::vector<winapi::WindowHandle>& own);

// The top-level window a window lies in (itself for a top-level one); 0 for 0.
winapi::WindowHandle topLevelOf(winapi::WindowManager& wm, winapi::WindowHandle window);

} // namespace veilon::inventory

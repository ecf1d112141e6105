#include "inventory/window_at_point.h"

#include <algorithm>
#include <cstring>

#include "inventory/window_facts.h"
#include "winapi/constants.h"

namespace veilon::inventory {

namespace {

// Bounds on a walk: a desktop that keeps changing under it ends it all the same.
constexpr int kMostDepth = 64;
constexpr int kMostSiblings = 10000;

bool contains(const winapi::Rect& r, winapi::Point p) {
    return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
}

// Class names are compared as the window manager does: letters in either case.
bool sameClass(const std::string& a, const char* b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether the pointer goes through the window to the siblings under it, as
// the window manager's hit test lets it through a group box or a label
// without notifications of the window's own program.
bool letsPointerThrough(winapi::WindowManager& wm, winapi::WindowHandle window) {
    if (wm.GetWindowLongA(window, winapi::GWL_EXSTYLE) & winapi::WS_EX_TRANSPARENT) return true;
    const std::string cls = GetWClass(wm, window);
    const std::int32_t style = wm.GetWindowLongA(window, winapi::GWL_STYLE);
    if (sameClass(cls, "Button")) return (style & winapi::BS_TYPEMASK) == winapi::BS_GROUPBOX;
    if (sameClass(cls, "Static")) return !(style & winapi::SS_NOTIFY);
    return false;
}

// The child of `parent` the point lies in: the topmost one that does not let
// the pointer through, else the topmost one that does; 0 when none contains it.
winapi::WindowHandle childAt(winapi::WindowManager& wm, winapi::WindowHandle parent,
                             winapi::Point at) {
    winapi::WindowHandle through = 0;
    int seen = 0;
    for (winapi::WindowHandle c = wm.GetWindow(parent, winapi::GW_CHILD); c && seen < kMostSiblings;
         c = wm.GetWindow(c, winapi::GW_HWNDNEXT), ++seen) {
        if (!(wm.GetWindowLongA(c, winapi::GWL_STYLE) & winapi::WS_VISIBLE)) continue;
        winapi::Rect r;
        if (!wm.GetWindowRect(c, r) || !contains(r, at)) continue;
        if (!letsPointerThrough(wm, c)) return c;
        if (!through) through = c;
    }
    return through;
}

} // namespace

winapi::WindowHandle topLevelOf(winapi::WindowManager& wm, winapi::WindowHandle window) {
    winapi::WindowHandle top = window;
    for (int depth = 0; top && depth < kMostDepth; ++depth) {
        winapi::WindowHandle parent = wm.GetParentWindow(top);
        if (!parent) break;
        top = parent;
    }
    return top;
}

PointedWindow windowAtPoint(winapi::WindowManager& wm, winapi::Point at,
                            const std::vector<winapi::WindowHandle>& own) {
    PointedWindow pointed;
    winapi::WindowHandle top = topLevelOf(wm, wm.WindowFromPoint(at));
    if (!top) return pointed;
    const std::uint32_t process = wm.GetWindowProcessId(top);
    if (std::find(own.begin(), own.end(), top) != own.end() ||
        (process != 0 && process == wm.GetCurrentProcessId())) {
        pointed.own = true;
        return pointed;
    }
    winapi::WindowHandle window = top;
    for (int depth = 0; depth < kMostDepth; ++depth) {
        winapi::WindowHandle inner = childAt(wm, window, at);
        if (!inner) break;
        window = inner;
    }
    pointed.window = window;
    return pointed;
}

} // namespace veilon::inventory

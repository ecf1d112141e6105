#include "inventory/window_facts.h"

#include <algorithm>
#include <cstring>

#include "winapi/constants.h"
#include "winapi/window_program.h"

namespace veilon::inventory {

namespace {
// The text up to the first zero byte; a failed read leaves the buffer empty,
// never holding an earlier text.
template <typename Read> std::string readText(Read&& read) {
    char buffer[kTextBufferSize] = {};
    read(buffer);
    buffer[kTextBufferSize - 1] = '\0';
    return std::string(buffer, strnlen(buffer, kTextBufferSize));
}
} // namespace

std::string GetWClass(winapi::WindowManager& wm, winapi::WindowHandle window) {
    return readText([&](char* b) { wm.GetClassNameA(window, b, kTextBufferSize); });
}

std::string GetWText(winapi::WindowManager& wm, winapi::WindowHandle window) {
    return readText([&](char* b) { wm.GetWindowTextA(window, b, kTextBufferSize); });
}

// GetWindowModuleFileNameA answers only for this program's own windows; for
// another program's window it gives nothing or a module of ours that lies at
// the same address. That program is named by its executable instead (a Store
// app's frame by its app's).
std::string GetWModule(winapi::WindowManager& wm, winapi::WindowHandle window) {
    std::uint32_t process = winapi::programProcessOf(wm, window);
    if (process != 0 && process != wm.GetCurrentProcessId())
        return readText([&](char* b) { wm.GetProcessImageFileNameA(process, b, kTextBufferSize); });
    return readText([&](char* b) { wm.GetWindowModuleFileNameA(window, b, kTextBufferSize); });
}

std::string displayCaption(winapi::WindowManager& wm, winapi::WindowHandle window,
                           const std::string& ansiCaption) {
    std::string wide = wm.GetWindowTextUtf8(window, kTextBufferSize);
    return wide.empty() ? wm.AnsiToUtf8(ansiCaption) : wide;
}

std::string displayModule(winapi::WindowManager& wm, winapi::WindowHandle window) {
    std::uint32_t process = winapi::programProcessOf(wm, window);
    if (process != 0 && process != wm.GetCurrentProcessId())
        return wm.GetProcessImageFileNameUtf8(process, kTextBufferSize);
    return wm.AnsiToUtf8(
        readText([&](char* b) { wm.GetWindowModuleFileNameA(window, b, kTextBufferSize); }));
}

std::string displayTextEx(winapi::WindowManager& wm, winapi::WindowHandle window) {
    // The wide text is empty exactly when the ANSI caption is, so one read decides.
    std::string title = wm.GetWindowTextUtf8(window, kTextBufferSize);
    if (title.empty()) return windowBoundsText(wm, window);
    return title;
}

std::string displayClass(winapi::WindowManager& wm, winapi::WindowHandle window) {
    return wm.AnsiToUtf8(GetWClass(wm, window));
}

std::string boundsText(const winapi::Rect& r) {
    return " Window info: Left: " + std::to_string(r.Left) + " Top: " + std::to_string(r.Top) +
           " Right: " + std::to_string(r.Right) + " Bottom: " + std::to_string(r.Bottom);
}

std::string windowBoundsText(winapi::WindowManager& wm, winapi::WindowHandle window) {
    winapi::Rect r;
    if (!wm.GetWindowRect(window, r)) r = {};
    return boundsText(r);
}

std::string GetWTextEx(winapi::WindowManager& wm, winapi::WindowHandle window) {
    std::string caption = GetWText(wm, window);
    if (!caption.empty()) return caption;
    return windowBoundsText(wm, window);
}

std::optional<winapi::Rect> outlineRect(winapi::WindowManager& wm, winapi::WindowHandle window) {
    if (window == 0 || !wm.IsWindowVisible(window)) return std::nullopt;
    // A cloaked window keeps WS_VISIBLE, but there is nothing on the screen to outline.
    if (wm.IsWindowCloaked(window)) return std::nullopt;
    std::int32_t style = wm.GetWindowLongA(window, winapi::GWL_STYLE);
    if (style & winapi::WS_MINIMIZE) return std::nullopt;
    winapi::Rect rect;
    // Without the invisible resize borders the window rectangle includes, the
    // frame lies on the window's edge. A window destroyed since it was listed
    // has no rectangle.
    if (!wm.GetVisibleFrame(window, rect)) return std::nullopt;
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return std::nullopt;
    winapi::MonitorHandle monitor = wm.MonitorFromRect(rect, winapi::MONITOR_DEFAULTTONULL);
    if (!monitor) return std::nullopt;
    // A maximised window belongs to one monitor; where the system gives no
    // visible frame its rectangle reaches past that monitor's edges.
    winapi::Rect screen;
    if ((style & winapi::WS_MAXIMIZE) && wm.GetMonitorBounds(monitor, screen)) {
        rect.Left = std::max(rect.Left, screen.Left);
        rect.Top = std::max(rect.Top, screen.Top);
        rect.Right = std::min(rect.Right, screen.Right);
        rect.Bottom = std::min(rect.Bottom, screen.Bottom);
        if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return std::nullopt;
    }
    return rect;
}

} // namespace veilon::inventory

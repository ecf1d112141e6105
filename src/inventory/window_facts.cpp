#include "inventory/window_facts.h"

#include <cstring>

#include "winapi/constants.h"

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

std::string GetWModule(winapi::WindowManager& wm, winapi::WindowHandle window) {
    return readText([&](char* b) { wm.GetWindowModuleFileNameA(window, b, kTextBufferSize); });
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
    if (wm.GetWindowLongA(window, winapi::GWL_STYLE) & winapi::WS_MINIMIZE) return std::nullopt;
    winapi::Rect rect;
    // A window destroyed since it was listed has no rectangle.
    if (!wm.GetWindowRect(window, rect)) return std::nullopt;
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return std::nullopt;
    if (!wm.RectOnMonitor(rect)) return std::nullopt;
    return rect;
}

} // namespace veilon::inventory

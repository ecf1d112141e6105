#include "winapi/window_program.h"

#include <cstring>

namespace veilon::winapi {

namespace {
// Ends a walk over a broken sibling chain.
constexpr int kMaxFrameChildren = 64;

bool hasClass(WindowManager& wm, WindowHandle window, std::string_view cls) {
    char buffer[128] = {};
    const int n = wm.GetClassNameA(window, buffer, sizeof buffer);
    return n > 0 && std::string_view(buffer, strnlen(buffer, sizeof buffer)) == cls;
}
} // namespace

std::uint32_t programProcessOf(WindowManager& wm, WindowHandle window,
                               const std::string_view* className) {
    const std::uint32_t process = wm.GetWindowProcessId(window);
    if (process == 0) return 0;
    const bool frame =
        className ? *className == kStoreFrameClass : hasClass(wm, window, kStoreFrameClass);
    if (!frame) return process;
    // The frame holds the app's core window while the app runs; a frame
    // without one (the app suspended or starting) is the frame host's.
    int seen = 0;
    for (WindowHandle child = wm.GetWindow(window, GW_CHILD);
         child != 0 && seen < kMaxFrameChildren; child = wm.GetWindow(child, GW_HWNDNEXT), ++seen) {
        if (!hasClass(wm, child, kStoreCoreWindowClass)) continue;
        const std::uint32_t app = wm.GetWindowProcessId(child);
        if (app != 0 && app != process) return app;
    }
    return process;
}

} // namespace veilon::winapi

#pragma once
// Which program a window is, as the user knows it. A Store app's frame
// belongs to the frame host, which serves every Store app: the app is the
// process of the core window the frame holds.
#include <cstdint>
#include <string_view>

#include "winapi/window_manager.h"

namespace veilon::winapi {

inline constexpr std::string_view kStoreFrameClass = "ApplicationFrameWindow";
inline constexpr std::string_view kStoreCoreWindowClass = "Windows.UI.Core.CoreWindow";

// The process whose executable the window shows: its own, or for a Store
// app's frame holding its app's core window, the app's. 0 when the window is
// gone. `className` is the window's class where the caller has read it
// already (nullptr: read here).
std::uint32_t programProcessOf(WindowManager& wm, WindowHandle window,
                               const std::string_view* className = nullptr);

} // namespace veilon::winapi

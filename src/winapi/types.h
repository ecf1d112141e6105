#pragma once
// Basic types of the window-manager layer. A window handle keeps its meaning in
// 32 bits on 64-bit Windows as well, so it is stored as 32 bits everywhere.
#include <cstdint>

namespace veilon::winapi {

using WindowHandle = std::uint32_t; // 0 is no window
using ModuleHandle = std::uint32_t; // 0 is no module
using ProcAddress = std::uintptr_t; // 0 is no procedure
using Color = std::uint32_t;        // 0x00BBGGRR

// A monitor's handle is passed back to the window manager as it came.
using MonitorHandle = std::uintptr_t; // 0 is no monitor

struct Rect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    // 32-bit arithmetic that wraps like the window manager's own, never overflows.
    std::int32_t width() const { return wrapDiff(Right, Left); }
    std::int32_t height() const { return wrapDiff(Bottom, Top); }
    static std::int32_t wrapDiff(std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                         static_cast<std::uint32_t>(b));
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

} // namespace veilon::winapi

#pragma once
// What the enforcement tests compare of the calls on the simulated desktop.

// The calls that change a window, and the question to its thread before them.
#define CHANGES                                                                                    \
    {                                                                                              \
        "AnimateWindow", "SetWindowLongA", "SetLayeredWindowAttributes", "SetWindowPos",           \
            "ShowWindow", "EnableWindow", "PostMessageA", "AskThread"                              \
    }

#include <cstddef>
#include <string>

#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

// The call every rule's treatment makes, whatever the window has already:
// the frame change. One per rule applied.
inline bool isFrameChange(const veilon::winapi::SimCall& c) {
    return c.name == "SetWindowPos" && (c.args[6] & veilon::winapi::SWP_FRAMECHANGED) != 0;
}
inline std::size_t treatments(const veilon::winapi::SimDesktop& d) {
    std::size_t n = 0;
    for (const veilon::winapi::SimCall& c : d.calls())
        n += isFrameChange(c);
    return n;
}

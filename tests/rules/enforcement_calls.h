#pragma once
// What the enforcement tests compare of the calls on the simulated desktop.

// The calls that change a window, and the wait on it before them.
#define CHANGES                                                                                    \
    {                                                                                              \
        "AnimateWindow", "SetWindowLongA", "SetLayeredWindowAttributes", "SetWindowPos",           \
            "ShowWindow", "EnableWindow", "PostMessageA", "RespondsWithin"                         \
    }

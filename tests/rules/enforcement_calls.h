#pragma once
// What the enforcement tests compare of the calls on the simulated desktop.

// The calls that change a window, and the question to its thread before them.
#define CHANGES                                                                                    \
    {                                                                                              \
        "AnimateWindow", "SetWindowLongA", "SetLayeredWindowAttributes", "SetWindowPos",           \
            "ShowWindow", "EnableWindow", "PostMessageA", "AskThread"                         \
    }

#pragma once
// What every change to the selected window goes through first: a window whose
// thread does not answer is left alone, so a hung program never freezes Veilon.
#include <functional>
#include <string>

#include "winapi/foreign_window.h"

namespace veilon::editor {

// Shows a fixed text to the user (the plain message box); modal.
using Tell = std::function<void(const std::string& text)>;

inline constexpr const char* kNoResponseMessage =
    "This window does not respond; nothing was changed.";

// True when the window answers in time; otherwise tells the user and answers false.
inline bool answersOrTell(winapi::WindowManager& wm, winapi::WindowHandle window,
                          const Tell& tell) {
    if (winapi::answersInTime(wm, window)) return true;
    tell(kNoResponseMessage);
    return false;
}

} // namespace veilon::editor

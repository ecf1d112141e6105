#pragma once
// What every change to the selected window goes through first: a window whose
// thread does not answer is left alone, so a hung program never freezes Veilon,
// and a window Windows does not let Veilon change is said so plainly.
#include <functional>
#include <string>

#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::editor {

// Shows a fixed text to the user (the plain message box); modal.
using Tell = std::function<void(const std::string& text)>;

inline constexpr const char* kNoResponseMessage =
    "This window does not respond; nothing was changed.";
inline constexpr const char* kRefusedMessage =
    "Windows does not let Veilon change windows of programs that run as administrator. Run "
    "Veilon as administrator to change them.";

// True when the window answers in time; otherwise tells the user why nothing
// is changed and answers false.
inline bool answersOrTell(winapi::WindowManager& wm, winapi::WindowHandle window,
                          const Tell& tell) {
    switch (winapi::reachOf(wm, window)) {
    case winapi::Reach::Answers:
        return true;
    case winapi::Reach::Refused:
        tell(kRefusedMessage);
        return false;
    case winapi::Reach::Silent:
        break;
    }
    tell(kNoResponseMessage);
    return false;
}

} // namespace veilon::editor

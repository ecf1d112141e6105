#pragma once
// What a rule's wide caption adds to matching: a rule that knows the title as
// the user saw it matches only a window whose title reads so wide, on top of
// the ANSI text, rectangle and class compared before. So it never matches a
// window its ANSI rule would not.
#include <optional>
#include <string>

#include "rules/saved_window.h"
#include "winapi/window_manager.h"

namespace veilon::rules {

// One window's title read wide, through a buffer of 128 UTF-16 units as the
// ANSI text is read through 128 bytes; read once, and only when a rule asks.
class WideTitle {
public:
    WideTitle(winapi::WindowManager& wm, winapi::WindowHandle window) : wm_(wm), window_(window) {}

    // Whether the rule's wide caption (where it matches by caption and knows
    // one) is the window's title.
    bool fits(const TSavedWindow& rule) {
        if (!rule.ByCaption || !rule.CaptionWide.known()) return true;
        if (!title_)
            title_ = wm_.GetWindowTextUtf8(window_, static_cast<int>(MaxWideTextUnits) + 1);
        return rule.CaptionWide.fits(*title_);
    }

private:
    winapi::WindowManager& wm_;
    winapi::WindowHandle window_;
    std::optional<std::string> title_;
};

} // namespace veilon::rules

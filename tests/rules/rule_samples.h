#pragma once

#include "rules/saved_window.h"

#include <cstdint>
#include <string>

namespace veilon::rules_test {

// A 127-byte text whose bytes differ along its length, so a shifted or cut
// copy shows.
inline std::string long_text(char first) {
    std::string text;
    for (int i = 0; i < 127; ++i)
        text += static_cast<char>(first + i % 26);
    return text;
}

// Rule number n: every field distinct from the same field of other numbers.
inline rules::TSavedWindow sample_rule(int n) {
    rules::TSavedWindow rule;
    rule.ExStyle = static_cast<int32_t>(0x80000088u) + n;
    rule.Style = 0x16CF0000 + n;
    rule.Caption = n % 2 ? long_text('A') : "Untitled - Notepad " + std::to_string(n);
    rule.ClassName = "Class" + std::to_string(n);
    rule.Module = "C:\\Apps\\prog" + std::to_string(n) + ".exe";
    rule.Bounds = {-32000 + n, -8 - n, 1920 + n, 1080 + n};
    rule.Alpha = 200 - n;
    rule.KeyColor = 0x00FF8040 + n;
    rule.LayeredFlags = 1 + n % 2;
    rule.Invisible = n % 2 == 0;
    rule.StayOnTop = n % 3 == 0;
    rule.Layered = n % 2 == 1;
    rule.Disabled = n % 5 == 0;
    rule.ByPosition = n % 3 == 1;
    rule.ByCaption = n % 2 == 0;
    rule.ByClass = true;
    rule.ByModule = n % 3 == 2;
    rule.SaveVisibility = n % 4 == 1;
    return rule;
}

} // namespace veilon::rules_test

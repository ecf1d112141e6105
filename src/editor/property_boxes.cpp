/*
 * Gets a box code from a control name by parsing the digits after the prefix and accepting only
 * codes with a row in kPropertyBoxes.
 */
#include "editor/property_boxes.h"

#include <cstring>
#include <string_view>

namespace veilon::editor {

std::optional<int> boxCodeFromName(const char* controlName) {
    std::string_view name(controlName ? controlName : "");
    constexpr std::string_view prefix = "CheckBox";
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    int code = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        code = code * 10 + (c - '0');
    }
    // "CheckBox22" parses to 22 but has no row, so it yields nothing.
    if (!findBox(code)) return std::nullopt;
    return code;
}

} // namespace veilon::editor

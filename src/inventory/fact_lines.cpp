/*
 * Builds the fact text from the display readers, flattening title, class and program before each
 * gets its CR LF.
 */
#include "inventory/fact_lines.h"

#include <cstdio>

#include "inventory/window_facts.h"

namespace veilon::inventory {

namespace {
std::string oneLine(std::string text) {
    // Replaced one for one, so the length stays: "a\r\nb" becomes a and b with two blanks between.
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return text;
}
} // namespace

std::string factLines(winapi::WindowManager& wm, winapi::WindowHandle window) {
    char handle[16];
    // Padded to eight digits, 0x1A2B prints as 0x00001A2B: ten characters and the terminator fit.
    std::snprintf(handle, sizeof handle, "0x%08X", static_cast<unsigned>(window));
    const std::string title = displayCaption(wm, window, GetWText(wm, window));
    std::string out;
    out += "Title: " + oneLine(title) + "\r\n";
    out += "Class: " + oneLine(displayClass(wm, window)) + "\r\n";
    out += std::string("Handle: ") + handle + "\r\n";
    out += "Program: " + oneLine(displayModule(wm, window)) + "\r\n";
    out += "Process id: " + std::to_string(wm.GetWindowProcessId(window)) + "\r\n";
    return out;
}

} // namespace veilon::inventory

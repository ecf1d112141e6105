#pragma once
// A window's facts as text a script can read: one "Name: value" line each.
#include <string>

#include "winapi/window_manager.h"

namespace veilon::inventory {

// Title, class, handle, program and process id, each on a line of its own
// (CR LF between them, as the clipboard carries text). A title's own line
// breaks become blanks, so every fact stays on its line.
std::string factLines(winapi::WindowManager& wm, winapi::WindowHandle window);

} // namespace veilon::inventory

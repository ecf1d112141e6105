#pragma once
// The readout: loads every property box and the four bounds fields from a window.
#include <array>

#include "editor/property_boxes.h"
#include "forms/controls.h"
#include "winapi/window_manager.h"

namespace veilon::editor {

struct PropertyEditorControls {
    std::array<forms::CheckBox*, kMaxBoxCode + 1> boxes{}; // indexed by code
    forms::Edit* x = nullptr;                              // left
    forms::Edit* y = nullptr;                              // top
    forms::Edit* width = nullptr;                          // right - left
    forms::Edit* height = nullptr;                         // bottom - top
};

// Sets boxes 1 to 13 from one read of the extended style (box 8 and box 11 ask
// the window in their turn), boxes 14 to 32 from one read of the style, then the
// fields from the rectangle (zeros when it cannot be read). Every box whose state
// changes raises its click at that moment.
void loadProperties(winapi::WindowManager& wm, winapi::WindowHandle window,
                    const PropertyEditorControls& controls);

} // namespace veilon::editor

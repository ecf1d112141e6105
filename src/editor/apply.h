#pragma once
// A click on a property box applied to the window: the box's one bit of the
// extended style or the style, the layered attributes for "Alpha / ColorKey",
// then stay-on-top, the enabled state and visibility again as their boxes show
// them, and a redraw of the frame.
#include <array>
#include <cstdint>

#include "editor/change_guard.h"
#include "editor/property_boxes.h"
#include "forms/controls.h"
#include "winapi/window_manager.h"

namespace veilon::editor {

inline constexpr const char* kNoAlphaMessage = "This window does not support alphablending!";
inline constexpr const char* kNotSuitableMessage = "This window is not suitable :(";

// Taken from the options and the track bar at the moment of the click.
struct LayeredSettings {
    winapi::ModuleHandle user32 = 0; // SetLayeredWindowAttributes is looked up here again
    std::uint8_t alpha = 0;
    int alphaStyle = 1; // 0 colour key, 1 alpha; the flags passed are alphaStyle + 1
    winapi::Color colorKey = 0;
};

using BoxControls = std::array<forms::CheckBox*, kMaxBoxCode + 1>; // indexed by code

// Applies the click on the box `code` (its state is already the new one) to the
// window. Each guarded step ends alone on an error; showing and repainting are
// not guarded, so their errors leave this function. Answers false, having told
// the user and changed nothing, when the window does not answer in time or
// Windows refuses changes to it. Layered attributes are not set on a window
// that is layered already and draws itself with UpdateLayeredWindow. The
// caller loads the boxes again afterwards in either case.
// A part still under way when its wait ended goes on where it is, and
// `pending` (when given) is set to it, so that the caller can load the boxes
// again once it has ended. `before` is told of the window before the first
// change is made.
bool applyPropertyClick(winapi::WindowManager& wm, winapi::WindowHandle window, int code,
                        const BoxControls& boxes, const LayeredSettings& layered, const Tell& tell,
                        PendingPart* pending = nullptr, const BeforeChange& before = {});

} // namespace veilon::editor

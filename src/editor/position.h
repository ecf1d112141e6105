#pragma once
// "Apply new size": moves and resizes the window to the four bounds fields.
#include "editor/change_guard.h"
#include "editor/readout.h"
#include "winapi/window_manager.h"

namespace veilon::editor {

enum class BoundsChange {
    MoveAndResize, // the button, or Enter in X or Y
    ResizeOnly,    // Enter in W or H
};

// Converts the texts of X, Y, W and H in this order; the first that is not an
// integer raises forms::ConvertError and nothing is applied. X and Y are screen
// coordinates; a child window gets them in its parent's client coordinates.
// A window moved onto a monitor of another scale is moved first and sized
// second, so it keeps the size typed. Answers false, having told the user and
// changed nothing, when the window does not answer in time or Windows refuses
// the change; a change still under way then is handed to `pending`.
// `before` is told of the window before it is moved.
bool applyBounds(winapi::WindowManager& wm, winapi::WindowHandle window,
                 const PropertyEditorControls& fields, BoundsChange change, const Tell& tell,
                 PendingPart* pending = nullptr, const BeforeChange& before = {});

} // namespace veilon::editor

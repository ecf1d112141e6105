#pragma once
// Display scale. Layouts are designed in pixels at 96 dots per inch; a form on a
// monitor of another dpi places its controls at design size times dpi / 96.
#include "winapi/types.h"

namespace veilon::forms {

class Control;

inline constexpr int kDesignDpi = 96;

// Design pixels to pixels at dpi, rounded half away from zero as MulDiv rounds.
int scaleToDpi(int designPixels, int dpi);
// Pixels at dpi back to design pixels, rounded the same way.
int unscaleFromDpi(int pixels, int dpi);

// Where a control lies at dpi, relative to its parent, from its design rectangle.
// The edges are scaled in the coordinates of the nearest container that layout
// places (the form, an aligned control, a tab sheet), so a control that lies
// inside its parent at design size lies inside it at every dpi, controls apart
// stay apart, and a size is off its exact scaled value by less than a pixel.
winapi::Rect placementAtDpi(const Control& control, int dpi);

} // namespace veilon::forms

#include "forms/scaling.h"

#include "forms/controls.h"
#include "forms/form.h"

namespace veilon::forms {

namespace {

int mulDiv(int value, int numerator, int denominator) {
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

// Layout gives these their place, so the design offsets of their children start again at 0.
bool placedByLayout(const Control& c) {
    return !c.parent() || c.align() != Align::None || dynamic_cast<const TabSheet*>(&c) ||
           dynamic_cast<const Form*>(&c);
}

} // namespace

int scaleToDpi(int designPixels, int dpi) {
    return mulDiv(designPixels, dpi, kDesignDpi);
}

int unscaleFromDpi(int pixels, int dpi) {
    return dpi > 0 ? mulDiv(pixels, kDesignDpi, dpi) : pixels;
}

winapi::Rect placementAtDpi(const Control& control, int dpi) {
    winapi::Rect design = control.designBounds();
    // The design offset of the parent's client area within the container layout placed.
    int originX = 0, originY = 0;
    for (const Control* p = control.parent(); p && !placedByLayout(*p); p = p->parent()) {
        originX += p->designBounds().Left;
        originY += p->designBounds().Top;
    }
    int x0 = scaleToDpi(originX, dpi), y0 = scaleToDpi(originY, dpi);
    return {scaleToDpi(originX + design.Left, dpi) - x0, scaleToDpi(originY + design.Top, dpi) - y0,
            scaleToDpi(originX + design.Right, dpi) - x0,
            scaleToDpi(originY + design.Bottom, dpi) - y0};
}

} // namespace veilon::forms

// Drawing of the owner-drawn controls (labels with their shadow, bevels, group frames)
// and the colours of static controls.
#include "forms/win32/win32_impl.h"

#include <algorithm>
#include "forms/scaling.h"

namespace veilon::forms {

using namespace win32;

// Paints the owner-drawn controls and supplies the colours of static ones. Both entry points find
// the control through the peer of the window handle they are given; drawItem then picks the
// drawing by the control's type and paints the button face first, so nothing of an earlier state
// shows through. A transparent label also has the pictures of its sibling images painted beneath
// its text. Fonts and fixed distances are scaled to the control's dpi.
HBRUSH Win32Backend::Impl::controlColors(HDC dc, HWND control) {
    NativePeer* p = peerOf(control);
    Color bg = kButtonFace;
    if (p) {
        if (dynamic_cast<StaticText*>(&p->control())) bg = p->control().color();
        SetTextColor(dc, toColorRef(p->control().font().color));
    }
    SetBkColor(dc, toColorRef(bg));
    return brush(bg);
}

bool Win32Backend::Impl::drawItem(const DRAWITEMSTRUCT& item) {
    const DRAWITEMSTRUCT* draw = &item;
    NativePeer* p = peerOf(draw->hwndItem);
    // Without a peer nothing is painted, and false tells the caller so.
    if (!p) return false;
    HDC dc = draw->hDC;
    RECT r = draw->rcItem;
    Control& c = p->control();
    auto px = [&c](int designPixels) { return scaleToDpi(designPixels, c.dpi()); };
    if (auto* label = dynamic_cast<Label*>(&c)) {
        FillRect(dc, &r, brush(kButtonFace));
        // A transparent label shows what lies under it on its parent's face.
        if (label->transparent) drawPicturesBehind(dc, c);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, fontOf(c));
        UINT format = DT_NOPREFIX | (label->centered ? DT_CENTER : DT_LEFT);
        if (label->middle) {
            // Measured in a copy, since DT_CALCRECT overwrites the rectangle. In a height of 20 a
            // text of 14 moves down by 3; a text taller than the label stays at the top instead of
            // moving above it.
            RECT need = r;
            DrawTextA(dc, c.caption().c_str(), -1, &need, format | DT_CALCRECT);
            r.top += std::max(0L, ((r.bottom - r.top) - (need.bottom - need.top)) / 2);
        }
        if (label->shadow) {
            // The shadow lies one (design) pixel up and to the left.
            RECT s = r;
            // Drawn before the caption, which then covers the shadow where the two overlap.
            OffsetRect(&s, -px(1), -px(1));
            SetTextColor(dc, toColorRef(label->shadowColor));
            DrawTextA(dc, c.caption().c_str(), -1, &s, format);
        }
        SetTextColor(dc, toColorRef(c.font().color));
        DrawTextA(dc, c.caption().c_str(), -1, &r, format);
        SelectObject(dc, old);
    } else if (auto* image = dynamic_cast<Image*>(&c)) {
        FillRect(dc, &r, brush(kButtonFace));
        winapi::Point at = pictureOrigin(*image);
        // The origin is in the parent's coordinates, while the DC starts at the control's own
        // corner.
        drawPicture(dc, *image, at.x - c.left(), at.y - c.top());
    } else if (auto* finder = dynamic_cast<DragPicture*>(&c)) {
        drawDragPicture(dc, *finder, r);
    } else if (dynamic_cast<Bevel*>(&c)) {
        FillRect(dc, &r, brush(kButtonFace));
        DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
    } else if (dynamic_cast<RadioGroup*>(&c)) {
        FillRect(dc, &r, brush(kButtonFace));
        HGDIOBJ old = SelectObject(dc, fontOf(c));
        SIZE text{};
        GetTextExtentPoint32A(dc, c.caption().c_str(), static_cast<int>(c.caption().size()), &text);
        RECT frame = r;
        // The frame starts at half the text height, so its top line runs through the middle of the
        // caption.
        frame.top += text.cy / 2;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!c.caption().empty()) {
            // Clears a gap in the line just drawn: the box reaches from 8 to 12 plus the text
            // width and the text starts at 10, which leaves 2 design pixels free on each side.
            RECT label{r.left + px(8), r.top, r.left + px(12) + text.cx, r.top + text.cy};
            FillRect(dc, &label, brush(kButtonFace));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, toColorRef(c.font().color));
            TextOutA(dc, r.left + px(10), r.top, c.caption().c_str(),
                     static_cast<int>(c.caption().size()));
        }
        SelectObject(dc, old);
    } else {
        FillRect(dc, &r, brush(kButtonFace));
    }
    return true;
}

// Goes through the siblings in the order of the parent's list, so where two images overlap the
// later one ends up on top.
void Win32Backend::Impl::drawPicturesBehind(HDC dc, const Control& control) {
    if (!control.parent()) return;
    for (const Control* sibling : control.parent()->children()) {
        auto* image = dynamic_cast<const Image*>(sibling);
        if (!image || !image->resourceId || !image->visible()) continue;
        winapi::Point at = pictureOrigin(*image);
        // Clipped to the image control, as the picture itself is.
        int saved = SaveDC(dc);
        // For an image at 100 and a control at 120 the clip starts at -20. The call can only
        // narrow the clip, so it is restored after each image; otherwise the next one would be cut
        // to this one's area.
        IntersectClipRect(dc, image->left() - control.left(), image->top() - control.top(),
                          image->left() + image->width() - control.left(),
                          image->top() + image->height() - control.top());
        drawPicture(dc, *image, at.x - control.left(), at.y - control.top());
        RestoreDC(dc, saved);
    }
}

} // namespace veilon::forms

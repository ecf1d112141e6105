#include "forms/drag_picture.h"

namespace veilon::forms {

void DragPicture::userPress(winapi::Point at, ShiftState shift) {
    if (dragging_ || !enabled() || !visible()) return;
    dragging_ = true;
    notify(Change::Capture);
    if (OnDragStart) dispatch([&] { OnDragStart(*this, at, shift); });
}

void DragPicture::userMove(winapi::Point at, ShiftState shift) {
    if (!dragging_) return;
    if (OnDragMove) dispatch([&] { OnDragMove(*this, at, shift); });
}

void DragPicture::userRelease(winapi::Point at, ShiftState shift) {
    if (!dragging_) return;
    end();
    if (OnDrop) dispatch([&] { OnDrop(*this, at, shift); });
}

void DragPicture::userCancel() {
    if (!dragging_) return;
    end();
    if (OnDragCancel) dispatch([&] { OnDragCancel(*this); });
}

void DragPicture::end() {
    dragging_ = false;
    // Letting the capture go tells the back end's window too; the drag has
    // ended by then, so that notice cancels nothing.
    notify(Change::Capture);
}

} // namespace veilon::forms

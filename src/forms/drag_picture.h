#pragma once
// A picture the user presses and drags out of its form to point at something
// on the screen: a finder. While the button is held the pointer belongs to the
// picture (captured) and shows a cross-hair; the back end reports each move and
// the release in screen pixels. Escape, or the pointer taken by another
// program, ends the drag as cancelled.
#include <functional>

#include "forms/control.h"
#include "winapi/types.h"

namespace veilon::forms {

class DragPicture : public Control {
public:
    using Control::Control;
    using PointerEvent = std::function<void(DragPicture& sender, winapi::Point at, ShiftState)>;

    // Icons (resource ids) shown at the control's size: at rest, and while it
    // is dragged (the target lifted out of its place); 0: none.
    int iconId = 0;
    int draggedIconId = 0;
    int shownIconId() const { return dragging_ && draggedIconId ? draggedIconId : iconId; }

    // Whether a drag runs: the pointer is captured and shows the cross-hair.
    bool dragging() const { return dragging_; }

    PointerEvent OnDragStart;
    PointerEvent OnDragMove;
    // The button was released: the drag has ended before this runs.
    PointerEvent OnDrop;
    Notify OnDragCancel;

    // --- user input, as a back end (or a test) reports it; points on the screen
    // The button goes down on the picture: a drag starts (when enabled).
    void userPress(winapi::Point at, ShiftState shift = 0);
    void userMove(winapi::Point at, ShiftState shift = 0);
    void userRelease(winapi::Point at, ShiftState shift = 0);
    // Escape, the capture taken by another window, or the system cancelling
    // modes: the drag ends and OnDragCancel runs. Nothing when none runs.
    void userCancel();

private:
    // Ends the drag: the back end lets the pointer go and shows the resting picture.
    void end();
    bool dragging_ = false;
};

} // namespace veilon::forms

/*
 * Copies a window's state into the editor's controls, boxes first in table order, then the bounds.
 * The extended style is read up front and the style at the first box that needs it, while
 * visibility and the enabled state are asked at their own rows.
 */
#include "editor/readout.h"

#include <string>

namespace veilon::editor {

void loadProperties(winapi::WindowManager& wm, winapi::WindowHandle window,
                    const PropertyEditorControls& controls) {
    auto exStyle = static_cast<std::uint32_t>(wm.GetWindowLongA(window, winapi::GWL_EXSTYLE));
    std::uint32_t style = 0;
    bool styleRead = false;
    for (const PropertyBox& box : kPropertyBoxes) {
        bool checked = false;
        switch (box.source) {
        case BoxSource::ExStyle:
            checked = (exStyle & box.bit) != 0;
            break;
        case BoxSource::Invisible:
            checked = !wm.IsWindowVisible(window);
            break;
        case BoxSource::Disabled:
            checked = !wm.IsWindowEnabled(window);
            break;
        case BoxSource::Style:
            // A separate flag marks the style as read, because zero is a valid style word.
            if (!styleRead) {
                style = static_cast<std::uint32_t>(wm.GetWindowLongA(window, winapi::GWL_STYLE));
                styleRead = true;
            }
            checked = (style & box.bit) != 0;
            break;
        }
        // A null entry is skipped, so not every code needs a control; the four bounds fields must
        // all be set.
        if (forms::CheckBox* c = controls.boxes[static_cast<std::size_t>(box.code)])
            c->setChecked(checked);
    }
    winapi::Rect r;
    if (!wm.GetWindowRect(window, r)) r = {};
    controls.x->setText(std::to_string(r.Left));
    controls.y->setText(std::to_string(r.Top));
    controls.width->setText(std::to_string(r.width()));
    controls.height->setText(std::to_string(r.height()));
}

} // namespace veilon::editor

#include "editor/position.h"

#include "forms/convert.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"

namespace veilon::editor {

bool applyBounds(winapi::WindowManager& wm, winapi::WindowHandle window,
                 const PropertyEditorControls& fields, BoundsChange change, const Tell& tell) {
    using namespace winapi;
    const std::int32_t x = forms::StrToInt(fields.x->text());
    const std::int32_t y = forms::StrToInt(fields.y->text());
    const std::int32_t width = forms::StrToInt(fields.width->text());
    const std::int32_t height = forms::StrToInt(fields.height->text());
    if (!answersOrTell(wm, window, tell)) return false;
    if (change == BoundsChange::ResizeOnly) {
        // X and Y are passed but not used.
        wm.SetWindowPos(window, 0, x, y, width, height,
                        static_cast<std::uint32_t>(SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
        return true;
    }
    Point at = placementPoint(wm, window, rectAt(x, y, width, height));
    wm.SetWindowPos(window, 0, at.x, at.y, width, height,
                    static_cast<std::uint32_t>(SWP_NOZORDER | SWP_NOACTIVATE));
    return true;
}

} // namespace veilon::editor

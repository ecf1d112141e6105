/*
 * Turns the four typed bounds into one change on the selected window. The texts are converted
 * before the window is contacted; then come the reach check, the `before` call and a single
 * ChangeParts part, in that order. The part reports a refusal through a shared flag.
 */
#include "editor/position.h"

#include <memory>

#include "forms/convert.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::editor {

bool applyBounds(winapi::WindowManager& wm, winapi::WindowHandle window,
                 const PropertyEditorControls& fields, BoundsChange change, const Tell& tell,
                 PendingPart* pending, const BeforeChange& before) {
    using namespace winapi;
    const std::int32_t x = forms::StrToInt(fields.x->text());
    const std::int32_t y = forms::StrToInt(fields.y->text());
    const std::int32_t width = forms::StrToInt(fields.width->text());
    const std::int32_t height = forms::StrToInt(fields.height->text());
    if (!answersOrTell(wm, window, tell)) return false;
    if (before) before(window);
    // Held by a shared pointer that the part copies: a part still under way after this function
    // has returned can write its result.
    auto refused = std::make_shared<bool>(false);
    ChangeParts parts(wm, window);
    const bool inTime = parts.run([=](WindowManager& w, ChangeParts::State& state) {
        if (!state.carryOn()) return;
        bool placed;
        if (change == BoundsChange::ResizeOnly) {
            // X and Y are passed but not used.
            placed = w.SetWindowPos(
                window, 0, x, y, width, height,
                static_cast<std::uint32_t>(SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
        } else {
            const Rect target = rectAt(x, y, width, height);
            Point at = placementPoint(w, window, target);
            placed = placeAcrossScales(w, window, 0, at.x, at.y, width, height,
                                       static_cast<std::uint32_t>(SWP_NOZORDER | SWP_NOACTIVATE),
                                       target);
        }
        ++state.made;
        *refused = !placed && accessDenied(w);
    });
    // Tested before the flag is read, since a late part may still be writing it.
    if (!inTime) {
        parts.tellLate(tell);
        if (pending) *pending = parts.pending();
        return false;
    }
    // Set only when access was denied: a placement that fails for another reason is not reported,
    // and the answer is true.
    if (*refused) {
        tell(kRefusedMessage);
        return false;
    }
    return true;
}

} // namespace veilon::editor

/*
 * Turns one notification code into at most one action, remembering only whether the last code
 * other than a mouse move was a version 4 left button release.
 */
#include "forms/tray_notices.h"

namespace veilon::forms {

TrayAction TrayNotices::take(std::uint16_t code, bool version4) {
    // A move between the release and its NIN_SELECT must not clear the flag, or one click would
    // count twice.
    if (code == kMouseMove) return TrayAction::None;
    const bool sameClick = afterButtonUp_;
    afterButtonUp_ = false;
    switch (code) {
    case kLeftButtonUp:
        afterButtonUp_ = version4;
        return TrayAction::Click;
    case kLeftDoubleClick:
        return TrayAction::DoubleClick;
    case kRightButtonUp:
        return version4 ? TrayAction::None : TrayAction::Menu;
    case kContextMenu:
        return version4 ? TrayAction::Menu : TrayAction::None;
    case kSelect:
        return version4 && !sameClick ? TrayAction::Click : TrayAction::None;
    case kKeySelect:
        return version4 ? TrayAction::Click : TrayAction::None;
    default:
        return TrayAction::None;
    }
}

} // namespace veilon::forms

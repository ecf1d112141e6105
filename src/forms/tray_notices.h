#pragma once
// What a notification of the tray icon asks for. A shell that took version 4
// (NOTIFYICON_VERSION_4) reports the keyboard too: Enter or Space on the icon
// (NIN_KEYSELECT, or NIN_SELECT for an icon the mouse selected) acts as the
// left click, and the context menu comes as WM_CONTEXTMENU, at the pointer for
// the right button and at the icon for the menu key. An older shell reports
// the mouse alone, the menu on the right button's release.
#include <cstdint>

namespace veilon::forms {

enum class TrayAction { None, Click, DoubleClick, Menu };

class TrayNotices {
public:
    // The notifications' codes (the low word of the callback's lParam).
    static constexpr std::uint16_t kLeftButtonUp = 0x0202;    // WM_LBUTTONUP
    static constexpr std::uint16_t kLeftDoubleClick = 0x0203; // WM_LBUTTONDBLCLK
    static constexpr std::uint16_t kRightButtonUp = 0x0205;   // WM_RBUTTONUP
    static constexpr std::uint16_t kMouseMove = 0x0200;       // WM_MOUSEMOVE
    static constexpr std::uint16_t kContextMenu = 0x007B;     // WM_CONTEXTMENU
    static constexpr std::uint16_t kSelect = 0x0400;          // NIN_SELECT
    static constexpr std::uint16_t kKeySelect = 0x0401;       // NIN_KEYSELECT

    // version4: whether the shell took version 4 when the icon was added.
    TrayAction take(std::uint16_t code, bool version4);

private:
    // A left button's release is followed by NIN_SELECT for the same click.
    bool afterButtonUp_ = false;
};

} // namespace veilon::forms

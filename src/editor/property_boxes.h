#pragma once
// The property boxes: one row per box, read by the main window's layout, by the
// readout and by the change logic. A box mirrors one bit of the extended style,
// one bit of the style, or whether the window is invisible or disabled.
#include <array>
#include <cstdint>
#include <optional>

#include "winapi/constants.h"

namespace veilon::editor {

enum class BoxSource {
    ExStyle,   // checked when the extended style has the bit
    Style,     // checked when the style has the bit
    Invisible, // checked when IsWindowVisible answers false
    Disabled,  // checked when IsWindowEnabled answers false
};

enum class BoxTab { Extended, General, ReadOnly };

struct PropertyBox {
    int code; // the number in the control's name
    const char* control;
    const char* caption;
    BoxTab tab;
    BoxSource source;
    std::uint32_t bit;
};

namespace detail {
constexpr std::uint32_t u(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}
} // namespace detail

// In ascending code order, which is the order of the readout.
// One row per control, kept unwrapped.
// clang-format off
inline constexpr std::array<PropertyBox, 29> kPropertyBoxes{{
    {1, "CheckBox1", "Alpha / ColorKey", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_LAYERED)},
    {2, "CheckBox2", "Stay on the top", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_TOPMOST)},
    {3, "CheckBox3", "Tool window", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_TOOLWINDOW)},
    {4, "CheckBox4", "Stay on the bottom", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_NOACTIVATE)},
    {5, "CheckBox5", "Application window", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_APPWINDOW)},
    {6, "CheckBox6", "Inversed", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_LAYOUTRTL)},
    {7, "CheckBox7", "Transparent", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_TRANSPARENT)},
    {8, "CheckBox8", "Invisible", BoxTab::Extended, BoxSource::Invisible, 0},
    {9, "CheckBox9", "Right align", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_RIGHT)},
    {10, "CheckBox10", "Left scroll bar", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_LEFTSCROLLBAR)},
    {11, "CheckBox11", "Disabled", BoxTab::Extended, BoxSource::Disabled, 0},
    {12, "CheckBox12", "Static Edge", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_STATICEDGE)},
    {13, "CheckBox13", "Client edge", BoxTab::Extended, BoxSource::ExStyle, detail::u(winapi::WS_EX_CLIENTEDGE)},
    {14, "CheckBox14", "Child", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_CHILD)},
    {15, "CheckBox15", "Popup", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_POPUP)},
    {16, "CheckBox16", "Minimize", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_MINIMIZE)},
    {17, "CheckBox17", "Visible", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_VISIBLE)},
    {18, "CheckBox18", "Disabled", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_DISABLED)},
    {19, "CheckBox19", "CLIPSIBLINGS", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_CLIPSIBLINGS)},
    {20, "CheckBox20", "CLIPCHILDREN", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_CLIPCHILDREN)},
    {21, "CheckBox21", "Maximize", BoxTab::ReadOnly, BoxSource::Style, detail::u(winapi::WS_MAXIMIZE)},
    {23, "CheckBox23", "With Border", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_BORDER)},
    {24, "CheckBox24", "Dialog frame", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_DLGFRAME)},
    {25, "CheckBox25", "Vertical scroll bar", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_VSCROLL)},
    {26, "CheckBox26", "Horizontal scroll bar", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_HSCROLL)},
    {27, "CheckBox27", "With Menu", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_SYSMENU)},
    {28, "CheckBox28", "Sizable", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_THICKFRAME)},
    {31, "CheckBox31", "With minimize box", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_MINIMIZEBOX)},
    {32, "CheckBox32", "With maximize box", BoxTab::General, BoxSource::Style, detail::u(winapi::WS_MAXIMIZEBOX)},
}};
// clang-format on

// Highest code; arrays indexed by code have kMaxBoxCode + 1 entries.
inline constexpr int kMaxBoxCode = 32;

// The row of a code, or nothing for 22, 29, 30 and anything out of range.
constexpr const PropertyBox* findBox(int code) {
    for (const PropertyBox& box : kPropertyBoxes)
        if (box.code == code) return &box;
    return nullptr;
}

// Codes whose box the user can never change: they only show.
constexpr bool isReadOnlyBox(int code) {
    const PropertyBox* box = findBox(code);
    return box && box->tab == BoxTab::ReadOnly;
}

// The three boxes that need the layered-window function.
inline constexpr std::array<int, 3> kLayeredBoxCodes{1, 6, 4};

// The box's code from a control name such as "CheckBox10"; nothing for any other name.
std::optional<int> boxCodeFromName(const char* controlName);

} // namespace veilon::editor

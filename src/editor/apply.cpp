#include "editor/apply.h"

#include <exception>

#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::editor {

namespace {
using namespace winapi;

// A guarded step: an error inside it ends that step only. Answers whether it ran through.
template <typename Step> bool guarded(Step&& step) {
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool isChecked(const BoxControls& boxes, int code) {
    const forms::CheckBox* box = boxes[static_cast<std::size_t>(code)];
    return box && box->checked();
}

std::uint32_t withBit(std::uint32_t value, std::uint32_t bit, bool set) {
    return set ? value | bit : value & ~bit;
}

constexpr std::uint32_t kFade = static_cast<std::uint32_t>(AW_BLEND | AW_HIDE);
constexpr std::uint32_t kFrameChanged =
    static_cast<std::uint32_t>(SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
constexpr int kAlphaBoxCode = 1;
constexpr int kTopmostBoxCode = 2;
constexpr int kInvisibleBoxCode = 8;
constexpr int kDisabledBoxCode = 11;
} // namespace

bool applyPropertyClick(WindowManager& wm, WindowHandle window, int code, const BoxControls& boxes,
                        const LayeredSettings& layered, const Tell& tell) {
    // The states applied again at the end are the clicked window's, taken now:
    // while a message box is open a rescan may load the boxes from another window.
    const bool topmost = isChecked(boxes, kTopmostBoxCode);
    const bool disabled = isChecked(boxes, kDisabledBoxCode);
    const bool invisible = isChecked(boxes, kInvisibleBoxCode);
    if (!answersOrTell(wm, window, tell)) return false;

    const PropertyBox* box = findBox(code);
    const bool nowChecked = isChecked(boxes, code);
    auto newExStyle = static_cast<std::uint32_t>(wm.GetWindowLongA(window, GWL_EXSTYLE));
    const bool setsAlpha = code == kAlphaBoxCode && isChecked(boxes, kAlphaBoxCode);
    // Asked before the click changes the window: a window layered already and
    // drawn with UpdateLayeredWindow would stop drawing itself.
    const bool drawsItself = setsAlpha && drawsWithUpdateLayeredWindow(wm, window, newExStyle);
    if (box && box->source == BoxSource::ExStyle)
        newExStyle = withBit(newExStyle, box->bit, nowChecked);
    auto newStyle = static_cast<std::uint32_t>(wm.GetWindowLongA(window, GWL_STYLE));
    if (box && box->source == BoxSource::Style) newStyle = withBit(newStyle, box->bit, nowChecked);

    guarded([&] { wm.AnimateWindow(window, 200, kFade); });
    // Compared with the values after the fade: a window it hid gets WS_VISIBLE back here.
    // A write Windows refuses ends the click: nothing else would be taken either.
    bool refused = false;
    guarded([&] {
        if (static_cast<std::uint32_t>(wm.GetWindowLongA(window, GWL_EXSTYLE)) != newExStyle)
            refused =
                styleWriteRefused(wm, window, GWL_EXSTYLE, static_cast<std::int32_t>(newExStyle));
    });
    guarded([&] {
        if (!refused &&
            static_cast<std::uint32_t>(wm.GetWindowLongA(window, GWL_STYLE)) != newStyle)
            refused = styleWriteRefused(wm, window, GWL_STYLE, static_cast<std::int32_t>(newStyle));
    });
    if (refused) {
        tell(kRefusedMessage);
        return false;
    }

    if (drawsItself) {
        tell(kNoAlphaMessage);
    } else if (setsAlpha) {
        bool failed = false;
        guarded([&] {
            ProcAddress proc = wm.GetProcAddress(layered.user32, "SetLayeredWindowAttributes");
            if (proc == 0) return;
            wm.SetLastError(0);
            failed = !wm.CallSetLayeredWindowAttributes(
                proc, window, layered.colorKey, layered.alpha,
                static_cast<std::uint32_t>(layered.alphaStyle + 1));
            refused =
                failed && wm.GetLastError() == static_cast<std::uint32_t>(ERROR_ACCESS_DENIED);
        });
        if (refused) {
            tell(kRefusedMessage);
            return false;
        }
        if (failed) tell(kNoAlphaMessage);
    }

    Rect rect;
    bool placed = guarded([&] {
        wm.GetWindowRect(window, rect);
        // A child window keeps its place: SetWindowPos takes its parent's client coordinates.
        Point at = placementPoint(wm, window, rect);
        // The window's own rectangle: it stays on its monitor, so no scale is crossed.
        refused = !wm.SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, at.x, at.y,
                                   rect.width(), rect.height(), 0) &&
                  wm.GetLastError() == static_cast<std::uint32_t>(ERROR_ACCESS_DENIED);
        if (!refused) wm.EnableWindow(window, !disabled);
    });
    if (refused) {
        tell(kRefusedMessage);
        return false;
    }
    if (!placed) tell(kNotSuitableMessage);

    wm.ShowWindow(window, invisible ? SW_HIDE : SW_SHOW);
    wm.ShowWindow(window, SW_HIDE);
    if (!invisible) wm.ShowWindow(window, SW_SHOW);
    wm.PostMessageA(window, static_cast<std::uint32_t>(WM_PAINT), 0, 0);

    guarded([&] {
        wm.SetWindowPos(window, 0, rect.Left, rect.Top, rect.width(), rect.height(), kFrameChanged);
    });
    return true;
}

} // namespace veilon::editor

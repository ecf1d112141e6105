#include "editor/apply.h"

#include <exception>
#include <memory>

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
                        const LayeredSettings& layered, const Tell& tell, PendingPart* pending,
                        const BeforeChange& before) {
    // The states applied again at the end are the clicked window's, taken now:
    // while a message box is open a rescan may load the boxes from another window.
    const bool topmost = isChecked(boxes, kTopmostBoxCode);
    const bool disabled = isChecked(boxes, kDisabledBoxCode);
    const bool invisible = isChecked(boxes, kInvisibleBoxCode);
    if (pending) pending->reset();
    if (!answersOrTell(wm, window, tell)) return false;
    if (before) before(window);

    const PropertyBox* box = findBox(code);
    const bool nowChecked = isChecked(boxes, code);
    const bool setsAlpha = code == kAlphaBoxCode && isChecked(boxes, kAlphaBoxCode);

    // What the parts find out, read here once each part has ended.
    struct Outcome {
        bool refused = false;
        bool alphaFailed = false;
        bool drawsItself = false;
        bool placed = false;
        Rect rect;
    };
    auto out = std::make_shared<Outcome>();
    ChangeParts parts(wm, window);
    // A part that did not end in time: the user is told, and the caller reads
    // the boxes again once a part still under way has ended.
    auto late = [&] {
        parts.tellLate(tell);
        if (pending) *pending = parts.pending();
        return false;
    };

    // The fade, the styles and the layered attributes. The style words are
    // read here, where they are written: whatever ran before on the same
    // worker (a rule, an earlier click) is kept but for the clicked bit.
    const bool styled = parts.run([=](WindowManager& w, ChangeParts::State& state) {
        auto newExStyle = static_cast<std::uint32_t>(w.GetWindowLongA(window, GWL_EXSTYLE));
        auto newStyle = static_cast<std::uint32_t>(w.GetWindowLongA(window, GWL_STYLE));
        // Asked before the click changes the window: a window layered already and
        // drawn with UpdateLayeredWindow would stop drawing itself.
        out->drawsItself = setsAlpha && drawsWithUpdateLayeredWindow(w, window, newExStyle);
        if (box && box->source == BoxSource::ExStyle)
            newExStyle = withBit(newExStyle, box->bit, nowChecked);
        if (box && box->source == BoxSource::Style)
            newStyle = withBit(newStyle, box->bit, nowChecked);
        if (!state.carryOn()) return;
        guarded([&] { w.AnimateWindow(window, 200, kFade); });
        // Compared with the values after the fade: a window it hid gets WS_VISIBLE back here.
        // A write Windows refuses ends the click: nothing else would be taken either.
        guarded([&] {
            if (state.carryOn() &&
                static_cast<std::uint32_t>(w.GetWindowLongA(window, GWL_EXSTYLE)) != newExStyle) {
                out->refused = styleWriteRefused(w, window, GWL_EXSTYLE,
                                                 static_cast<std::int32_t>(newExStyle));
                ++state.made;
            }
        });
        guarded([&] {
            if (state.carryOn() && !out->refused &&
                static_cast<std::uint32_t>(w.GetWindowLongA(window, GWL_STYLE)) != newStyle) {
                out->refused =
                    styleWriteRefused(w, window, GWL_STYLE, static_cast<std::int32_t>(newStyle));
                ++state.made;
            }
        });
        if (out->refused || out->drawsItself || !setsAlpha || !state.carryOn()) return;
        guarded([&] {
            ProcAddress proc = w.GetProcAddress(layered.user32, "SetLayeredWindowAttributes");
            if (proc == 0) return;
            w.SetLastError(0);
            out->alphaFailed = !w.CallSetLayeredWindowAttributes(
                proc, window, layered.colorKey, layered.alpha,
                static_cast<std::uint32_t>(layered.alphaStyle + 1));
            out->refused = out->alphaFailed && accessDenied(w);
            ++state.made;
        });
    });
    if (!styled) return late();
    if (out->refused) {
        tell(kRefusedMessage);
        return false;
    }
    if (out->drawsItself || out->alphaFailed) tell(kNoAlphaMessage);

    // Stay-on-top and the enabled state, at the window's own rectangle.
    const bool placedInTime = parts.run([=](WindowManager& w, ChangeParts::State& state) {
        out->placed = guarded([&] {
            w.GetWindowRect(window, out->rect);
            const Rect& rect = out->rect;
            // A child window keeps its place: SetWindowPos takes its parent's client coordinates.
            Point at = placementPoint(w, window, rect);
            if (!state.carryOn()) return;
            // The window's own rectangle: it stays on its monitor, so no scale is crossed.
            out->refused = !w.SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, at.x,
                                           at.y, rect.width(), rect.height(), 0) &&
                           accessDenied(w);
            ++state.made;
            if (!out->refused && state.carryOn()) {
                w.EnableWindow(window, !disabled);
                ++state.made;
            }
        });
    });
    if (!placedInTime) return late();
    if (out->refused) {
        tell(kRefusedMessage);
        return false;
    }
    if (!out->placed) tell(kNotSuitableMessage);

    // Visibility, the repaint and the frame.
    const bool shownInTime = parts.run([=](WindowManager& w, ChangeParts::State& state) {
        if (!state.carryOn()) return;
        // Hidden and shown again as one: a window stopped between the two
        // would be left hidden.
        w.ShowWindow(window, invisible ? SW_HIDE : SW_SHOW);
        w.ShowWindow(window, SW_HIDE);
        if (!invisible) w.ShowWindow(window, SW_SHOW);
        ++state.made;
        if (!state.carryOn()) return;
        w.PostMessageA(window, static_cast<std::uint32_t>(WM_PAINT), 0, 0);
        const Rect& rect = out->rect;
        guarded([&] {
            if (state.carryOn())
                w.SetWindowPos(window, 0, rect.Left, rect.Top, rect.width(), rect.height(),
                               kFrameChanged);
        });
    });
    if (!shownInTime) return late();
    return true;
}

} // namespace veilon::editor

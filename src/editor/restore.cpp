/*
 * Keeps, per window handle, the state a window had when it was first kept, and writes that state
 * back on request. keep records an entry together with the window's identity, and putBack compares
 * that identity again before it touches the window. putBack then works in three parts, run in
 * order through ChangeParts: style words and layered attributes, then place and enabled state,
 * then visibility. A part that is late or refused ends the call with the entry still kept, so
 * putBack can be called again. Adding or dropping entries raises revision_.
 */
#include "editor/restore.h"

#include <memory>

#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::editor {

namespace {
using namespace winapi;

// Style bits taken from the window as it stands when the style word is put back, not from the kept
// word.
constexpr std::uint32_t kShownBits = static_cast<std::uint32_t>(WS_VISIBLE | WS_DISABLED);
constexpr int kClassBuffer = 128;
constexpr int kShowWithoutActivating = 8; // SW_SHOWNA

// Swallows a step's exception, so the steps after it in the same part still get their turn.
template <typename Step> void guarded(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}
} // namespace

WindowIdentity RestoreKeeper::identityOf(WindowHandle window) {
    WindowIdentity id;
    id.thread = wm_.GetWindowThreadId(window);
    id.process = wm_.GetWindowProcessId(window);
    char name[kClassBuffer] = {};
    int length = wm_.GetClassNameA(window, name, kClassBuffer);
    // A failed read gives a length of 0 or less and so an empty class name, which still takes part
    // in the comparison.
    id.className.assign(name, static_cast<std::size_t>(length > 0 ? length : 0));
    return id;
}

// Reads only: none of them waits on the window's program.
KeptState RestoreKeeper::stateNow(WindowHandle window) {
    KeptState s;
    s.exStyle = static_cast<std::uint32_t>(wm_.GetWindowLongA(window, GWL_EXSTYLE));
    s.style = static_cast<std::uint32_t>(wm_.GetWindowLongA(window, GWL_STYLE));
    wm_.GetWindowRect(window, s.rect);
    s.visible = wm_.IsWindowVisible(window);
    s.enabled = wm_.IsWindowEnabled(window);
    s.topmost = (s.exStyle & static_cast<std::uint32_t>(WS_EX_TOPMOST)) != 0;
    // Without the layered bit these fields keep their defaults, so two readings of such a window
    // compare equal.
    if (s.exStyle & static_cast<std::uint32_t>(WS_EX_LAYERED))
        s.layeredSet = wm_.GetLayeredWindowAttributes(window, s.key, s.alpha, s.layeredFlags);
    return s;
}

bool RestoreKeeper::keep(WindowHandle window) {
    // The change goes on whatever happens here.
    try {
        if (window == 0 || !wm_.IsWindow(window)) return false;
        WindowIdentity identity = identityOf(window);
        auto at = kept_.find(window);
        if (at != kept_.end() && at->second.identity == identity) return false;
        // The right side is evaluated before kept_[window], so a read that throws leaves no
        // half-filled entry behind.
        kept_[window] = Kept{std::move(identity), stateNow(window)};
        ++revision_;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void RestoreKeeper::forgetIfUnchanged(WindowHandle window) {
    auto at = kept_.find(window);
    if (at == kept_.end()) return;
    try {
        // The whole state is compared, rectangle included: a window that has moved by one pixel
        // since keep stays kept. A read that throws also leaves the entry.
        if (stateNow(window) == at->second.state) forget(window);
    } catch (const std::exception&) {
    }
}

// The pointer leads into the map and is valid only until that entry is erased; null when the
// window is not kept.
const KeptState* RestoreKeeper::stateOf(WindowHandle window) const {
    auto at = kept_.find(window);
    return at == kept_.end() ? nullptr : &at->second.state;
}

// Returns a copy, in no particular order, so a caller can put back or forget windows while walking
// it.
std::vector<WindowHandle> RestoreKeeper::windows() const {
    std::vector<WindowHandle> out;
    out.reserve(kept_.size());
    for (const auto& [window, kept] : kept_)
        out.push_back(window);
    return out;
}

void RestoreKeeper::letGoOfGone() {
    const std::size_t before = kept_.size();
    // A handle reused by the same thread passes this test; the full identity check in keep and
    // putBack tells it apart.
    std::erase_if(kept_, [this](const auto& entry) {
        return !wm_.IsWindow(entry.first) ||
               wm_.GetWindowThreadId(entry.first) != entry.second.identity.thread;
    });
    if (kept_.size() != before) ++revision_;
}

void RestoreKeeper::forget(WindowHandle window) {
    if (kept_.erase(window)) ++revision_;
}

PutBackResult RestoreKeeper::putBack(WindowHandle window, ProcAddress setLayered, const Tell& tell,
                                     PendingPart* pending) {
    if (pending) pending->reset();
    auto at = kept_.find(window);
    if (at == kept_.end()) {
        tell(kNotChangedMessage);
        return PutBackResult::NotKept;
    }
    // A handle that names another window now: that window is not touched.
    if (!wm_.IsWindow(window) || identityOf(window) != at->second.identity) {
        forget(window);
        tell(kGoneMessage);
        return PutBackResult::Gone;
    }
    if (!answersOrTell(wm_, window, tell)) return PutBackResult::NotChanged;
    // A copy, because the parts capture it by value and must not depend on the map entry staying
    // in place.
    const KeptState was = at->second.state;

    // Shared rather than local: a part can outlast its wait, and then still writes here after
    // putBack has returned.
    auto refused = std::make_shared<bool>(false);
    // Whether it was on top when put back began: the style word written back
    // says nothing of where the window stands.
    auto topmostAtStart = std::make_shared<bool>(false);
    ChangeParts parts(wm_, window);
    auto late = [&] {
        parts.tellLate(tell);
        if (pending) *pending = parts.pending();
        return PutBackResult::NotChanged;
    };
    // Answers whether a write was attempted, not whether it was denied; denial goes into refused.
    // A word that already matches is left alone and not counted as made.
    auto deniedNow = [refused, window](WindowManager& w, int index, std::uint32_t value) {
        if (static_cast<std::uint32_t>(w.GetWindowLongA(window, index)) == value) return false;
        *refused = styleWriteRefused(w, window, index, static_cast<std::int32_t>(value));
        return true;
    };

    // The style words, each read where it is written; visibility and the
    // enabled state go back by their own calls below, not as bits.
    const bool styled = parts.run([=](WindowManager& w, ChangeParts::State& state) {
        *topmostAtStart = (static_cast<std::uint32_t>(w.GetWindowLongA(window, GWL_EXSTYLE)) &
                           static_cast<std::uint32_t>(WS_EX_TOPMOST)) != 0;
        guarded([&] {
            if (state.carryOn() && deniedNow(w, GWL_EXSTYLE, was.exStyle)) ++state.made;
        });
        if (*refused || !state.carryOn()) return;
        guarded([&] {
            auto now = static_cast<std::uint32_t>(w.GetWindowLongA(window, GWL_STYLE));
            // With a kept style of 0x10CF0000 (visible) and a current one of 0x08C80000 (hidden,
            // disabled), 0x08CF0000 is written: the frame bits come back, while visible and
            // disabled stay as they are now.
            if (deniedNow(w, GWL_STYLE, (was.style & ~kShownBits) | (now & kShownBits)))
                ++state.made;
        });
        // Comes after the extended style, since Windows accepts layered attributes only on a
        // window that has the layered bit.
        if (*refused || !state.carryOn() || !was.layeredSet || setLayered == 0) return;
        guarded([&] {
            Color key = 0;
            std::uint8_t alpha = 0;
            std::uint32_t flags = 0;
            if (w.GetLayeredWindowAttributes(window, key, alpha, flags) && key == was.key &&
                alpha == was.alpha && flags == was.layeredFlags)
                return;
            // Clears any older error, so that accessDenied judges this call alone.
            w.SetLastError(0);
            *refused = !w.CallSetLayeredWindowAttributes(setLayered, window, was.key, was.alpha,
                                                         was.layeredFlags) &&
                       accessDenied(w);
            ++state.made;
        });
    });
    if (!styled) return late();
    if (*refused) {
        tell(kRefusedMessage);
        return PutBackResult::NotChanged;
    }

    // Place, size, stay-on-top and the frame the style words draw; then the
    // enabled state.
    const bool placed = parts.run([=](WindowManager& w, ChangeParts::State& state) {
        if (!state.carryOn()) return;
        guarded([&] {
            // Windows caches the frame, so changed style words take effect on it only with
            // SWP_FRAMECHANGED.
            auto flags = static_cast<std::uint32_t>(SWP_NOACTIVATE | SWP_FRAMECHANGED);
            WindowHandle after = was.topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
            // Left where it is among its peers when stay-on-top has not changed.
            if (*topmostAtStart == was.topmost) flags |= static_cast<std::uint32_t>(SWP_NOZORDER);
            Point at = placementPoint(w, window, was.rect);
            *refused = !placeAcrossScales(w, window, after, at.x, at.y, was.rect.width(),
                                          was.rect.height(), flags, was.rect) &&
                       accessDenied(w);
            ++state.made;
        });
        if (*refused || !state.carryOn()) return;
        if (w.IsWindowEnabled(window) != was.enabled) {
            w.EnableWindow(window, was.enabled);
            ++state.made;
        }
    });
    if (!placed) return late();
    if (*refused) {
        tell(kRefusedMessage);
        return PutBackResult::NotChanged;
    }

    // Visibility goes last, so a window that has to be shown again appears with its style and
    // place already written.
    const bool shown = parts.run([=](WindowManager& w, ChangeParts::State& state) {
        if (!state.carryOn() || w.IsWindowVisible(window) == was.visible) return;
        // Shown without taking the activation from the user's window.
        w.ShowWindow(window, was.visible ? kShowWithoutActivating : SW_HIDE);
        ++state.made;
    });
    if (!shown) return late();
    forget(window);
    return PutBackResult::PutBack;
}

} // namespace veilon::editor

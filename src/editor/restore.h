#pragma once
// "Put back as it was": for every window Veilon changes, the state it had
// before Veilon's first change, and the way back to it through the same
// guarded path as every change.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/change_guard.h"
#include "winapi/window_manager.h"

namespace veilon::editor {

inline constexpr const char* kGoneMessage = "This window no longer exists; nothing was changed.";
inline constexpr const char* kNotChangedMessage = "Veilon has not changed this window.";
inline constexpr const char* kNoneChangedMessage = "Veilon has not changed any window.";

// What a window was before Veilon changed it.
struct KeptState {
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    winapi::Rect rect;
    bool visible = false;
    bool enabled = false;
    bool topmost = false;
    // The layered attributes, where the window had them to read.
    bool layeredSet = false;
    winapi::Color key = 0;
    std::uint8_t alpha = 0;
    std::uint32_t layeredFlags = 0;
    bool operator==(const KeptState&) const = default;
};

// A handle names the same window as long as its thread, its process and its
// class stay the same; a handle given again to a new window is not that window.
struct WindowIdentity {
    std::uint32_t thread = 0;
    std::uint32_t process = 0;
    std::string className;
    bool operator==(const WindowIdentity&) const = default;
};

enum class PutBackResult {
    PutBack,    // the window is as it was
    NotKept,    // Veilon has not changed it (or let go of it already)
    Gone,       // the window is gone, or its handle names another window now
    NotChanged, // it did not answer, Windows refused, or it is still changing: told
};

class RestoreKeeper {
public:
    explicit RestoreKeeper(winapi::WindowManager& wm) : wm_(wm) {}

    // Called before every change Veilon makes to the window: the state is
    // kept only the first time, so later changes do not overwrite it.
    // A handle that names another window than the one kept starts afresh.
    // Answers whether it kept the window now. A read that fails keeps nothing.
    bool keep(winapi::WindowHandle window);
    // A change that ended without changing anything (Windows refused it, the
    // window did not answer) leaves no mark: what was kept for it just now,
    // the same as the window is, is let go.
    void forgetIfUnchanged(winapi::WindowHandle window);
    bool isKept(winapi::WindowHandle window) const { return kept_.count(window) != 0; }
    const KeptState* stateOf(winapi::WindowHandle window) const;
    std::vector<winapi::WindowHandle> windows() const;
    std::size_t size() const { return kept_.size(); }
    // Changes whenever a window is kept or let go: the tree's marks follow it.
    std::uint64_t revision() const { return revision_; }

    // Lets go of what is kept for windows that are gone, or whose handle a
    // new window of another thread has taken. Cheap: asks no class name.
    void letGoOfGone();
    // The system announced the window gone, or a new window with its handle.
    void forget(winapi::WindowHandle window);

    // Puts the window back as it was, through the same guarded steps as a
    // click: a window that does not answer or that Windows does not let
    // Veilon change is told as a click tells it, and a part still under way
    // when its wait ended is handed to `pending`. A window put back is let
    // go. `setLayered`: the layered-window function, 0 when there is none.
    PutBackResult putBack(winapi::WindowHandle window, winapi::ProcAddress setLayered,
                          const Tell& tell, PendingPart* pending = nullptr);

private:
    struct Kept {
        WindowIdentity identity;
        KeptState state;
    };
    WindowIdentity identityOf(winapi::WindowHandle window);
    KeptState stateNow(winapi::WindowHandle window);
    winapi::WindowManager& wm_;
    std::unordered_map<winapi::WindowHandle, Kept> kept_;
    std::uint64_t revision_ = 0;
};

} // namespace veilon::editor

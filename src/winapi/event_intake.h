#pragma once
// The announcements as they come in, before anyone takes them. Events of
// objects that are not windows (carets, list items, accessibility objects of
// browsers) are dropped first; a kind already waiting for the same window is
// not kept twice; past a bound only one Lost event is kept. The list stays
// small however long nobody takes it and however hard a program floods it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "winapi/window_manager.h"

namespace veilon::winapi {

// What a WinEvent (event id, idObject, idChild) tells of a window: the kind,
// or none for an event not watched and for an object that is not a window
// itself (a caret, a client area, a list item), which comes with the same
// event ids, by the thousand, and would read as a window made or shown.
std::optional<WindowEventKind> windowEventKind(std::uint32_t event, std::int32_t objectId,
                                               std::int32_t childId);

class EventIntake {
public:
    static constexpr std::size_t kCap = 4096;
    // The WinEvent's idObject and idChild that name a window itself
    // (OBJID_WINDOW, CHILDID_SELF).
    static constexpr std::int32_t kWindowObject = OBJID_WINDOW;
    static constexpr std::int32_t kSelf = CHILDID_SELF;

    // Keeps the event unless it says nothing new; true when kept.
    bool note(WindowHandle window, WindowEventKind kind, std::int32_t objectId = kWindowObject,
              std::int32_t childId = kSelf);
    std::vector<WindowEvent> take();
    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }

private:
    static std::uint64_t key(WindowHandle window, WindowEventKind kind) {
        return (std::uint64_t{window} << 8) | static_cast<std::uint8_t>(kind);
    }
    std::vector<WindowEvent> events_;
    // The repeatable kinds (shown, renamed, reparented) waiting, by window.
    std::unordered_set<std::uint64_t> waiting_;
    bool lost_ = false;
};

} // namespace veilon::winapi

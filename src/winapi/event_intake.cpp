/*
 * Maps raw WinEvent ids to window event kinds and queues the events in a bounded list. Producers
 * add through note(), and take() hands over the list and resets the duplicate and overflow state
 * with it.
 */
#include "winapi/event_intake.h"

namespace veilon::winapi {

std::optional<WindowEventKind> windowEventKind(std::uint32_t event, std::int32_t objectId,
                                               std::int32_t childId) {
    if (objectId != OBJID_WINDOW || childId != CHILDID_SELF) return std::nullopt;
    switch (static_cast<std::int32_t>(event)) {
    case EVENT_OBJECT_CREATE:
        return WindowEventKind::Created;
    case EVENT_OBJECT_DESTROY:
        return WindowEventKind::Destroyed;
    case EVENT_OBJECT_SHOW:
        return WindowEventKind::Shown;
    case EVENT_OBJECT_NAMECHANGE:
        return WindowEventKind::Renamed;
    case EVENT_OBJECT_PARENTCHANGE:
        return WindowEventKind::Reparented;
    default:
        return std::nullopt;
    }
}

bool EventIntake::note(WindowHandle window, WindowEventKind kind, std::int32_t objectId,
                       std::int32_t childId) {
    if (objectId != kWindowObject || childId != kSelf || window == 0) return false;
    if (lost_) return false;
    // Creations and destructions keep their order: a handle may come back
    // for a new window. The other kinds only say "look at it again".
    const bool repeatable = kind == WindowEventKind::Shown || kind == WindowEventKind::Renamed ||
                            kind == WindowEventKind::Reparented;
    // insert() reports false for a key already waiting, so a second rename before take() is
    // dropped.
    if (repeatable && !waiting_.insert(key(window, kind)).second) return false;
    // The last slot is reserved for the marker: at 4095 entries the next event is replaced by
    // Lost, which fills the list to 4096.
    if (events_.size() + 1 >= kCap) {
        events_.push_back({0, WindowEventKind::Lost});
        lost_ = true;
        return true;
    }
    events_.push_back({window, kind});
    return true;
}

std::vector<WindowEvent> EventIntake::take() {
    std::vector<WindowEvent> out;
    out.swap(events_);
    waiting_.clear();
    // Reopens the intake; until then note() refuses everything after a Lost.
    lost_ = false;
    return out;
}

} // namespace veilon::winapi

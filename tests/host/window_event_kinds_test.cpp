// Which system events tell of a window: the five kinds watched, and only for
// the window itself. Carets, client areas and list items come with the same
// event ids and would read as windows made, shown or renamed.
#include <gtest/gtest.h>

#include <optional>

#include "winapi/constants.h"
#include "winapi/event_intake.h"

namespace veilon::winapi {
namespace {

TEST(WindowEventKinds, OnlyTheWindowItselfAndOnlyTheWatchedEventsCount) {
    using Kind = WindowEventKind;
    struct Case {
        const char* what;
        std::int32_t event, object, child;
        std::optional<Kind> kind;
    };
    const Case cases[] = {
        {"a window made", EVENT_OBJECT_CREATE, OBJID_WINDOW, CHILDID_SELF, Kind::Created},
        {"a window gone", EVENT_OBJECT_DESTROY, OBJID_WINDOW, CHILDID_SELF, Kind::Destroyed},
        {"a window shown", EVENT_OBJECT_SHOW, OBJID_WINDOW, CHILDID_SELF, Kind::Shown},
        {"a window renamed", EVENT_OBJECT_NAMECHANGE, OBJID_WINDOW, CHILDID_SELF, Kind::Renamed},
        {"a window given another parent", EVENT_OBJECT_PARENTCHANGE, OBJID_WINDOW, CHILDID_SELF,
         Kind::Reparented},
        {"a window hidden", EVENT_OBJECT_HIDE, OBJID_WINDOW, CHILDID_SELF, std::nullopt},
        {"a caret made", EVENT_OBJECT_CREATE, OBJID_CARET, CHILDID_SELF, std::nullopt},
        {"a caret shown", EVENT_OBJECT_SHOW, OBJID_CARET, CHILDID_SELF, std::nullopt},
        {"a caret gone", EVENT_OBJECT_DESTROY, OBJID_CARET, CHILDID_SELF, std::nullopt},
        {"a client area renamed", EVENT_OBJECT_NAMECHANGE, OBJID_CLIENT, CHILDID_SELF,
         std::nullopt},
        {"a list item added", EVENT_OBJECT_CREATE, OBJID_CLIENT, 12, std::nullopt},
        {"a child object of the window", EVENT_OBJECT_CREATE, OBJID_WINDOW, 3, std::nullopt},
        {"an item moved", EVENT_OBJECT_PARENTCHANGE, OBJID_CLIENT, 7, std::nullopt},
        {"a browser's object", EVENT_OBJECT_SHOW, 0x1234, CHILDID_SELF, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowEventKind(static_cast<std::uint32_t>(c.event), c.object, c.child), c.kind)
            << c.what;
}

} // namespace
} // namespace veilon::winapi

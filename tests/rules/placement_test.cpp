// Where a rule with "Stay on the top" puts its window: the saved bounds kept
// where they meet a monitor, brought onto the nearest monitor where they meet
// none, and a child of a mirrored parent placed at the bounds on screen.
#include "rules/rule_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "rules/enforcement.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::rules {
namespace {

using winapi::Rect;
using winapi::SimDesktop;
using winapi::SimMonitor;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

// Each monitor is its full rectangle followed by its work area. The strip from y = 984 to 1024
// counts as on the monitor, but not as room to move a window into.
const SimMonitor kPrimary{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}; // taskbar at the bottom
const SimMonitor kLeftAbove{{-1920, -200, 0, 880}, {-1920, -200, 0, 840}};

// Each axis is shifted by itself: 3000..3200 is 200 wide, so its left edge becomes 1280 - 200 =
// 1080 while top and bottom stay. A rectangle larger than the area cannot fit, so its left or top
// edge is aligned instead: a width of 1550 starts at 0 and runs past 1280.
TEST(MoveInside, MovesTheLeastAndKeepsTheSize) {
    const Rect work{0, 0, 1280, 984};
    struct Case {
        const char* name;
        Rect area, rect, want;
    };
    // The last case sits at the limits of int: the shift from INT_MIN down to 0 is 2147483648, one
    // more than an int holds, so the distance cannot be taken as a plain int difference.
    const Case cases[] = {
        {"inside: unchanged", work, {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"off to the right", work, {3000, 100, 3200, 300}, {1080, 100, 1280, 300}},
        {"off to the left and above", work, {-500, -400, -300, -300}, {0, 0, 200, 100}},
        {"below, over the taskbar", work, {100, 950, 300, 1050}, {100, 884, 300, 984}},
        {"larger than the area both ways", work, {-50, 2000, 1500, 3100}, {0, 0, 1550, 1100}},
        {"wider only, off to the right", work, {2000, 100, 3600, 300}, {0, 100, 1600, 300}},
        {"as large as the area", work, {5000, 0, 6280, 984}, {0, 0, 1280, 984}},
        {"an area left of and above the origin",
         {-1920, -200, 0, 840},
         {-6000, 5000, -5800, 5100},
         {-1920, 740, -1720, 840}},
        {"at the far end of the coordinates",
         work,
         {INT_MAX - 600, INT_MIN, INT_MAX, INT_MIN + 100},
         {680, 0, 1280, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveInside(c.rect, c.area), c.want);
    }
}

// The full monitor rectangle decides whether bounds are kept, the work area where they are moved
// to. So 1000..1100 in y stays, as it overlaps the strip above 1024, while 3000..3100 ends up at
// 884..984.
TEST(ReachableBounds, OnlyBoundsThatMeetNoMonitorAreMovedOntoTheNearest) {
    struct Case {
        const char* name;
        std::vector<SimMonitor> monitors;
        Rect saved, want;
    };
    const Case cases[] = {
        {"on the monitor", {kPrimary}, {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"partly on it, over its right edge",
         {kPrimary},
         {1200, 100, 1500, 400},
         {1200, 100, 1500, 400}},
        {"partly on it, over the taskbar only",
         {kPrimary},
         {100, 1000, 300, 1100},
         {100, 1000, 300, 1100}},
        {"wholly off: the second monitor is gone",
         {kPrimary},
         {-1500, -100, -1100, 200},
         {0, 0, 400, 300}},
        {"wholly off to the right", {kPrimary}, {3000, 100, 3200, 300}, {1080, 100, 1280, 300}},
        {"off and larger than the work area",
         {kPrimary},
         {3000, 0, 4600, 1200},
         {0, 0, 1600, 1200}},
        {"on the monitor left of and above the primary",
         {kPrimary, kLeftAbove},
         {-1500, -100, -1100, 200},
         {-1500, -100, -1100, 200}},
        {"partly on that monitor, above the primary",
         {kPrimary, kLeftAbove},
         {-300, -400, -100, -100},
         {-300, -400, -100, -100}},
        {"off both, nearest the left one",
         {kPrimary, kLeftAbove},
         {-5000, -5000, -4800, -4900},
         {-1920, -200, -1720, -100}},
        {"off both, nearest the primary",
         {kPrimary, kLeftAbove},
         {500, 3000, 700, 3100},
         {500, 884, 700, 984}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop desktop;
        desktop.setMonitors(c.monitors);
        EXPECT_EQ(reachableBounds(desktop, c.saved), c.want);
    }
}

// What applying a rule does with the window's place, on a desktop whose second
// monitor (left of and above the primary) may be gone.
class RulePlacementTest : public ::testing::Test {
protected:
    SimDesktop desktop;

    // Parent 0 makes a top-level window. The frame gives the thickness of each side, and the
    // client area is what it leaves of the rectangle.
    WindowHandle make(WindowHandle parent, Rect rect, std::int32_t exStyle = 0,
                      Rect frame = {0, 0, 0, 0}) {
        SimWindowSpec d;
        d.parent = parent;
        d.className = "Target";
        d.rect = rect;
        d.exStyle = exStyle;
        d.frame = frame;
        return desktop.create(d);
    }
    static TSavedWindow topmostRule(Rect bounds) {
        TSavedWindow r;
        r.ClassName = "Target";
        r.Style = winapi::WS_VISIBLE;
        r.StayOnTop = true;
        r.Bounds = {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
        return r;
    }
};

// In a mirrored parent x runs leftwards from the client area's right edge, here 496, so screen
// bounds 150..270 start at x = 496 - 270 = 226. Taking 150 - 104 = 46, as in an ordinary parent,
// would put the right edge at 450 and the child at 330..450.
TEST_F(RulePlacementTest, AChildOfAMirroredParentIsPlacedAtTheRulesScreenBounds) {
    WindowHandle parent =
        make(0, {100, 50, 500, 450}, winapi::WS_EX_LAYOUTRTL, {4, 23, 4, 4}); // client 104-496
    WindowHandle child = make(parent, {244, 367, 364, 393});
    applyRule(desktop, child, topmostRule({150, 100, 270, 126}), {});
    EXPECT_EQ(desktop.rectOf(child), (Rect{150, 100, 270, 126}));
    // Its own bounds leave it where it is.
    applyRule(desktop, child, topmostRule({244, 367, 364, 393}), {});
    EXPECT_EQ(desktop.rectOf(child), (Rect{244, 367, 364, 393}));
}

TEST_F(RulePlacementTest, AChildIsPlacedAtItsBoundsThoughTheyMeetNoMonitor) {
    WindowHandle parent = make(0, {2000, 100, 2400, 500}); // its parent is off screen too
    WindowHandle child = make(parent, {2010, 110, 2110, 140});
    applyRule(desktop, child, topmostRule({2050, 150, 2150, 180}), {});
    EXPECT_EQ(desktop.rectOf(child), (Rect{2050, 150, 2150, 180}));
    // An empty list shows that a child skips the monitor check altogether, not that the check
    // happened to return the same bounds.
    EXPECT_TRUE(desktop.callTexts({"MonitorFromRect"}).empty());
}

TEST_F(RulePlacementTest, ATopLevelWindowSavedOnAMonitorThatIsGoneLandsOnTheNearestOne) {
    desktop.setMonitors({kPrimary});
    WindowHandle w = make(0, {10, 20, 210, 170});
    // Drops the calls made while creating the window, so that the list compared below starts with
    // applyRule.
    desktop.clearCalls();
    applyRule(desktop, w, topmostRule({-1500, -100, -1100, 200}), {});
    EXPECT_EQ(desktop.rectOf(w), (Rect{0, 0, 400, 300}));
    EXPECT_TRUE(desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE) & winapi::WS_EX_TOPMOST);
    // Flag 0 asks whether the bounds meet a monitor, flag 2 for the nearest one. The first
    // SetWindowPos, with -1 for topmost, does the moving. The second still carries the saved
    // -1500, -100, but its flags 39 = 1 + 2 + 4 + 32 mean no size, no move, no z-order change and
    // a refreshed frame; without the no-move bit it would send the window off screen again.
    EXPECT_EQ(desktop.callTexts({"MonitorFromRect", "GetMonitorWorkArea", "SetWindowPos"}),
              (std::vector<std::string>{
                  "MonitorFromRect(-1500,-100,-1100,200,0)",
                  "MonitorFromRect(-1500,-100,-1100,200,2)", "GetMonitorWorkArea(6619137)",
                  // whether the move crosses to another scale (one monitor, so
                  // not): the monitor the window is on now; the target's is known
                  "MonitorFromRect(10,20,210,170,2)",
                  "SetWindowPos(" + std::to_string(w) + ",-1,0,0,400,300,0)",
                  "SetWindowPos(" + std::to_string(w) + ",0,-1500,-100,400,300,39)"}));

    // With the monitor back the same rule puts it where it was saved.
    desktop.setMonitors({kPrimary, kLeftAbove});
    applyRule(desktop, w, topmostRule({-1500, -100, -1100, 200}), {});
    EXPECT_EQ(desktop.rectOf(w), (Rect{-1500, -100, -1100, 200}));
}

TEST_F(RulePlacementTest, TheWalkBringsAWindowSavedOffEveryMonitorOntoTheScreen) {
    SimWindowSpec main;
    // A class other than the rule's "Target" keeps the rule off the main window.
    main.className = "TForm1";
    WindowHandle anchor = desktop.create(main);
    WindowHandle w = make(0, {10, 20, 210, 170});
    WalkScope scope{anchor, {anchor}, SimDesktop::kSetLayeredProc};
    std::vector<TSavedWindow> rules{topmostRule({3000, 100, 3200, 300})};
    Enforcer enforcer(desktop);
    // The order matters: tick starts the treatment, retrieveMessages lets the window's thread take
    // its messages, and onAnnouncements carries on from the answer.
    enforcer.tick(scope, rules);
    desktop.retrieveMessages();
    enforcer.onAnnouncements(scope, rules); // its thread answered
    EXPECT_EQ(desktop.rectOf(w), (Rect{1080, 100, 1280, 300}));
}

} // namespace
} // namespace veilon::rules

// Placement on the real window manager: the mapping into a mirrored parent,
// the monitors, and a rule with "Stay on the top" that was saved on a monitor
// that is not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/enforcement.h"
#include "winapi/win32/real_window_manager.h"
#include "win32/wine_helpers.h"

#include <windows.h>

namespace veilon::test {
namespace {

using winapi::Rect;
using winapi::toWindowHandle;

// Handles what is waiting in this thread's queue and returns once it is empty; it never blocks, so
// it does not wait for messages that come later.
void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class PlacementUnderWine : public ::testing::Test {
protected:
    winapi::RealWindowManager wm;
    // Holds top-level windows only: a button goes with its parent, since DestroyWindow destroys
    // the children too.
    std::vector<HWND> windows;

    // Newest first, then a last pump so that messages left by the destruction do not reach the
    // next test.
    void TearDown() override {
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            DestroyWindow(*it);
        pump();
    }
    HWND topLevel(DWORD exStyle, int x, int y, int width, int height) {
        HWND h = CreateWindowExA(exStyle, plainWindowClass(), "Placed",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        windows.push_back(h);
        pump();
        return h;
    }
    // x and y are client coordinates of the parent. In a WS_EX_LAYOUTRTL parent x counts from the
    // right edge of the client area, leftwards.
    HWND button(HWND parent, int x, int y, int width, int height) {
        HWND h =
            CreateWindowExA(0, "Button", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y,
                            width, height, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        pump();
        return h;
    }
    // Class and styles are read from the window at the time of the call, so the rule describes the
    // window as it is now. The bounds are edges, not a width and height.
    static rules::TSavedWindow topmostRule(HWND window, RECT bounds) {
        rules::TSavedWindow r;
        char cls[128] = {};
        GetClassNameA(window, cls, sizeof(cls));
        r.ClassName = cls;
        r.ExStyle = GetWindowLongA(window, GWL_EXSTYLE);
        r.Style = GetWindowLongA(window, GWL_STYLE);
        r.StayOnTop = true;
        r.Bounds = {bounds.left, bounds.top, bounds.right, bounds.bottom};
        return r;
    }
};

TEST_F(PlacementUnderWine, AScreenRectangleMapsIntoAMirroredParentWithLeftBelowRight) {
    HWND parent = topLevel(WS_EX_LAYOUTRTL, 100, 80, 400, 300);
    HWND child = button(parent, 30, 40, 120, 26);
    const RECT place = rectOf(child);
    Rect mapped{place.left, place.top, place.right, place.bottom};
    ASSERT_TRUE(wm.MapScreenRectToClient(toWindowHandle(parent), mapped));
    // The button covers client x 30 to 150, counted from the right, so its left edge on the screen
    // is client x 150. The mapping has to swap the two: with Left at 150 the call below would move
    // the child by its own width.
    EXPECT_EQ(mapped.Left, 30);
    EXPECT_EQ(mapped.Right, 150);
    EXPECT_EQ(mapped.Top, 40);
    // Placed at the mapped corner, the child stays where it is.
    wm.SetWindowPos(toWindowHandle(child), 0, mapped.Left, mapped.Top, 120, 26,
                    SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));
}

TEST_F(PlacementUnderWine, ARectangleOffTheScreenMeetsNoMonitorAndIsNearestToTheScreen) {
    // The work area of the primary monitor, which the nearest monitor is expected to be.
    RECT workArea{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    const Rect offScreen{3000, 100, 3200, 300};
    EXPECT_EQ(wm.MonitorFromRect(offScreen, MONITOR_DEFAULTTONULL), 0u);
    winapi::MonitorHandle nearest = wm.MonitorFromRect(offScreen, MONITOR_DEFAULTTONEAREST);
    ASSERT_NE(nearest, 0u);
    Rect work;
    ASSERT_TRUE(wm.GetMonitorWorkArea(nearest, work));
    EXPECT_EQ(work, (Rect{workArea.left, workArea.top, workArea.right, workArea.bottom}));
    // Partly on the screen is enough: at a width of 1280, columns 1200 to 1279 lie on it.
    EXPECT_NE(wm.MonitorFromRect({1200, 100, 1500, 300}, MONITOR_DEFAULTTONULL), 0u);
}

TEST_F(PlacementUnderWine, ARuleSavedOffTheScreenLeavesItsWindowInsideTheScreenWithTheSavedSize) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The literal bounds below count on this width: 3000 lies past the right edge, 1200 before it.
    ASSERT_EQ(screenWidth, 1280);
    HWND w = topLevel(0, 50, 60, 300, 200);
    rules::applyRule(wm, toWindowHandle(w), topmostRule(w, {3000, 100, 3320, 310}), {});
    pump();
    const RECT r = rectOf(w);
    // The saved 3000 to 3320 is 320 wide, so the window is pushed left to 960 to 1280. The top was
    // already on the screen and stays at 100. The size differs from the 300 by 200 the window was
    // made with, so it must come from the rule.
    EXPECT_EQ(r.right, screenWidth) << rectText(r);
    EXPECT_EQ(r.left, screenWidth - 320) << rectText(r);
    EXPECT_EQ(r.top, 100) << rectText(r);
    EXPECT_EQ(r.bottom - r.top, 210) << rectText(r);
    EXPECT_LE(r.bottom, screenHeight);
    EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Bounds partly on the screen are applied as saved.
    rules::applyRule(wm, toWindowHandle(w), topmostRule(w, {1200, 100, 1520, 310}), {});
    pump();
    // Only 80 of the 320 columns are on the screen, yet the right edge stays at 1520.
    EXPECT_TRUE(rectOf(w) == (RECT{1200, 100, 1520, 310})) << rectText(rectOf(w));
}

TEST_F(PlacementUnderWine, ARuleOnAChildOfAMirroredWindowPlacesItAtTheSavedScreenBounds) {
    HWND parent = topLevel(WS_EX_LAYOUTRTL, 100, 80, 400, 300);
    HWND child = button(parent, 30, 40, 120, 26);
    const RECT place = rectOf(child);
    // The rule holds screen bounds while a child is placed in its parent's client coordinates;
    // saved where it already is, the child must not move.
    rules::applyRule(wm, toWindowHandle(child), topmostRule(child, place), {});
    pump();
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));

    // Another place and another size, 80 by 30. Mirrored, 100 to the left on the screen is a
    // larger client x: the child goes from 30 to 150 to 170 to 250.
    const RECT elsewhere{place.left - 100, place.top + 50, place.left - 20, place.top + 80};
    rules::applyRule(wm, toWindowHandle(child), topmostRule(child, elsewhere), {});
    pump();
    EXPECT_TRUE(rectOf(child) == elsewhere) << rectText(rectOf(child));
}

} // namespace
} // namespace veilon::test

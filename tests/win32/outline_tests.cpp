// The selected window outlined on the real screen: after the Down key selects a
// test window's node the outline window frames it, top-most, without taking the
// activation or the pointer, flashes three times and goes; made again after it
// was destroyed; its frame at 144 dpi, in a child process started at that dpi.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "forms/scaling.h"
#include "win32/program_under_wine.h"

#include <windows.h>
#include <commctrl.h>

namespace veilon::test {
namespace {

constexpr const char* kOutlineDpiVariable = "VEILON_TEST_OUTLINE_DPI";

class OutlineUnderWine : public ProgramUnderWine {
protected:
    HWND target = nullptr;
    HWND main = nullptr;
    HWND tree = nullptr;

    // A window to outline, clear of the main window, below another window whose
    // node comes right before its own; the program started and its main window
    // shown with the tree focused.
    void SetUp() override {
        ProgramUnderWine::SetUp();
        target = make("Outline target");
        MoveWindow(target, 20, 560, 300, 200, TRUE);
        HWND above = make("Outline above");
        MoveWindow(above, 20, 40, 300, 200, TRUE);
        startProgram();
        backend->pump(400);
        main = native(f().handle());
        tree = nativeOf(*f().Tree);
        f().RxTrayIcon1.userClick();
        SetForegroundWindow(main);
        backend->pump(100);
        SetFocus(tree);
    }
    HWND outline() { return native(f().Outline.handle()); }
    bool outlineShown() {
        HWND o = outline();
        return o && IsWindowVisible(o);
    }
    bool pumpUntil(const std::function<bool()>& done, int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (done()) return true;
            backend->pump(10);
        }
        return done();
    }
    // The Down key pressed and released in the tree, from the node before the target's.
    void downOntoTarget() {
        forms::TreeNode* node = rootNamed("Outline target");
        ASSERT_NE(node, nullptr);
        std::size_t index = f().Tree->absoluteIndex(node);
        ASSERT_GT(index, 0u);
        ASSERT_EQ(f().Tree->nodeAt(index - 1)->text(), "Outline above");
        f().Tree->select(f().Tree->nodeAt(index - 1));
        keybd_event(VK_DOWN, 0, 0, 0);
        keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
        backend->pump(30);
        ASSERT_EQ(f().SelectedWindow(), winapi::toWindowHandle(target));
    }
    // WindowFromPoint asked on another thread: the window manager answers there
    // as it does for another program, without asking this thread's windows
    // for their hit test.
    static HWND windowFromPointElsewhere(POINT p) {
        HWND found = nullptr;
        std::thread([&] { found = WindowFromPoint(p); }).join();
        return found;
    }
    // How many pixels of the frame's region lie side by side from each edge inwards.
    struct Widths {
        int left, top, right, bottom;
    };
    Widths frameWidths() {
        HWND o = outline();
        RECT r;
        GetWindowRect(o, &r);
        int w = r.right - r.left, h = r.bottom - r.top;
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        Widths out{0, 0, 0, 0};
        if (GetWindowRgn(o, region) != ERROR) {
            while (out.left < w && PtInRegion(region, out.left, h / 2))
                ++out.left;
            while (out.top < h && PtInRegion(region, w / 2, out.top))
                ++out.top;
            while (out.right < w && PtInRegion(region, w - 1 - out.right, h / 2))
                ++out.right;
            while (out.bottom < h && PtInRegion(region, w / 2, h - 1 - out.bottom))
                ++out.bottom;
        }
        DeleteObject(region);
        return out;
    }
};

TEST_F(OutlineUnderWine, TheDownKeyOutlinesTheWindowTopMostWithoutTakingActivationOrPointer) {
    ASSERT_EQ(GetForegroundWindow(), main);
    downOntoTarget();
    ASSERT_TRUE(pumpUntil([&] { return outlineShown(); }, 600));
    HWND o = outline();
    char cls[64] = {};
    GetClassNameA(o, cls, sizeof cls);
    EXPECT_STREQ(cls, "VeilonOutline");
    RECT frame, window;
    GetWindowRect(o, &frame);
    GetWindowRect(target, &window);
    EXPECT_TRUE(EqualRect(&frame, &window));
    EXPECT_TRUE(GetWindowLongA(o, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindow(o, GW_HWNDPREV), nullptr) << "the top of the z-order";
    Widths widths = frameWidths();
    const int thickness = forms::scaleToDpi(3, GetDeviceCaps(GetDC(nullptr), LOGPIXELSX));
    EXPECT_EQ(widths.left, thickness);
    EXPECT_EQ(widths.top, thickness);
    EXPECT_EQ(widths.right, thickness);
    EXPECT_EQ(widths.bottom, thickness);
    // The activation and the focus stay where they were.
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetFocus(), tree);
    // The pointer inside the frame, and on it, finds the outlined window.
    EXPECT_EQ(windowFromPointElsewhere({170, 660}), target);
    EXPECT_EQ(windowFromPointElsewhere({window.left + thickness + 2, window.top + 100}), target);
    EXPECT_EQ(windowFromPointElsewhere({window.left + 1, window.top + 100}), target);

    // Three flashes, then hidden within about 1.2 s of the selection.
    int flashes = 1;
    bool shown = true;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 1200) {
        backend->pump(10);
        if (outlineShown() != shown) {
            shown = !shown;
            if (shown) ++flashes;
        }
    }
    EXPECT_EQ(flashes, 3);
    EXPECT_FALSE(outlineShown());
    EXPECT_TRUE(IsWindow(o)) << "kept for the next outline";
    EXPECT_EQ(GetForegroundWindow(), main);
}

TEST_F(OutlineUnderWine, TheFrameIsRedOnTheScreenAndTheScanLeavesItsWindowOut) {
    downOntoTarget();
    ASSERT_TRUE(pumpUntil([&] { return outlineShown(); }, 600));
    RECT window;
    GetWindowRect(target, &window);
    HDC screen = GetDC(nullptr);
    COLORREF onFrame = GetPixel(screen, window.left + 1, window.top + 100);
    COLORREF inside = GetPixel(screen, window.left + 40, window.top + 100);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(onFrame, RGB(255, 0, 0));
    EXPECT_NE(inside, RGB(255, 0, 0));
    // Rescanned while it is shown: no node and no tray item for it.
    f().Button1->click();
    for (std::size_t i = 0; i < f().Tree->count(); ++i)
        EXPECT_NE(f().WindowHandles[i], winapi::toWindowHandle(outline())) << i;
    EXPECT_EQ(rootNamed("VeilonOutline"), nullptr);
}

TEST_F(OutlineUnderWine, AnOutlineWindowThatWasClosedIsMadeAgain) {
    downOntoTarget();
    ASSERT_TRUE(pumpUntil([&] { return outlineShown(); }, 600));
    HWND first = outline();
    // Another program closes it.
    PostMessageA(first, WM_CLOSE, 0, 0);
    backend->pump(50);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(f().Outline.handle(), 0u);
    backend->pump(1000);
    downOntoTarget();
    ASSERT_TRUE(pumpUntil([&] { return outlineShown(); }, 600));
    RECT frame, window;
    GetWindowRect(outline(), &frame);
    GetWindowRect(target, &window);
    EXPECT_TRUE(EqualRect(&frame, &window));
    EXPECT_EQ(GetForegroundWindow(), main);
}

// A maximised window's rectangle reaches past its monitor by its borders; the
// frame stays on the monitor on every edge, whatever the system says of the
// visible frame.
TEST_F(OutlineUnderWine, AMaximisedWindowIsOutlinedWithinItsMonitor) {
    ShowWindow(target, SW_MAXIMIZE);
    backend->pump(100);
    RECT window;
    GetWindowRect(target, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(target, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& screen = monitor.rcMonitor;
    f().Button1->click();
    forms::TreeNode* node = rootNamed("Outline target");
    ASSERT_NE(node, nullptr);
    f().Tree->select(node);
    f().TreeClick(*f().Tree);
    ASSERT_TRUE(pumpUntil([&] { return outlineShown(); }, 600));
    RECT frame;
    GetWindowRect(outline(), &frame);
    RECT expected;
    IntersectRect(&expected, &window, &screen);
    EXPECT_TRUE(EqualRect(&frame, &expected))
        << "window " << window.left << "," << window.top << "," << window.right << ","
        << window.bottom << " frame " << frame.left << "," << frame.top << "," << frame.right << ","
        << frame.bottom;
    EXPECT_GE(frame.left, screen.left);
    EXPECT_GE(frame.top, screen.top);
    EXPECT_LE(frame.right, screen.right);
    EXPECT_LE(frame.bottom, screen.bottom);
}

TEST(RectOnMonitorUnderWine, ARectangleMeetsAMonitorWhenAnyPartOfItLiesOnOne) {
    winapi::RealWindowManager wm;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_TRUE(wm.RectOnMonitor({10, 10, 300, 200}));
    EXPECT_TRUE(wm.RectOnMonitor({-100, -100, 1, 1}));
    EXPECT_TRUE(wm.RectOnMonitor({w - 1, h - 1, w + 100, h + 100}));
    EXPECT_FALSE(wm.RectOnMonitor({-500, 10, -1, 200}));
    EXPECT_FALSE(wm.RectOnMonitor({w, 0, w + 300, 200}));
    EXPECT_FALSE(wm.RectOnMonitor({-32000, -32000, -31840, -31970}));
}

// Runs only in the child process the test below starts at a set dpi.
TEST_F(OutlineUnderWine, FrameAtTheDpiOfTheChildProcess) {
    const char* wanted = std::getenv(kOutlineDpiVariable);
    if (!wanted) GTEST_SKIP() << "runs in a child process at a set dpi";
    ASSERT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), std::atoi(wanted));
    downOntoTarget();
    ASSERT_TRUE(pumpUntil([&] { return outlineShown(); }, 600));
    Widths widths = frameWidths();
    for (int width : {widths.left, widths.top, widths.right, widths.bottom}) {
        EXPECT_GE(width, 4);
        EXPECT_LE(width, 5);
    }
}

TEST(OutlineScaledUnderWine, TheFrameIsFourToFivePixelsWideAt144Dpi) {
    EXPECT_EQ(
        runTestAtDpi(144, "OutlineUnderWine.FrameAtTheDpiOfTheChildProcess", kOutlineDpiVariable),
        0);
}

} // namespace
} // namespace veilon::test

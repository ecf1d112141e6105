// The simulated desktop: z-order and the topmost band, styles, visibility,
// geometry, the fade, the layered-window function, destroyed handles, text
// readers, the pointer and the screen, recording and faults, and its speed with
// tens of thousands of windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::test {
namespace {

using namespace winapi;

using Handles = std::vector<WindowHandle>;

// Parent 0 makes a top-level window. The rectangle is in screen coordinates even for a child,
// while SetWindowPos later takes a child's position relative to its parent; the geometry tests
// depend on that difference. Spec fields not set here keep their SimWindowSpec defaults.
WindowHandle makeWindow(SimDesktop& desktop, WindowHandle parent = 0, std::int32_t exStyle = 0,
                        Rect rect = {0, 0, 100, 100}, bool visible = true) {
    SimWindowSpec desc;
    desc.parent = parent;
    desc.exStyle = exStyle;
    desc.rect = rect;
    desc.visible = visible;
    return desktop.create(desc);
}

// The siblings of any window, as the program walks them: first, then next.
Handles walkSiblings(SimDesktop& desktop, WindowHandle anySibling) {
    // Going to GW_HWNDFIRST first makes the result the same whichever sibling is passed in. The
    // passed window must still exist: GetWindow answers 0 for a destroyed one, so the list comes
    // back empty and no error is raised.
    Handles out;
    for (WindowHandle h = desktop.GetWindow(anySibling, GW_HWNDFIRST); h;
         h = desktop.GetWindow(h, GW_HWNDNEXT))
        out.push_back(h);
    return out;
}

// Reads the style bit, not the position, so a test can check separately that the bit and the place
// in the z-order agree.
bool isTopmost(SimDesktop& desktop, WindowHandle h) {
    return (desktop.GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// With both flags set the four position and size arguments are ignored, so the z-order tests pass
// zeros for them and only the insert-after argument acts.
constexpr std::uint32_t kNoMoveNoSize = SWP_NOMOVE | SWP_NOSIZE;

// --- z-order

TEST(SimDesktopZOrder, SiblingsStandInCreationOrderAndGetWindowWalksThem) {
    SimDesktop desktop;
    WindowHandle a = makeWindow(desktop);
    WindowHandle b = makeWindow(desktop);
    WindowHandle c = makeWindow(desktop);
    WindowHandle b1 = makeWindow(desktop, b);
    WindowHandle b2 = makeWindow(desktop, b);
    WindowHandle b2x = makeWindow(desktop, b2);

    for (WindowHandle from : {a, b, c})
        EXPECT_EQ(walkSiblings(desktop, from), (Handles{a, b, c}));
    EXPECT_EQ(desktop.GetWindow(b, GW_CHILD), b1);
    EXPECT_EQ(walkSiblings(desktop, b2), (Handles{b1, b2}));
    EXPECT_EQ(desktop.GetWindow(b2, GW_CHILD), b2x);
    // An only child is its own first sibling; GW_HWNDFIRST does not answer 0 here.
    EXPECT_EQ(desktop.GetWindow(b2x, GW_HWNDFIRST), b2x);
    EXPECT_EQ(desktop.GetWindow(a, GW_CHILD), 0u);
    EXPECT_EQ(desktop.GetWindow(b2x, GW_CHILD), 0u);
    // 0 after the last sibling is what ends the loop in walkSiblings.
    EXPECT_EQ(desktop.GetWindow(c, GW_HWNDNEXT), 0u);
}

TEST(SimDesktopZOrder, TopmostWindowsStandAboveTheOthersFromCreation) {
    SimDesktop desktop;
    WindowHandle a = makeWindow(desktop);
    WindowHandle t1 = makeWindow(desktop, 0, WS_EX_TOPMOST);
    WindowHandle b = makeWindow(desktop);
    WindowHandle t2 = makeWindow(desktop, 0, WS_EX_TOPMOST);
    // A new window goes to the end of its band, not to its top: t2 stands below t1, and b below a.
    // The topmost band comes first although a was created before t1.
    EXPECT_EQ(walkSiblings(desktop, b), (Handles{t1, t2, a, b}));
    // The band is a matter of top-level windows only.
    WindowHandle c1 = makeWindow(desktop, a);
    // The child carries the topmost bit but keeps its creation place between c1 and c3, where a
    // top-level window would have moved ahead of both.
    WindowHandle c2 = makeWindow(desktop, a, WS_EX_TOPMOST);
    WindowHandle c3 = makeWindow(desktop, a);
    EXPECT_EQ(walkSiblings(desktop, c3), (Handles{c1, c2, c3}));
}

TEST(SimDesktopZOrder, SetWindowPosMovesWindowsWithinAndBetweenBands) {
    SimDesktop desktop;
    WindowHandle t = makeWindow(desktop, 0, WS_EX_TOPMOST);
    WindowHandle a = makeWindow(desktop);
    WindowHandle b = makeWindow(desktop);
    WindowHandle c = makeWindow(desktop);
    ASSERT_EQ(walkSiblings(desktop, a), (Handles{t, a, b, c}));

    // `order` is the whole top-level z-order expected after the step, and `topmost` lists the
    // windows of it that carry the bit, in the same order.
    struct Step {
        const char* what;
        WindowHandle window, insertAfter;
        std::uint32_t flags;
        Handles order, topmost;
    };
    // The steps share one desktop, and each starts from the order the one before left. From
    // {t,a,b,c}, the first step lifts c to give {c,t,a,b}, the second lifts t to give {t,c,a,b},
    // and the third drops t just below c, back to {c,t,a,b}. Adding, removing or moving a step
    // therefore changes the expectations of the steps after it.
    const Step steps[] = {
        {"HWND_TOPMOST: into the band, above the topmost windows",
         c,
         HWND_TOPMOST,
         kNoMoveNoSize,
         {c, t, a, b},
         {c, t}},
        {"HWND_TOPMOST on a topmost window: to the band's top",
         t,
         HWND_TOPMOST,
         kNoMoveNoSize,
         {t, c, a, b},
         {t, c}},
        {"HWND_NOTOPMOST: out of the band, top of the normal windows",
         t,
         HWND_NOTOPMOST,
         kNoMoveNoSize,
         {c, t, a, b},
         {c}},
        {"HWND_NOTOPMOST on a normal window: to the top of the normal band",
         b,
         HWND_NOTOPMOST,
         kNoMoveNoSize,
         {c, b, t, a},
         {c}},
        {"insert after 0: top of its own band, below the topmost windows",
         a,
         0,
         kNoMoveNoSize,
         {c, a, b, t},
         {c}},
        {"insert after 0 on a topmost window: top of everything",
         c,
         0,
         kNoMoveNoSize,
         {c, a, b, t},
         {c}},
        {"SWP_NOZORDER: HWND_TOPMOST is ignored and the bit stays clear",
         t,
         HWND_TOPMOST,
         kNoMoveNoSize | SWP_NOZORDER,
         {c, a, b, t},
         {c}},
        {"SWP_NOZORDER: HWND_NOTOPMOST is ignored and the bit stays set",
         c,
         HWND_NOTOPMOST,
         kNoMoveNoSize | SWP_NOZORDER,
         {c, a, b, t},
         {c}},
        {"insert after a sibling", a, t, kNoMoveNoSize, {c, b, t, a}, {c}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_TRUE(desktop.SetWindowPos(s.window, s.insertAfter, 0, 0, 0, 0, s.flags));
        EXPECT_EQ(walkSiblings(desktop, a), s.order);
        // Collected in the order of s.order, which has just been compared with the real walk, so a
        // bit left on or lost shows up as a missing or extra handle.
        Handles topmost;
        for (WindowHandle h : s.order)
            if (isTopmost(desktop, h)) topmost.push_back(h);
        EXPECT_EQ(topmost, s.topmost);
    }
}

TEST(SimDesktopZOrder, InsertAfterZeroBringsAChildToTheTopOfItsSiblings) {
    SimDesktop desktop;
    WindowHandle parent = makeWindow(desktop);
    WindowHandle c1 = makeWindow(desktop, parent);
    WindowHandle c2 = makeWindow(desktop, parent);
    WindowHandle c3 = makeWindow(desktop, parent);
    // Children have no topmost band, so insert after 0 means the very first place: c3 goes from
    // last to first while c1 and c2 keep their order. GW_CHILD must follow, since it answers the
    // first child in z-order.
    EXPECT_TRUE(desktop.SetWindowPos(c3, 0, 0, 0, 0, 0, kNoMoveNoSize));
    EXPECT_EQ(walkSiblings(desktop, c1), (Handles{c3, c1, c2}));
    EXPECT_EQ(desktop.GetWindow(parent, GW_CHILD), c3);
}

TEST(SimDesktopZOrder, HwndBottomTakesATopmostWindowOutOfTheBand) {
    SimDesktop desktop;
    WindowHandle t = makeWindow(desktop, 0, WS_EX_TOPMOST);
    WindowHandle a = makeWindow(desktop);
    WindowHandle b = makeWindow(desktop);
    // The Win32 value of HWND_BOTTOM, spelled out as a local constant.
    const WindowHandle hwndBottom = 1;
    EXPECT_TRUE(desktop.SetWindowPos(a, hwndBottom, 0, 0, 0, 0, kNoMoveNoSize));
    EXPECT_EQ(walkSiblings(desktop, a), (Handles{t, b, a}));
    // The normal window a went to the bottom of the whole order just before. Now t goes below it,
    // which a window still in the topmost band could not do, so its topmost bit has to be cleared
    // with the move.
    EXPECT_TRUE(desktop.SetWindowPos(t, hwndBottom, 0, 0, 0, 0, kNoMoveNoSize));
    EXPECT_EQ(walkSiblings(desktop, a), (Handles{b, a, t}));
    EXPECT_FALSE(isTopmost(desktop, t));
}

// --- styles

TEST(SimDesktopStyles, ExtendedStyleWriteCannotChangeTheTopmostBit) {
    SimDesktop desktop;
    WindowHandle t = makeWindow(desktop, 0, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    WindowHandle a = makeWindow(desktop, 0, WS_EX_CLIENTEDGE);

    // The answer is the previous word. Of the new word WS_EX_LAYERED is taken and WS_EX_TOPMOST
    // dropped, while WS_EX_CLIENTEDGE goes because the write replaces the word and does not add to
    // it.
    EXPECT_EQ(desktop.SetWindowLongA(a, GWL_EXSTYLE, WS_EX_TOPMOST | WS_EX_LAYERED),
              WS_EX_CLIENTEDGE);
    EXPECT_EQ(desktop.GetWindowLongA(a, GWL_EXSTYLE), WS_EX_LAYERED);

    // The opposite direction: the written word lacks WS_EX_TOPMOST, yet the bit stays. The answer
    // includes the topmost bit too, so writing a previously read word back does no harm to it.
    EXPECT_EQ(desktop.SetWindowLongA(t, GWL_EXSTYLE, WS_EX_APPWINDOW),
              WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    EXPECT_EQ(desktop.GetWindowLongA(t, GWL_EXSTYLE), WS_EX_TOPMOST | WS_EX_APPWINDOW);

    EXPECT_EQ(walkSiblings(desktop, a), (Handles{t, a}));
}

TEST(SimDesktopStyles, RefusedBitsKeepTheirValueAndTheWriteAnswersThePreviousWord) {
    SimDesktop desktop;
    WindowHandle w = makeWindow(desktop);
    // Both style words are set to known values because the checks below compare whole words, not
    // single bits.
    desktop.setStyle(w, WS_VISIBLE | WS_BORDER);
    desktop.setExStyle(w, 0);
    // The refused bits cover both directions: WS_BORDER is set now and must not be cleared,
    // WS_HSCROLL is clear and must not be set.
    desktop.refuseStyleBits(w, WS_BORDER | WS_HSCROLL, WS_EX_CLIENTEDGE);

    // The written word leaves out WS_BORDER and asks for WS_HSCROLL and WS_SYSMENU. The first two
    // are refused and keep their old state, and WS_SYSMENU goes through, so the word read back is
    // visible, border and system menu.
    EXPECT_EQ(desktop.SetWindowLongA(w, GWL_STYLE, WS_VISIBLE | WS_HSCROLL | WS_SYSMENU),
              WS_VISIBLE | WS_BORDER);
    EXPECT_EQ(desktop.GetWindowLongA(w, GWL_STYLE), WS_VISIBLE | WS_BORDER | WS_SYSMENU);

    // The 0 here is the previous extended style, not a failure. A caller cannot tell the two apart
    // by the answer alone and has to read the word back to learn which bits were taken.
    EXPECT_EQ(desktop.SetWindowLongA(w, GWL_EXSTYLE, WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW), 0);
    EXPECT_EQ(desktop.GetWindowLongA(w, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
}

// --- visibility and enabled state

TEST(SimDesktopVisibility, AWindowIsVisibleOnlyWithItsAncestorsVisible) {
    // The first three fields are each window's own WS_VISIBLE bit, the last two what
    // IsWindowVisible must answer. The top window needs no such field, because without a parent
    // its own bit decides.
    struct Case {
        bool top, middle, bottom;
        bool middleVisible, bottomVisible;
    };
    // In {true, false, true} the bottom window has its own bit set but stands under a hidden one,
    // so it does not count as visible; in {true, true, false} only its own bit hides it.
    const Case cases[] = {
        {true, true, true, true, true},      {false, true, true, false, false},
        {true, false, true, false, false},   {true, true, false, true, false},
        {false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.top << c.middle << c.bottom);
        SimDesktop desktop;
        WindowHandle top = makeWindow(desktop, 0, 0, {}, c.top);
        WindowHandle middle = makeWindow(desktop, top, 0, {}, c.middle);
        WindowHandle bottom = makeWindow(desktop, middle, 0, {}, c.bottom);
        EXPECT_EQ(desktop.IsWindowVisible(top), c.top);
        EXPECT_EQ(desktop.IsWindowVisible(middle), c.middleVisible);
        EXPECT_EQ(desktop.IsWindowVisible(bottom), c.bottomVisible);
        // The window's own bit is not touched by its ancestors.
        EXPECT_EQ((desktop.GetWindowLongA(bottom, GWL_STYLE) & WS_VISIBLE) != 0, c.bottom);
    }
}

TEST(SimDesktopVisibility, ShowWindowSetsTheVisibleBitAndAnswersThePreviousVisibility) {
    SimDesktop desktop;
    WindowHandle parent = makeWindow(desktop);
    WindowHandle child = makeWindow(desktop, parent);

    // The answer is the earlier visibility, not success. The first hide answers true, and the
    // second answers false although the window is hidden as asked.
    EXPECT_TRUE(desktop.ShowWindow(parent, SW_HIDE));
    EXPECT_FALSE(desktop.GetWindowLongA(parent, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(desktop.IsWindowVisible(parent));
    EXPECT_FALSE(desktop.IsWindowVisible(child));
    EXPECT_FALSE(desktop.ShowWindow(parent, SW_HIDE));

    EXPECT_FALSE(desktop.ShowWindow(parent, SW_SHOW));
    EXPECT_TRUE(desktop.IsWindowVisible(parent));
    // The child comes back without a ShowWindow of its own: hiding the parent left the child's bit
    // set and only masked it.
    EXPECT_TRUE(desktop.IsWindowVisible(child));
    EXPECT_TRUE(desktop.ShowWindow(parent, SW_SHOW));
}

TEST(SimDesktopEnabled, EnableWindowSetsTheDisabledBitAndAnswersWhetherItWasDisabled) {
    SimDesktop desktop;
    WindowHandle w = makeWindow(desktop);
    ASSERT_TRUE(desktop.IsWindowEnabled(w));

    // False means the window was enabled before, not that the call failed. The second disable
    // answers true because the first had already set WS_DISABLED.
    EXPECT_FALSE(desktop.EnableWindow(w, false));
    EXPECT_FALSE(desktop.IsWindowEnabled(w));
    EXPECT_TRUE(desktop.GetWindowLongA(w, GWL_STYLE) & WS_DISABLED);
    EXPECT_TRUE(desktop.EnableWindow(w, false));

    EXPECT_TRUE(desktop.EnableWindow(w, true));
    EXPECT_TRUE(desktop.IsWindowEnabled(w));
    EXPECT_FALSE(desktop.GetWindowLongA(w, GWL_STYLE) & WS_DISABLED);

    // The style word is the truth: a write of WS_DISABLED disables.
    desktop.SetWindowLongA(w, GWL_STYLE, desktop.GetWindowLongA(w, GWL_STYLE) | WS_DISABLED);
    EXPECT_FALSE(desktop.IsWindowEnabled(w));
}

// --- geometry

TEST(SimDesktopGeometry, SetWindowPosFlagsChooseWhatMovesAndChildrenAreRelative) {
    // The flags are given as plain Win32 numbers: 1 is SWP_NOSIZE, 2 SWP_NOMOVE, 4 SWP_NOZORDER
    // and 0x10 SWP_NOACTIVATE. So 0x14 moves and sizes, 0x16 adds no-move, and 0x15 adds no-size.
    struct Case {
        const char* what;
        bool child;
        std::uint32_t flags;
        Rect expected;
    };
    // The window stands at (110,220)-(150,280) on screen; its parent's origin is (100,200).
    const Case cases[] = {
        {"0x14: move and size", false, 0x14, {5, 7, 35, 47}},
        {"0x16: size only", false, 0x16, {110, 220, 140, 260}},
        {"0x27: nothing moves", false, 0x27, {110, 220, 150, 280}},
        {"0x14 on a child: relative to the parent", true, 0x14, {105, 207, 135, 247}},
        {"0x16 on a child: size only", true, 0x16, {110, 220, 140, 260}},
        {"0x15 on a child: move only", true, 0x15, {105, 207, 145, 267}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimDesktop desktop;
        WindowHandle parent = makeWindow(desktop, 0, 0, {100, 200, 600, 700});
        // A sibling that makes a z-order change visible. It is created before w, so if
        // SWP_NOZORDER were ignored, the insert-after 0 in the call below would lift w above it
        // and the walk would differ.
        WindowHandle other = makeWindow(desktop, c.child ? parent : 0);
        WindowHandle w = makeWindow(desktop, c.child ? parent : 0, 0, {110, 220, 150, 280});
        Handles before = walkSiblings(desktop, w);
        // Asks for position (5,7) and size 30 x 40. A top-level window lands at (5,7)-(35,47); a
        // child adds its parent's origin (100,200) and lands at (105,207)-(135,247). With no-move
        // the corner (110,220) stays and only the far corner changes, to (140,260).
        EXPECT_TRUE(desktop.SetWindowPos(w, 0, 5, 7, 30, 40, c.flags));
        Rect r;
        ASSERT_TRUE(desktop.GetWindowRect(w, r));
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(walkSiblings(desktop, other), before); // SWP_NOZORDER in every case
    }
}

// --- the fade

TEST(SimDesktopAnimate, BlendHideHidesAVisibleWindowOfTheOwnThreadAfterItsDuration) {
    SimDesktop desktop;
    SimWindowSpec own;
    // AnimateWindow acts only on windows of the calling thread, so without this flag the fade
    // would fail before it began.
    own.ownThread = true;
    WindowHandle w = desktop.create(own);
    // Starting at 1000 and not at 0 shows that the fade adds its 200 ms to the simulated clock:
    // 1000 + 200 = 1200.
    desktop.advanceClock(1000);
    EXPECT_TRUE(desktop.AnimateWindow(w, 200, AW_BLEND | AW_HIDE));
    EXPECT_EQ(desktop.now(), 1200u);
    EXPECT_FALSE(desktop.IsWindowVisible(w));
    EXPECT_FALSE(desktop.GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE);
}

TEST(SimDesktopAnimate, BlendHideOnAHiddenWindowFailsWithoutWaiting) {
    SimDesktop desktop;
    WindowHandle w = makeWindow(desktop, 0, 0, {}, false);
    EXPECT_FALSE(desktop.AnimateWindow(w, 200, AW_BLEND | AW_HIDE));
    // The clock still at its start shows that the failing call returned without spending any of
    // the 200 ms.
    EXPECT_EQ(desktop.now(), 0u);
    EXPECT_FALSE(desktop.IsWindowVisible(w));
}

// Windows lets only the window's own thread animate it: for any other window
// AnimateWindow fails at once with ERROR_SUCCESS and leaves it as it was.
TEST(SimDesktopAnimate, AWindowOfAnotherThreadIsNeitherFadedNorHidden) {
    SimDesktop desktop;
    WindowHandle w = makeWindow(desktop);
    // A stale non-zero error is put in first. Without it the 0 read afterwards could just as well
    // mean that the call never touched the last error.
    desktop.SetLastError(1400);
    EXPECT_FALSE(desktop.AnimateWindow(w, 200, AW_BLEND | AW_HIDE));
    EXPECT_EQ(desktop.GetLastError(), 0u);
    EXPECT_EQ(desktop.now(), 0u);
    EXPECT_TRUE(desktop.IsWindowVisible(w));
}

// --- the layered-window function

TEST(SimDesktopLayered, OnlyTheAddressLookedUpInUser32SetsTheAttributes) {
    SimDesktop desktop;
    WindowHandle layered = makeWindow(desktop, 0, WS_EX_LAYERED);
    WindowHandle plain = makeWindow(desktop);

    ModuleHandle user32 = desktop.LoadLibraryA("user32.dll");
    ASSERT_NE(user32, 0u);
    // The library name is matched without regard to case, and loading it again gives the same
    // handle. The function name below, by contrast, must match exactly.
    EXPECT_EQ(desktop.LoadLibraryA("USER32.DLL"), user32);
    ProcAddress proc = desktop.GetProcAddress(user32, "SetLayeredWindowAttributes");
    ASSERT_NE(proc, 0u);

    // Only LWA_ALPHA is passed, yet the colour key is stored as well; the flags word tells which
    // of the two counts.
    EXPECT_TRUE(desktop.CallSetLayeredWindowAttributes(proc, layered, 0x123456, 200, LWA_ALPHA));
    LayeredAttributes set = desktop.layered(layered);
    EXPECT_TRUE(set.set);
    EXPECT_EQ(set.key, 0x123456u);
    EXPECT_EQ(set.alpha, 200);
    EXPECT_EQ(set.flags, static_cast<std::uint32_t>(LWA_ALPHA));

    // A window without WS_EX_LAYERED refuses, until it gets the bit.
    EXPECT_FALSE(desktop.CallSetLayeredWindowAttributes(proc, plain, 0, 128, LWA_ALPHA));
    EXPECT_FALSE(desktop.layered(plain).set);
    desktop.SetWindowLongA(plain, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_TRUE(desktop.CallSetLayeredWindowAttributes(proc, plain, 0, 128, LWA_ALPHA));

    // Names are exact and the function lives in user32 only.
    EXPECT_EQ(desktop.GetProcAddress(user32, "setlayeredwindowattributes"), 0u);
    // A module handle that LoadLibraryA did not give finds nothing, even with the right function
    // name.
    EXPECT_EQ(desktop.GetProcAddress(user32 + 0x1000, "SetLayeredWindowAttributes"), 0u);
    EXPECT_EQ(desktop.LoadLibraryA("gdi32.dll"), 0u);
    // Any other address is not the function.
    EXPECT_THROW(desktop.CallSetLayeredWindowAttributes(0, layered, 0, 1, LWA_ALPHA),
                 WindowManagerError);
    EXPECT_THROW(desktop.CallSetLayeredWindowAttributes(proc + 16, layered, 0, 1, LWA_ALPHA),
                 WindowManagerError);
    // The two calls that threw asked for alpha 1. The alpha of 200 from the first call is still
    // there, so a wrong address throws before any attribute is written.
    EXPECT_EQ(desktop.layered(layered).alpha, 200);
}

TEST(SimDesktopLayered, MissingUser32OrFunctionFailsTheLookupWithItsError) {
    SimDesktop desktop;
    // The argument becomes the last error of the failed load: ERROR_DLL_NOT_FOUND is 1157.
    desktop.setUser32Missing(ERROR_DLL_NOT_FOUND);
    EXPECT_EQ(desktop.LoadLibraryA("user32.dll"), 0u);
    EXPECT_EQ(desktop.GetLastError(), 1157u);

    // A second desktop, because on the first one the library itself cannot be loaded and the
    // lookup of the function would never be reached.
    SimDesktop other;
    other.setLayeredFunctionMissing(true);
    ModuleHandle user32 = other.LoadLibraryA("user32.dll");
    ASSERT_NE(user32, 0u);
    EXPECT_EQ(other.GetProcAddress(user32, "SetLayeredWindowAttributes"), 0u);
    EXPECT_EQ(other.GetLastError(), 127u); // ERROR_PROC_NOT_FOUND
    // The fault can be taken back on the same desktop, and the module handle got while it was set
    // stays good for the lookup.
    other.setLayeredFunctionMissing(false);
    EXPECT_EQ(other.GetProcAddress(user32, "SetLayeredWindowAttributes"),
              SimDesktop::kSetLayeredProc);
}

// --- destroyed windows

TEST(SimDesktopDestroyed, DestroyedWindowsAndTheirChildrenAnswerLikeNoWindow) {
    SimDesktop desktop;
    // `before` and `after` stand on either side of the window to be destroyed, so the walk later
    // shows that the sibling chain closes over the gap.
    WindowHandle before = makeWindow(desktop);
    WindowHandle parent = makeWindow(desktop, 0, WS_EX_TOOLWINDOW);
    desktop.setCaption(parent, "Doomed");
    WindowHandle child = makeWindow(desktop, parent);
    WindowHandle grandchild = makeWindow(desktop, child);
    WindowHandle after = makeWindow(desktop);
    // The foreground window is a child of the one destroyed, not that window itself. It must be
    // given up too, or GetForegroundWindow would answer a handle that no longer exists.
    desktop.setForegroundWindow(child);
    std::size_t count = desktop.windowCount();

    desktop.destroy(parent);
    // Five windows become two: the parent takes its child and its grandchild along.
    EXPECT_EQ(desktop.windowCount(), count - 3);
    EXPECT_EQ(walkSiblings(desktop, before), (Handles{before, after}));
    EXPECT_EQ(desktop.GetForegroundWindow(), 0u);

    for (WindowHandle h : {parent, child, grandchild}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(desktop.exists(h));
        for (std::uint32_t command : {GW_HWNDFIRST, GW_HWNDNEXT, GW_CHILD})
            EXPECT_EQ(desktop.GetWindow(h, command), 0u) << command;
        char buffer[16];
        // The buffer is filled with 'x' before each reader so that an empty string afterwards
        // proves the reader wrote the closing zero itself, even for a window that is gone.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(desktop.GetWindowTextA(h, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(desktop.GetClassNameA(h, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(desktop.GetWindowModuleFileNameA(h, buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, "");
        Rect r;
        EXPECT_FALSE(desktop.GetWindowRect(h, r));
        EXPECT_EQ(desktop.GetWindowLongA(h, GWL_STYLE), 0);
        EXPECT_EQ(desktop.GetWindowLongA(h, GWL_EXSTYLE), 0);
        EXPECT_FALSE(desktop.IsWindowVisible(h));
        EXPECT_FALSE(desktop.IsWindowEnabled(h));
        EXPECT_FALSE(desktop.SetWindowPos(h, 0, 1, 2, 3, 4, 0x14));
        EXPECT_FALSE(desktop.ShowWindow(h, SW_SHOW));
        EXPECT_EQ(desktop.SetWindowLongA(h, GWL_STYLE, WS_VISIBLE), 0);
    }
}

TEST(SimDesktopDestroyed, HandlesAreNeverReused) {
    SimDesktop desktop;
    Handles issued;
    // Each round destroys its two windows before the next creates two more, so a simulator that
    // gave freed numbers out again would be caught in the second round. By the end 100 different
    // handles have been issued.
    for (int round = 0; round < 50; ++round) {
        WindowHandle w = makeWindow(desktop);
        WindowHandle c = makeWindow(desktop, w);
        for (WindowHandle h : {w, c}) {
            EXPECT_NE(h, 0u);
            EXPECT_EQ(std::count(issued.begin(), issued.end(), h), 0) << h;
            issued.push_back(h);
        }
        // Destroying the parent takes c as well, which is why the window count ends at 0.
        desktop.destroy(w);
    }
    EXPECT_EQ(desktop.windowCount(), 0u);
}

// --- text readers

TEST(SimDesktopText, ReadersCopyAtMostSizeMinusOneCharactersAndAZero) {
    SimDesktop desktop;
    // Caption, class and module hold the same text so that one table of sizes serves all three
    // readers.
    SimWindowSpec desc;
    desc.caption = "Hello";
    desc.className = "Hello";
    desc.module = "Hello";
    // GetWindowModuleFileNameA answers for the program's own windows only.
    desc.processId = SimDesktop::kOwnProcessId;
    WindowHandle w = desktop.create(desc);

    using Reader = int (*)(SimDesktop&, WindowHandle, char*, int);
    // Lambdas without captures convert to the plain function pointer Reader. The third adapts a
    // reader with an unsigned size and result to the signature the other two share.
    const std::pair<const char*, Reader> readers[] = {
        {"GetWindowTextA",
         [](SimDesktop& d, WindowHandle h, char* b, int n) { return d.GetWindowTextA(h, b, n); }},
        {"GetClassNameA",
         [](SimDesktop& d, WindowHandle h, char* b, int n) { return d.GetClassNameA(h, b, n); }},
        {"GetWindowModuleFileNameA",
         [](SimDesktop& d, WindowHandle h, char* b, int n) {
             return static_cast<int>(
                 d.GetWindowModuleFileNameA(h, b, static_cast<std::uint32_t>(n)));
         }},
    };
    struct Case {
        int size;
        int copied;
        const char* text;
    };
    // The size includes the closing zero: 5 bytes hold "Hell" and the zero, and 6 are the first to
    // hold the whole word. With 128 the answer is still 5, the characters copied and not the room
    // given.
    const Case cases[] = {
        {1, 0, ""}, {2, 1, "H"}, {5, 4, "Hell"}, {6, 5, "Hello"}, {128, 5, "Hello"}};
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.size);
            char buffer[130];
            std::memset(buffer, 'x', sizeof buffer);
            EXPECT_EQ(read(desktop, w, buffer, c.size), c.copied);
            EXPECT_STREQ(buffer, c.text);
        }
        // Size 0: nothing is written, not even the zero.
        char untouched[4] = {'x', 'x', 'x', '\0'};
        EXPECT_EQ(read(desktop, w, untouched, 0), 0);
        EXPECT_STREQ(untouched, "xxx");
    }

    // A caption longer than the program's 128-byte buffer comes back as 127 characters.
    desktop.setCaption(w, std::string(200, 'c'));
    char buffer[128];
    EXPECT_EQ(desktop.GetWindowTextA(w, buffer, sizeof buffer), 127);
    EXPECT_EQ(std::string(buffer), std::string(127, 'c'));
}

// --- pointer and screen

TEST(SimDesktopPointer, WindowFromPointFindsTheDeepestVisibleWindowOnTop) {
    SimDesktop desktop;
    // Covers every other window and stands first in the topmost band, so if hidden windows were
    // not skipped it would answer for nearly every point below, (900,900) among them, where
    // nothing visible lies.
    WindowHandle hiddenOnTop = makeWindow(desktop, 0, WS_EX_TOPMOST, {0, 0, 1000, 1000}, false);
    WindowHandle topmost = makeWindow(desktop, 0, WS_EX_TOPMOST, {450, 0, 550, 50});
    WindowHandle a = makeWindow(desktop, 0, 0, {0, 0, 500, 500});
    WindowHandle a1 = makeWindow(desktop, a, 0, {100, 100, 200, 200});
    WindowHandle a1x = makeWindow(desktop, a1, 0, {120, 120, 150, 150});
    makeWindow(desktop, a, 0, {300, 300, 400, 400}, false); // hidden child
    WindowHandle a3 = makeWindow(desktop, a, 0, {250, 250, 450, 450});
    WindowHandle a4 = makeWindow(desktop, a, 0, {260, 260, 280, 280}); // below a3
    WindowHandle b = makeWindow(desktop, 0, 0, {400, 400, 600, 600});
    (void)hiddenOnTop;

    struct Case {
        Point at;
        WindowHandle expected;
    };
    // Right and bottom edges lie outside a window: (150,150) misses a1x and falls to a1, and
    // (500,499) is just past a and falls to b. At (499,499) a and b overlap and a, created first,
    // is on top. At (350,350) the hidden child is passed over for a3, and at (270,270) a3 covers
    // a4.
    const Case cases[] = {
        {{130, 130}, a1x},    {{110, 110}, a1}, {{150, 150}, a1}, {{10, 10}, a},   {{350, 350}, a3},
        {{270, 270}, a3},     {{460, 450}, a},  {{499, 499}, a},  {{500, 499}, b}, {{550, 550}, b},
        {{460, 10}, topmost}, {{900, 900}, 0},  {{-1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
        EXPECT_EQ(desktop.WindowFromPoint(c.at), c.expected);
    }
    // Bringing the lower sibling up makes it the one under the point.
    desktop.bringToTop(a4);
    EXPECT_EQ(desktop.WindowFromPoint({270, 270}), a4);
}

TEST(SimDesktopScreen, PixelsAreBlackUnlessSetAndInvalidOffTheScreen) {
    SimDesktop desktop;
    desktop.setPixel(10, 20, 0x123456);
    desktop.setPixel(1279, 1023, 0x00FF00);
    struct Case {
        int x, y;
        Color expected;
    };
    const Color invalid = static_cast<Color>(CLR_INVALID);
    // The screen starts as 1280 x 1024, so (1279,1023) is its last pixel, and x 1280 or y 1024 is
    // already outside. A pixel on the screen that was never set answers 0, which differs from the
    // invalid colour.
    const Case cases[] = {
        {10, 20, 0x123456}, {11, 20, 0},      {0, 0, 0},          {1279, 1023, 0x00FF00},
        {-1, 0, invalid},   {0, -1, invalid}, {1280, 0, invalid}, {0, 1024, invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop.GetScreenPixel(c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(invalid, 0xFFFFFFFFu);

    desktop.setScreenSize(800, 600);
    // (900,10) was on the screen until it shrank; the limits follow the present size.
    EXPECT_EQ(desktop.GetScreenPixel(900, 10), invalid);
    EXPECT_EQ(desktop.GetScreenPixel(799, 599), 0u);
}

// --- recording and faults

TEST(SimDesktopRecording, CallsAreRecordedAsExactTextsInOrder) {
    SimDesktop desktop;
    WindowHandle w = makeWindow(desktop);
    const std::string h = std::to_string(w);
    // Starts from an empty record, because the first check compares the whole list.
    desktop.clearCalls();

    desktop.GetWindow(w, GW_CHILD);
    desktop.SetWindowLongA(w, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    // The recorded text holds the arguments as passed, even those the flags make meaningless:
    // 1,2,3,4 stay in it. HWND_TOPMOST reads as -1, and the flags add up to 2 + 1 + 16 = 19.
    desktop.SetWindowPos(w, HWND_TOPMOST, 1, 2, 3, 4, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ModuleHandle user32 = desktop.LoadLibraryA("user32.dll");
    desktop.GetProcAddress(user32, "SetLayeredWindowAttributes");
    desktop.Sleep(10);
    Rect rect;
    desktop.GetWindowRect(w, rect);

    EXPECT_EQ(desktop.callTexts(),
              (std::vector<std::string>{
                  "GetWindow(" + h + ",5)",
                  "SetWindowLongA(" + h + ",-20,128)",
                  "SetWindowPos(" + h + ",-1,1,2,3,4,19)",
                  "LoadLibraryA(\"user32.dll\")",
                  "GetProcAddress(\"SetLayeredWindowAttributes\"," + std::to_string(user32) + ")",
                  "Sleep(10)",
                  "GetWindowRect(" + h + ")",
              }));
    // The names given only select; the result keeps the order in which the calls were made, so
    // Sleep comes after GetWindow although it is named first.
    EXPECT_EQ(desktop.callTexts({"Sleep", "GetWindow", "GetWindowRect"}),
              (std::vector<std::string>{"GetWindow(" + h + ",5)", "Sleep(10)",
                                        "GetWindowRect(" + h + ")"}));
    EXPECT_TRUE(desktop.callTexts({"ShowWindow"}).empty());

    // Calls made while recording is off still act.
    desktop.setRecording(false);
    // This hide must leave no text, yet the IsWindowVisible check after it has to find the window
    // hidden. The filtered list below therefore holds a single ShowWindow, the later one with 5
    // for SW_SHOW.
    desktop.ShowWindow(w, SW_HIDE);
    desktop.setRecording(true);
    EXPECT_FALSE(desktop.IsWindowVisible(w));
    desktop.ShowWindow(w, SW_SHOW);
    EXPECT_EQ(desktop.callTexts({"ShowWindow", "IsWindowVisible"}),
              (std::vector<std::string>{"IsWindowVisible(" + h + ")", "ShowWindow(" + h + ",5)"}));
    desktop.clearCalls();
    EXPECT_TRUE(desktop.callTexts().empty());
}

TEST(SimDesktopFaults, FailCallThrowsTheGivenNumberOfTimesAfterRecordingTheCall) {
    SimDesktop desktop;
    WindowHandle w = makeWindow(desktop);
    desktop.clearCalls();

    // The count runs down with each failing call: two throw and the third works. All three are in
    // the record, so a call is recorded before its fault is raised.
    desktop.failCall("GetWindowRect", 2);
    Rect r;
    EXPECT_THROW(desktop.GetWindowRect(w, r), WindowManagerError);
    EXPECT_THROW(desktop.GetWindowRect(w, r), WindowManagerError);
    EXPECT_TRUE(desktop.GetWindowRect(w, r));
    EXPECT_EQ(desktop.callTexts({"GetWindowRect"}).size(), 3u);
    // Other operations are not affected.
    EXPECT_NO_THROW(desktop.GetWindow(w, GW_HWNDFIRST));

    // Without a count the fault does not wear off; it goes on until clearFaults.
    desktop.failCall("LoadLibraryA");
    for (int i = 0; i < 5; ++i)
        EXPECT_THROW(desktop.LoadLibraryA("user32.dll"), WindowManagerError) << i;
    EXPECT_EQ(desktop.callTexts({"LoadLibraryA"}).size(), 5u);

    desktop.clearFaults();
    EXPECT_NE(desktop.LoadLibraryA("user32.dll"), 0u);
}

TEST(SimDesktopRecording, CallHookRunsAfterTheCallIsRecordedAndBeforeItAnswers) {
    SimDesktop desktop;
    WindowHandle w = makeWindow(desktop);
    desktop.setCaption(w, "Closing");
    std::vector<std::string> seen;
    // The hook runs inside each recorded call, with the call already last in the record. Because
    // the answer is worked out only afterwards, destroying the window here makes the caption read
    // give 0 and an empty string, although the window existed when the read began.
    desktop.setCallHook([&](const SimCall& call) {
        seen.push_back(call.toString());
        EXPECT_EQ(desktop.calls().back().toString(), call.toString());
        // The window closes while the program reads its caption.
        if (call.name == "GetWindowTextA") desktop.destroy(w);
    });
    char buffer[32];
    EXPECT_EQ(desktop.GetWindowTextA(w, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(desktop.IsWindowVisible(w));
    // Equal lists mean the hook ran once for every recorded call. They also show that makeWindow
    // and setCaption, which ran before the hook was set, and the destroy inside it left nothing in
    // the record.
    EXPECT_EQ(seen, desktop.callTexts());
}

TEST(SimDesktopRecording, CallHookSeesCallsWithTextArgumentsToo) {
    SimDesktop desktop;
    std::vector<std::string> seen;
    desktop.setCallHook([&](const SimCall& call) { seen.push_back(call.toString()); });
    // These three calls take strings, unlike the handle and number calls of the test above, and
    // have to reach the hook with the same text as the record holds.
    ModuleHandle user32 = desktop.LoadLibraryA("user32.dll");
    desktop.GetProcAddress(user32, "SetLayeredWindowAttributes");
    desktop.ShellExecuteA(0, "open", "mailto:someone@example.com", nullptr, nullptr, SW_SHOW);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen, desktop.callTexts());
}

// --- scale

TEST(SimDesktopScale, TwentyThousandTopLevelWindowsWithChildrenAreWalkedQuickly) {
    // Taken before the windows are created, so the two-second limit covers building the desktop as
    // well as walking it. This is real time, not the simulated clock.
    const auto start = std::chrono::steady_clock::now();
    SimDesktop desktop;
    Handles tops;
    Handles expected; // pre-order: each top-level window, then its children
    // The number of children cycles through 0, 1 and 2. The 6666 full cycles give 19998 children
    // and the last two windows add 0 and 1, so 19999 children and 20000 top-level windows make the
    // 39999 expected.
    for (int i = 0; i < 20000; ++i) {
        WindowHandle top = makeWindow(desktop);
        tops.push_back(top);
        expected.push_back(top);
        for (int c = 0; c < i % 3; ++c)
            expected.push_back(makeWindow(desktop, top));
    }

    Handles walked;
    // Starts from the last window, so reaching the first one is part of what is timed. Two nested
    // loops are enough because no child here has children of its own.
    for (WindowHandle h = desktop.GetWindow(tops.back(), GW_HWNDFIRST); h;
         h = desktop.GetWindow(h, GW_HWNDNEXT)) {
        walked.push_back(h);
        for (WindowHandle c = desktop.GetWindow(h, GW_CHILD); c;
             c = desktop.GetWindow(c, GW_HWNDNEXT))
            walked.push_back(c);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(walked.size(), 39999u);
    EXPECT_EQ(walked, expected);
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

} // namespace
} // namespace veilon::test

namespace veilon::test {
namespace {
using namespace winapi;

// --- parents, client coordinates, windows that do not answer

TEST(SimDesktopFrames, ChildrenArePlacedInTheParentsClientArea) {
    SimDesktop desktop;
    SimWindowSpec top;
    top.rect = {100, 50, 500, 450};
    // Frame widths in the order left, top, right, bottom. The client area therefore begins at
    // (104,73), and the child's corner (120,90) becomes (16,17) in client coordinates.
    top.frame = {4, 23, 4, 4};
    WindowHandle parent = desktop.create(top);
    SimWindowSpec child;
    child.parent = parent;
    child.rect = {120, 90, 180, 110};
    WindowHandle c = desktop.create(child);

    EXPECT_EQ(desktop.GetParentWindow(c), parent);
    EXPECT_EQ(desktop.GetParentWindow(parent), 0u);
    Rect p{120, 90, 180, 110};
    ASSERT_TRUE(desktop.MapScreenRectToClient(parent, p));
    EXPECT_EQ(p, (Rect{16, 17, 76, 37}));

    // Placing the child at its own client coordinates leaves it where it was.
    desktop.SetWindowPos(c, 0, p.Left, p.Top, 60, 20, SWP_NOZORDER);
    Rect r;
    desktop.GetWindowRect(c, r);
    // 104 + 16 and 73 + 17 give the old corner back. Measuring from the window's outer corner
    // (100,50) instead would have shifted the child by the frame.
    EXPECT_EQ(r, (Rect{120, 90, 180, 110}));
}

TEST(SimDesktopFrames, AMirroredParentCountsItsChildrenFromTheRightEdgeOfItsClientArea) {
    SimDesktop desktop;
    SimWindowSpec top;
    top.rect = {100, 50, 500, 450};
    top.frame = {4, 23, 4, 4}; // client area 104,73 - 496,446
    top.exStyle = WS_EX_LAYOUTRTL;
    WindowHandle parent = desktop.create(top);
    SimWindowSpec child;
    child.parent = parent;
    child.rect = {244, 100, 364, 126};
    WindowHandle c = desktop.create(child);

    // The rectangle keeps Left below Right: Left is where its right edge lies.
    Rect mapped{244, 100, 364, 126};
    ASSERT_TRUE(desktop.MapScreenRectToClient(parent, mapped));
    // Horizontal distances count from the client area's right edge, 496: the child's right edge
    // gives 496 - 364 = 132 and its left edge 496 - 244 = 252. Vertical ones count from the top as
    // usual: 100 - 73 = 27.
    EXPECT_EQ(mapped, (Rect{132, 27, 252, 53}));

    Rect r;
    desktop.SetWindowPos(c, 0, mapped.Left, mapped.Top, 120, 26, SWP_NOZORDER);
    desktop.GetWindowRect(c, r);
    // x 132 puts the right edge at 496 - 132 = 364, and the width of 120 reaches left to 244, so
    // the mapped corner with the old size is a round trip here too.
    EXPECT_EQ(r, (Rect{244, 100, 364, 126}));
    // A resize keeps the child's right edge on screen.
    desktop.SetWindowPos(c, 0, 0, 0, 60, 26, SWP_NOZORDER | SWP_NOMOVE);
    desktop.GetWindowRect(c, r);
    // The stored position is the distance from the right, so narrowing from 120 to 60 moves the
    // left edge from 244 to 304 and leaves 364 alone.
    EXPECT_EQ(r, (Rect{304, 100, 364, 126}));
    // Placed at the mapped left corner alone, the child's right edge goes there.
    desktop.SetWindowPos(c, 0, 252, 27, 60, 26, SWP_NOZORDER);
    desktop.GetWindowRect(c, r);
    // 496 - 252 = 244 becomes the right edge, and the width of 60 puts the left one at 184.
    // Passing the larger of the two mapped values thus moves the child by its whole width.
    EXPECT_EQ(r, (Rect{184, 100, 244, 126}));

    // Mirroring follows the parent's extended style as it is now.
    desktop.setExStyle(parent, 0);
    // Filled in again because MapScreenRectToClient writes its result over the rectangle it is
    // given. Unmirrored, the left edge now counts from 104: 244 - 104 = 140.
    mapped = {244, 100, 364, 126};
    ASSERT_TRUE(desktop.MapScreenRectToClient(parent, mapped));
    EXPECT_EQ(mapped, (Rect{140, 27, 260, 53}));
    EXPECT_FALSE(desktop.MapScreenRectToClient(0x7777, mapped));
}

TEST(SimDesktopMonitors, ARectangleFindsTheMonitorItSharesMostWithOrTheNearest) {
    // The first rectangle is the whole monitor, the second its work area, here 40 pixels shorter
    // at the bottom. The work areas of the two monitors differ, which is how the loop below tells
    // which one was found.
    const SimMonitor primary{{0, 0, 1280, 1024}, {0, 0, 1280, 984}};
    // Lies left of the primary and starts 200 higher, so its coordinates are negative; code that
    // takes screen positions to start at 0 fails on it.
    const SimMonitor leftAbove{{-1920, -200, 0, 880}, {-1920, -200, 0, 840}};
    constexpr std::uint32_t kNull = MONITOR_DEFAULTTONULL, kNearest = MONITOR_DEFAULTTONEAREST;
    struct Case {
        const char* name;
        std::vector<SimMonitor> monitors;
        Rect rect;
        std::uint32_t flags;
        int monitor; // index into monitors, -1 none
    };
    // The shared area decides: (-300,100)-(100,300) has 300 x 200 on the second monitor and 100 x
    // 200 on the primary, so the second wins. A single shared pixel is enough, but a rectangle
    // starting at x 1280 only touches the primary's exclusive edge and finds none. Below the
    // second, that monitor is 1120 away straight up, while the primary is 800 off sideways and 976
    // up.
    const Case cases[] = {
        {"one monitor, on it", {primary}, {100, 100, 300, 200}, kNull, 0},
        {"one monitor, off it", {primary}, {3000, 100, 3200, 300}, kNull, -1},
        {"one monitor, off it, nearest", {primary}, {3000, 100, 3200, 300}, kNearest, 0},
        {"one monitor, a pixel over the edge", {primary}, {1279, 1023, 1500, 1200}, kNull, 0},
        {"one monitor, touching its edge only", {primary}, {1280, 0, 1500, 100}, kNull, -1},
        {"two, on the primary", {primary, leftAbove}, {100, 100, 300, 200}, kNull, 0},
        {"two, on the second", {primary, leftAbove}, {-500, -150, -300, 0}, kNull, 1},
        {"two, across both, more on the second",
         {primary, leftAbove},
         {-300, 100, 100, 300},
         kNull,
         1},
        {"two, across both, more on the primary",
         {primary, leftAbove},
         {-100, 100, 300, 300},
         kNull,
         0},
        {"two, off both to the left and above",
         {primary, leftAbove},
         {-5000, -5000, -4800, -4900},
         kNull,
         -1},
        {"two, nearest to the left and above",
         {primary, leftAbove},
         {-5000, -5000, -4800, -4900},
         kNearest,
         1},
        {"two, nearest to the right", {primary, leftAbove}, {3000, 100, 3200, 300}, kNearest, 0},
        {"two, nearest below the second",
         {primary, leftAbove},
         {-1000, 2000, -800, 2100},
         kNearest,
         1},
        {"an empty rectangle counts as its corner", {primary}, {10, 10, 10, 10}, kNull, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop desktop;
        desktop.setMonitors(c.monitors);
        MonitorHandle m = desktop.MonitorFromRect(c.rect, c.flags);
        // A negative index means no monitor: the handle must be 0, and the rest is skipped because
        // there is no work area to compare and the index must not reach the vector.
        if (c.monitor < 0) {
            EXPECT_EQ(m, 0u);
            continue;
        }
        ASSERT_NE(m, 0u);
        Rect work;
        ASSERT_TRUE(desktop.GetMonitorWorkArea(m, work));
        EXPECT_EQ(work, c.monitors[static_cast<std::size_t>(c.monitor)].work);
    }
}

TEST(SimDesktopMonitors, AtStartOneMonitorCoversTheScreenAndUnknownHandlesHaveNoWorkArea) {
    SimDesktop desktop;
    MonitorHandle m = desktop.MonitorFromRect({5000, 5000, 5100, 5100}, MONITOR_DEFAULTTONEAREST);
    Rect work;
    ASSERT_TRUE(desktop.GetMonitorWorkArea(m, work));
    // Without setMonitors the work area is the full 1280 x 1024, with no strip taken off. The
    // rectangle asked about is far outside, and only the nearest flag lets it find the monitor.
    EXPECT_EQ(work, (Rect{0, 0, 1280, 1024}));
    EXPECT_FALSE(desktop.GetMonitorWorkArea(0, work));
    EXPECT_FALSE(desktop.GetMonitorWorkArea(m + 2, work));
    EXPECT_EQ(desktop.callTexts({"MonitorFromRect"}),
              (std::vector<std::string>{"MonitorFromRect(5000,5000,5100,5100,2)"}));
}

TEST(SimDesktopHung, AHungWindowAnswersAfterItsTimeAndOthersAtOnce) {
    SimDesktop desktop;
    SimWindowSpec plain;
    WindowHandle fine = desktop.create(plain);
    WindowHandle hung = desktop.create(plain);
    desktop.setHung(hung, true);

    std::uint64_t start = desktop.now();
    EXPECT_TRUE(desktop.RespondsWithin(fine, 200));
    EXPECT_EQ(desktop.now(), start);
    // The probe of a hung window uses up its whole timeout on the simulated clock, so a caller
    // pays 200 ms for each such probe, while the probe of the other window cost nothing.
    EXPECT_FALSE(desktop.RespondsWithin(hung, 200));
    EXPECT_EQ(desktop.now(), start + 200);
    // A window that is gone has nothing to wait on.
    desktop.destroy(hung);
    // True means only that there is nothing to wait for; it does not show that the window still
    // exists.
    EXPECT_TRUE(desktop.RespondsWithin(hung, 200));
    EXPECT_EQ(desktop.callTexts({"RespondsWithin"}).size(), 3u);
}

TEST(SimDesktopWide, TheAnsiFormOfAWideTitleIsWindowsBestFitInCodePage1252) {
    // `wide` is the title in UTF-8, `ansi` the bytes a reader of code page 1252 gets.
    struct Case {
        const char* wide;
        const char* ansi;
    };
    // Two literals are split on purpose. A hex escape swallows every hex digit after it, so \x80
    // followed directly by 5 would be read as one escape, and two question marks followed by an
    // exclamation mark form a trigraph. In the Greek title, omega becomes O and alpha a, mu has
    // its own byte B5, and the two letters without a look-alike become '?'.
    const Case cases[] = {
        {"Notepad", "Notepad"},
        {"Caf\u00e9 \u20ac5", "Caf\xE9 \x80"
                              "5"},                     // in the code page
        {"\u03a9\u03bc\u03ad\u03b3\u03b1", "O\xB5??a"}, // look-alikes, else '?'
        {"\u041f\u0440\u0438", "???"},                  // Cyrillic
        {"\u65e5\u672c", "??"},                         // Japanese
        {"Microsoft\u200b Edge", "Microsoft? Edge"},    // zero-width space
        {"\U0001F600!", "??"
                        "!"}, // one '?' per UTF-16 unit
    };
    SimDesktop desktop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wide);
        SimWindowSpec desc;
        desc.wideCaption = c.wide;
        WindowHandle w = desktop.create(desc);
        char buffer[64];
        desktop.GetWindowTextA(w, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.ansi);
        EXPECT_EQ(desktop.GetWindowTextUtf8(w, 128), c.wide);
        // What a program reading ANSI shows of it, back in UTF-8.
        EXPECT_EQ(desktop.AnsiToUtf8(buffer), SimDesktop::ansiToUtf8Cp1252(c.ansi));
    }
    // A caption set the ANSI way reads the same wide, in UTF-8.
    SimWindowSpec desc;
    desc.caption = "Caf\xE9";
    WindowHandle w = desktop.create(desc);
    EXPECT_EQ(desktop.GetWindowTextUtf8(w, 128), "Caf\u00e9");
    // The limit counts the closing zero, so 4 leaves room for three characters and the accented
    // letter is cut off whole.
    EXPECT_EQ(desktop.GetWindowTextUtf8(w, 4), "Caf");
    desktop.destroy(w);
    EXPECT_EQ(desktop.GetWindowTextUtf8(w, 128), "");
}

// The code page lacks Cyrillic for paths too: an executable under a folder
// named so reads with '?' the ANSI way, whole the wide way; and a text typed
// in the code page's absence reads as an ANSI program gets it.
TEST(SimDesktopWide, AnExecutablesPathAndATypedTextReadThroughCodePage1252) {
    SimDesktop desktop;
    SimWindowSpec desc;
    desc.module = "C:\\\u041f\u0430\u043f\u043a\u0430\\app.exe"; // C:\Папка\app.exe
    WindowHandle w = desktop.create(desc);
    const std::uint32_t process = desktop.GetWindowProcessId(w);
    char buffer[128];
    desktop.GetProcessImageFileNameA(process, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "C:\\?????\\app.exe");
    EXPECT_EQ(desktop.GetProcessImageFileNameUtf8(process, 128), desc.module);
    // The limit counts characters, not UTF-8 bytes: 5 leaves four besides the zero, and the fourth
    // is a Cyrillic letter that takes two bytes. A limit in bytes would have cut it off.
    EXPECT_EQ(desktop.GetProcessImageFileNameUtf8(process, 5), "C:\\\u041f");
    // A process id that belongs to no window here gives an empty path.
    EXPECT_EQ(desktop.GetProcessImageFileNameUtf8(0x7FFF, 128), "");
    // The three Cyrillic letters become '?', while the long dash and the accented letter have
    // their own bytes in the page, 97 and E9.
    EXPECT_EQ(desktop.Utf8ToAnsi("\u0414\u043e\u043a \u2014 Caf\u00e9"), "??? \x97 Caf\xE9");
}

TEST(SimDesktopWide, CloakingAndTheVisibleFrameBelongToTheTopLevelWindow) {
    SimDesktop desktop;
    SimWindowSpec desc;
    desc.rect = {100, 100, 500, 400};
    desc.invisibleBorder = 7;
    WindowHandle top = desktop.create(desc);
    // The same spec is used again, so the child carries an invisible border of 7 as well. Its
    // visible frame is nevertheless its plain rectangle, because the border counts for top-level
    // windows only.
    desc.parent = top;
    desc.rect = {110, 130, 200, 160};
    WindowHandle child = desktop.create(desc);
    Rect frame;
    ASSERT_TRUE(desktop.GetVisibleFrame(top, frame));
    // The border of 7 is taken off the left, right and bottom, not off the top: 100 + 7, 500 - 7
    // and 400 - 7, with the top still at 100.
    EXPECT_EQ(frame, (Rect{107, 100, 493, 393}));
    ASSERT_TRUE(desktop.GetVisibleFrame(child, frame));
    EXPECT_EQ(frame, (Rect{110, 130, 200, 160}));
    EXPECT_FALSE(desktop.IsWindowCloaked(child));
    desktop.setCloaked(top, true);
    EXPECT_TRUE(desktop.IsWindowCloaked(top));
    EXPECT_TRUE(desktop.IsWindowCloaked(child));
    // The style bit stays: IsWindowVisible does not know.
    EXPECT_TRUE(desktop.IsWindowVisible(child));
    // Where DWM does not answer: not cloaked, and the window rectangle.
    desktop.setDwmAvailable(false);
    // The cloak set above has not been taken off; without DWM it simply cannot be seen, so a false
    // here does not prove that the window is shown.
    EXPECT_FALSE(desktop.IsWindowCloaked(top));
    ASSERT_TRUE(desktop.GetVisibleFrame(top, frame));
    EXPECT_EQ(frame, (Rect{100, 100, 500, 400}));
    desktop.destroy(top);
    EXPECT_FALSE(desktop.GetVisibleFrame(top, frame));
}

} // namespace
// --- what Windows refuses or undoes

// A window of a program that runs as administrator: every change fails with
// ERROR_ACCESS_DENIED while Veilon does not run as administrator too; reads work.
TEST(SimDesktopRefusals, AnElevatedProgramsWindowRefusesEveryChangeUnlessVeilonIsElevatedToo) {
    SimDesktop desktop;
    SimWindowSpec desc;
    desc.elevated = true;
    desc.caption = "Administrator: Command Prompt";
    desc.rect = {10, 20, 110, 120};
    // The layered bit is there so that SetLayeredWindowAttributes is refused for the window's
    // higher rights. Without it the call would fail in any case, for want of the bit.
    desc.exStyle = WS_EX_LAYERED;
    WindowHandle w = desktop.create(desc);
    ProcAddress proc =
        desktop.GetProcAddress(desktop.LoadLibraryA("user32.dll"), "SetLayeredWindowAttributes");
    const std::int32_t styleBefore = desktop.GetWindowLongA(w, GWL_STYLE);

    EXPECT_TRUE(desktop.RunsAtHigherIntegrity(w));
    // Turns each operation's own kind of answer into one bool. False alone is not proof of a
    // refusal, since EnableWindow also answers false when it does disable an enabled window; the
    // last error and the state checks after the loop settle it.
    struct Change {
        const char* name;
        std::function<bool()> call; // true when it reports success
    };
    const Change changes[] = {
        {"SetWindowLongA", [&] { return desktop.SetWindowLongA(w, GWL_STYLE, 0) != 0; }},
        {"SetWindowPos", [&] { return desktop.SetWindowPos(w, 0, 0, 0, 5, 5, 0); }},
        {"ShowWindow", [&] { return desktop.ShowWindow(w, SW_HIDE); }},
        {"EnableWindow", [&] { return desktop.EnableWindow(w, false); }},
        {"PostMessageA", [&] { return desktop.PostMessageA(w, WM_PAINT, 0, 0); }},
        {"SetLayeredWindowAttributes",
         [&] { return desktop.CallSetLayeredWindowAttributes(proc, w, 0, 9, LWA_ALPHA); }},
        {"RespondsWithin", [&] { return desktop.RespondsWithin(w, 200); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Cleared before each call so that the 5, ERROR_ACCESS_DENIED, must come from this call
        // and not from the one before.
        desktop.SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(desktop.GetLastError(), 5u);
    }
    // RespondsWithin was given 200 ms but is refused at once, so its false differs from that of a
    // hung window, which uses up the time.
    EXPECT_EQ(desktop.now(), 0u) << "a blocked probe waits for nothing";
    EXPECT_EQ(desktop.GetWindowLongA(w, GWL_STYLE), styleBefore);
    EXPECT_EQ(desktop.rectOf(w), (Rect{10, 20, 110, 120}));
    EXPECT_TRUE(desktop.IsWindowEnabled(w));
    EXPECT_FALSE(desktop.layered(w).set);
    char text[64];
    EXPECT_GT(desktop.GetWindowTextA(w, text, 64), 0);

    // Unreadable integrity levels hide the cause, not the refusal.
    desktop.setIntegrityReadable(false);
    // False here means either not higher or not known. Code that relies on this answer alone would
    // take the window for a changeable one, yet the SetWindowPos after it still fails.
    EXPECT_FALSE(desktop.RunsAtHigherIntegrity(w));
    EXPECT_FALSE(desktop.SetWindowPos(w, 0, 0, 0, 5, 5, 0));
    // With this switched off the probe gets through and answers true although changes are still
    // refused, so a window that responds is not necessarily one that can be changed.
    desktop.setProbeOfRefusedBlocked(false);
    EXPECT_TRUE(desktop.RespondsWithin(w, 200));

    desktop.setIntegrityReadable(true);
    desktop.setRunningAsAdministrator(true);
    // The comparison is with Veilon's own rights: the window is as elevated as before, but no
    // longer higher.
    EXPECT_FALSE(desktop.RunsAtHigherIntegrity(w));
    EXPECT_TRUE(desktop.SetWindowPos(w, 0, 0, 0, 5, 5, 0));
    EXPECT_TRUE(desktop.CallSetLayeredWindowAttributes(proc, w, 0, 9, LWA_ALPHA));
    // Flags 0 both move and size, so the call that was refused earlier now puts the window at
    // (0,0) with 5 x 5.
    EXPECT_EQ(desktop.rectOf(w), (Rect{0, 0, 5, 5}));
}

// A window drawn with UpdateLayeredWindow has no attributes to read; once
// SetLayeredWindowAttributes is called on it its own drawing fails, until its
// layered bit is cleared and set again.
TEST(SimDesktopRefusals, SetLayeredWindowAttributesBreaksAWindowDrawnWithUpdateLayeredWindow) {
    SimDesktop desktop;
    SimWindowSpec desc;
    desc.exStyle = WS_EX_LAYERED;
    desc.drawsWithUpdateLayeredWindow = true;
    WindowHandle w = desktop.create(desc);
    ProcAddress proc =
        desktop.GetProcAddress(desktop.LoadLibraryA("user32.dll"), "SetLayeredWindowAttributes");
    Color key = 1;
    std::uint8_t alpha = 1;
    std::uint32_t flags = 1;
    EXPECT_TRUE(desktop.updateLayeredWorks(w));
    // The window is layered and draws correctly, yet there is nothing to read. A failed read
    // therefore marks a window whose drawing a call of SetLayeredWindowAttributes would break.
    EXPECT_FALSE(desktop.GetLayeredWindowAttributes(w, key, alpha, flags));

    ASSERT_TRUE(desktop.CallSetLayeredWindowAttributes(proc, w, 0x0000FF, 128, LWA_ALPHA));
    EXPECT_FALSE(desktop.updateLayeredWorks(w));
    ASSERT_TRUE(desktop.GetLayeredWindowAttributes(w, key, alpha, flags));
    EXPECT_EQ(key, 0x0000FFu);
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(flags, static_cast<std::uint32_t>(LWA_ALPHA));

    desktop.SetWindowLongA(w, GWL_EXSTYLE, 0);
    // Clearing the bit does not bring the drawing back by itself, because a window that is not
    // layered cannot draw this way. Only setting it again does, and the attributes set before are
    // gone by then.
    EXPECT_FALSE(desktop.updateLayeredWorks(w));
    desktop.SetWindowLongA(w, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_TRUE(desktop.updateLayeredWorks(w));
    EXPECT_FALSE(desktop.GetLayeredWindowAttributes(w, key, alpha, flags));
}

// Two monitors, 96 and 144 dpi: a top-level window moved across them is
// resized by its program to the rectangle WM_DPICHANGED suggests; moved first
// and sized second it keeps the size given. A child is not rescaled.
TEST(SimDesktopRefusals, AMoveOntoAnotherScaleResizesTheWindowAfterTheMove) {
    SimDesktop desktop;
    // Each monitor's third value is its dpi. The two meet at x 1280, and the step from 96 to 144
    // is a factor of 1.5.
    desktop.setMonitors({{{0, 0, 1280, 1024}, {0, 0, 1280, 984}, 96},
                         {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1040}, 144}});
    EXPECT_EQ(desktop.GetDpiForMonitor(desktop.MonitorFromRect({1300, 10, 1310, 20}, 0)), 144u);
    EXPECT_EQ(desktop.GetDpiForMonitor(desktop.MonitorFromRect({10, 10, 20, 20}, 0)), 96u);
    struct Case {
        const char* name;
        std::vector<std::uint32_t> flags; // SetWindowPos calls, each to (1400, 100) 400 x 300
        Rect expected;
    };
    // In one call the 400 x 300 asked for is scaled after the move to 600 x 450, which ends at
    // (2000,550). In two calls the rescaling happens on the move, and the size given second,
    // already on the new monitor, stays 400 x 300.
    const Case cases[] = {
        {"in one call", {0}, {1400, 100, 2000, 550}},
        {"moved, then sized", {SWP_NOSIZE, SWP_NOMOVE}, {1400, 100, 1800, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, starting on the 96 dpi monitor, since the change of scale
        // happens only when a move crosses from one to the other.
        WindowHandle w = makeWindow(desktop, 0, 0, {100, 100, 500, 400});
        for (std::uint32_t flags : c.flags)
            desktop.SetWindowPos(w, 0, 1400, 100, 400, 300, flags);
        EXPECT_EQ(desktop.rectOf(w), c.expected);
    }
    WindowHandle w = makeWindow(desktop, 0, 0, {1400, 100, 2000, 550});
    desktop.SetWindowPos(w, 0, 200, 100, 600, 450, 0);
    // The same rule downwards: 600 x 450 divided by 1.5 gives 400 x 300.
    EXPECT_EQ(desktop.rectOf(w), (Rect{200, 100, 600, 400})) << "and back to 96 dpi";
    WindowHandle parent = makeWindow(desktop, 0, 0, {1000, 0, 2000, 500});
    WindowHandle child = makeWindow(desktop, parent, 0, {1000, 0, 1100, 100});
    desktop.SetWindowPos(child, 0, 500, 0, 100, 100, 0);
    // The child goes from x 1000 to 1000 + 500 = 1500, across the border between the monitors, and
    // still keeps its 100 x 100.
    EXPECT_EQ(desktop.rectOf(child), (Rect{1500, 0, 1600, 100}));
}

} // namespace veilon::test

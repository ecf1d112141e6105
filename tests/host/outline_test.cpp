// The selected window outlined on the screen: the delay after a selection, the
// three flashes, the windows that get none, a new selection replacing a running
// outline, and the outline window as one of the program's own windows.
#include <functional>
#include <optional>

#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;
using winapi::Point;
using winapi::SimMonitor;
using winapi::SimWindowSpec;

class OutlineTest : public ProgramTest {
protected:
    const forms::HeadlessBackend::OutlineState& outline() const { return backend.outline(); }
    // Whether the outline window is on the desktop and visible there.
    bool frameOnDesktop() const {
        return outline().window && desktop.exists(outline().window) &&
               desktop.hasVisibleBit(outline().window);
    }
    void rescan() { form1().Button1->userClick(); }
    bool listed(WindowHandle w) const {
        const auto& list = ui::Form1->WindowHandles;
        return std::find(list.begin(), list.end(), w) != list.end();
    }
    // When the frame went on and off the screen, in ms from now, over `span` ms.
    std::vector<std::pair<std::uint64_t, bool>> timeline(std::uint64_t span) {
        std::vector<std::pair<std::uint64_t, bool>> out;
        bool shown = frameOnDesktop();
        for (std::uint64_t t = 1; t <= span; ++t) {
            advance(1);
            if (frameOnDesktop() != shown) {
                shown = !shown;
                out.emplace_back(t, shown);
            }
        }
        return out;
    }
};

TEST_F(OutlineTest, ASelectionThatRestsIsOutlinedThreeTimesWithoutTakingTheActivation) {
    WindowHandle notepad = window("Notepad");
    desktop.setRect(notepad, {100, 120, 500, 420});
    startAndScan();
    form1().RxTrayIcon1.userClick();
    desktop.setForegroundWindow(form1().handle());
    select(notepad);
    // Nothing before the selection has rested; the window is made when first needed.
    advance(149);
    EXPECT_EQ(outline().window, 0u);
    advance(1);
    ASSERT_TRUE(frameOnDesktop());
    WindowHandle frame = outline().window;
    EXPECT_EQ(outline().rect, (Rect{100, 120, 500, 420}));
    EXPECT_EQ(outline().thickness, 3);
    char cls[64];
    desktop.GetClassNameA(frame, cls, sizeof cls);
    EXPECT_STREQ(cls, "VeilonOutline");
    std::int32_t ex = desktop.GetWindowLongA(frame, winapi::GWL_EXSTYLE);
    for (std::int32_t bit :
         {winapi::WS_EX_TOPMOST, winapi::WS_EX_TOOLWINDOW, winapi::WS_EX_NOACTIVATE,
          winapi::WS_EX_LAYERED, winapi::WS_EX_TRANSPARENT})
        EXPECT_TRUE(ex & bit) << bit;
    // On top of everything, the main window's top-most band included.
    EXPECT_EQ(desktop.GetWindow(form1().handle(), winapi::GW_HWNDFIRST), frame);
    EXPECT_EQ(desktop.GetForegroundWindow(), form1().handle());
    // The pointer inside the frame finds the outlined window.
    EXPECT_EQ(desktop.WindowFromPoint({300, 270}), notepad);
    EXPECT_EQ(desktop.WindowFromPoint({101, 121}), notepad);

    // On 180 ms, off 120 ms, three times, then gone.
    using Step = std::pair<std::uint64_t, bool>;
    EXPECT_EQ(
        timeline(1200),
        (std::vector<Step>{{180, false}, {300, true}, {480, false}, {600, true}, {780, false}}));
    EXPECT_EQ(outline().shows, 3);
    EXPECT_EQ(outline().windowsMade, 1);
    EXPECT_FALSE(form1().Outline.running());
    EXPECT_TRUE(desktop.exists(frame));
    EXPECT_TRUE(backend.dialogs().empty());
}

TEST_F(OutlineTest, NoOutlineForWindowsThatCannotBeSeen) {
    struct Case {
        const char* name;
        Rect rect;
        std::function<void(SimDesktop&, WindowHandle)> after; // once the scan listed it
        bool outlined;
    };
    const Rect onScreen{100, 100, 300, 200};
    const std::vector<Case> cases = {
        {"a plain window", onScreen, nullptr, true},
        {"partly on the screen", {-150, -50, 50, 60}, nullptr, true},
        {"destroyed since the scan", onScreen, [](SimDesktop& d, WindowHandle w) { d.destroy(w); },
         false},
        {"hidden since the scan", onScreen,
         [](SimDesktop& d, WindowHandle w) { d.setVisible(w, false); }, false},
        {"minimised", onScreen,
         [](SimDesktop& d, WindowHandle w) {
             d.setStyle(w, winapi::WS_VISIBLE | winapi::WS_MINIMIZE);
         },
         false},
        {"empty", {100, 100, 100, 200}, nullptr, false},
        {"upside down", {100, 200, 300, 100}, nullptr, false},
        {"left of the screen", {-500, 100, -1, 200}, nullptr, false},
        {"below the screen", {100, 1024, 300, 1200}, nullptr, false},
        {"minimised the old way, far off", {-32000, -32000, -31840, -31970}, nullptr, false},
        // Another virtual desktop, a suspended Store app: WS_VISIBLE, but not on the screen.
        {"cloaked by the system", onScreen,
         [](SimDesktop& d, WindowHandle w) { d.setCloaked(w, true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        WindowHandle w = window("Target");
        desktop.setRect(w, c.rect);
        startAndScan();
        if (c.after) c.after(desktop, w);
        int shows = outline().shows;
        select(w);
        advance(1000);
        EXPECT_EQ(outline().shows, shows + (c.outlined ? 1 : 0) * 3);
        if (c.outlined) {
            EXPECT_EQ(outline().rect, c.rect);
        }
        // Nothing is reported.
        EXPECT_TRUE(shown(DialogKind::Message).empty());
        EXPECT_TRUE(shown(DialogKind::Error).empty());
        if (desktop.exists(w)) desktop.destroy(w);
    }
}

TEST_F(OutlineTest, TheFrameLiesOnTheWindowsVisibleEdgeNotAroundItsInvisibleBorders) {
    struct Case {
        const char* name;
        Rect rect;
        int invisibleBorder;
        std::int32_t style; // besides WS_VISIBLE
        bool dwm;           // whether the system tells the visible frame
        Rect outlined;
    };
    const std::vector<SimMonitor> twoMonitors = {{{0, 0, 1280, 1024}, {0, 0, 1280, 984}},
                                                 {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1040}}};
    const std::vector<Case> cases = {
        {"resize borders left, right and bottom",
         {100, 100, 500, 400},
         7,
         0,
         true,
         {107, 100, 493, 393}},
        {"no visible frame told: the window rectangle",
         {100, 100, 500, 400},
         7,
         0,
         false,
         {100, 100, 500, 400}},
        // Its borders would lie on the first monitor and below the taskbar.
        {"maximised on the second monitor",
         {1272, -8, 3208, 1048},
         8,
         winapi::WS_MAXIMIZE,
         true,
         {1280, 0, 3200, 1040}},
        {"maximised, no visible frame told: kept to its monitor",
         {1272, -8, 3208, 1048},
         8,
         winapi::WS_MAXIMIZE,
         false,
         {1280, 0, 3200, 1048}},
        // Its borders reach past every edge of its monitor, over the second one.
        {"maximised on the first monitor, no visible frame told: inside it on every edge",
         {-8, -8, 1288, 1032},
         8,
         winapi::WS_MAXIMIZE,
         false,
         {0, 0, 1280, 1024}},
        // A window the user placed across both monitors keeps its whole frame.
        {"across both monitors", {1000, 100, 1600, 500}, 0, 0, true, {1000, 100, 1600, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        desktop.setMonitors(twoMonitors);
        desktop.setDwmAvailable(c.dwm);
        SimWindowSpec desc;
        desc.caption = "Target";
        desc.rect = c.rect;
        desc.invisibleBorder = c.invisibleBorder;
        desc.style = c.style;
        WindowHandle w = desktop.create(desc);
        startAndScan();
        select(w);
        advance(150);
        ASSERT_TRUE(frameOnDesktop());
        EXPECT_EQ(outline().rect, c.outlined);
        // What the position fields and rules mean stays the window rectangle.
        EXPECT_EQ(form1().Edit1->text(), std::to_string(c.rect.Left));
        EXPECT_EQ(form1().Edit3->text(), std::to_string(c.rect.width()));
        desktop.destroy(w);
    }
}

TEST_F(OutlineTest, NoOutlineForACloakedWindowsChild) {
    WindowHandle parent = window("Store app");
    WindowHandle child = window("Content", "Button", parent);
    desktop.setRect(child, {20, 30, 120, 60});
    startAndScan();
    ASSERT_TRUE(listed(child));
    desktop.setCloaked(parent, true);
    select(child);
    advance(1000);
    EXPECT_EQ(outline().shows, 0);
    desktop.setCloaked(parent, false);
    select(child);
    advance(1000);
    EXPECT_EQ(outline().shows, 3);
}

TEST_F(OutlineTest, NoOutlineForAnInvisibleParentsChildNorForTheNodeOfNoWindow) {
    WindowHandle parent = window("Parent");
    WindowHandle child = window("Child", "Button", parent);
    desktop.setRect(child, {20, 30, 120, 60});
    startAndScan();
    desktop.setVisible(parent, false);
    select(child);
    advance(1000);
    // The pointed-window capture's node of no window.
    desktop.setForegroundWindow(0);
    backend.answer([](const forms::DialogRecord&, forms::Form*) {
        ui::Form3->BitBtn1->userClick();
        return forms::DialogAnswer{};
    });
    form1().RxTrayIcon1.userDoubleClickMessage();
    ASSERT_EQ(form1().WindowHandles.back(), 0u);
    form1().Tree->userClickNode(form1().Tree->root(form1().Tree->rootCount() - 1));
    advance(1000);
    EXPECT_EQ(outline().shows, 0);
    EXPECT_EQ(outline().window, 0u);
    EXPECT_TRUE(shown(DialogKind::Error).empty());
}

TEST_F(OutlineTest, ANewSelectionEndsTheRunningOutlineAtOnceAndStartsItsOwn) {
    WindowHandle a = window("A"), b = window("B");
    desktop.setRect(a, {10, 10, 200, 200});
    desktop.setRect(b, {300, 300, 600, 500});
    startAndScan();
    select(a);
    advance(200);
    ASSERT_TRUE(frameOnDesktop());
    EXPECT_EQ(outline().rect, (Rect{10, 10, 200, 200}));
    select(b);
    EXPECT_FALSE(frameOnDesktop());
    // A's flashes do not come back while B's selection rests.
    advance(149);
    EXPECT_FALSE(frameOnDesktop());
    advance(1);
    ASSERT_TRUE(frameOnDesktop());
    EXPECT_EQ(outline().rect, (Rect{300, 300, 600, 500}));
    advance(1000);
    EXPECT_EQ(outline().shows, 1 + 3);
    EXPECT_EQ(outline().windowsMade, 1);

    // Selections that do not rest are not outlined: only the last one is.
    select(a);
    advance(100);
    select(b);
    advance(100);
    select(a);
    advance(149);
    EXPECT_EQ(outline().shows, 4);
    advance(1);
    EXPECT_EQ(outline().shows, 5);
    EXPECT_EQ(outline().rect, (Rect{10, 10, 200, 200}));
}

TEST_F(OutlineTest, KeysThatMoveTheSelectionOutlineAndOtherKeysDoNot) {
    WindowHandle a = window("A"), b = window("B");
    desktop.setRect(b, {300, 300, 600, 500});
    startAndScan();
    forms::TreeView& tree = *form1().Tree;
    ASSERT_EQ(form1().SelectedWindow(), a);
    // The scan's own selection is not outlined, nor a key that leaves it.
    tree.userKey(winapi::VK_RETURN);
    advance(1000);
    EXPECT_EQ(outline().shows, 0);
    tree.userKey(0x28 /* VK_DOWN */, tree.nodeAt(1));
    ASSERT_EQ(form1().SelectedWindow(), b);
    advance(150);
    EXPECT_TRUE(frameOnDesktop());
    EXPECT_EQ(outline().rect, (Rect{300, 300, 600, 500}));
    advance(1000);
    tree.userKey(0x10 /* VK_SHIFT */);
    advance(1000);
    EXPECT_EQ(outline().shows, 3);
    // A click outlines the selected node again.
    tree.userClickNode(nullptr);
    advance(1000);
    EXPECT_EQ(outline().shows, 6);
    // A window item of the tray menu selects the first node: not outlined, but
    // the key that moves back to the second is.
    form1().Popup.item(0)->userClick(*app);
    ASSERT_EQ(form1().SelectedWindow(), a);
    tree.userKey(0x10 /* VK_SHIFT */);
    advance(1000);
    EXPECT_EQ(outline().shows, 6);
    tree.userKey(0x28 /* VK_DOWN */, tree.nodeAt(1));
    advance(1000);
    EXPECT_EQ(outline().shows, 9);
    EXPECT_EQ(outline().rect, (Rect{300, 300, 600, 500}));
}

TEST_F(OutlineTest, TheOutlineDoesNotFollowAWindowThatMoves) {
    WindowHandle w = window("Moving");
    desktop.setRect(w, {100, 100, 300, 300});
    startAndScan();
    select(w);
    advance(150);
    desktop.setRect(w, {400, 400, 600, 600});
    advance(300); // the second flash
    ASSERT_TRUE(frameOnDesktop());
    EXPECT_EQ(outline().rect, (Rect{100, 100, 300, 300}));
}

TEST_F(OutlineTest, TheFrameIsThreePixelsAt96DpiScaledWithTheMonitor) {
    WindowHandle w = window("Scaled");
    startAndScan();
    for (auto [dpi, thickness] : {std::pair{96, 3}, {120, 4}, {144, 5}, {192, 6}}) {
        backend.setMonitorDpi(dpi);
        select(w);
        advance(150);
        EXPECT_EQ(outline().thickness, thickness) << dpi;
    }
}

TEST_F(OutlineTest, ADestroyedOutlineWindowIsMadeAgainByTheNextOutline) {
    WindowHandle w = window("Target");
    startAndScan();
    select(w);
    advance(1000);
    WindowHandle first = outline().window;
    ASSERT_NE(first, 0u);
    desktop.destroy(first);
    EXPECT_EQ(form1().Outline.handle(), 0u);
    select(w);
    advance(150);
    EXPECT_TRUE(frameOnDesktop());
    EXPECT_NE(outline().window, first);
    EXPECT_EQ(outline().windowsMade, 2);
    // Destroyed while it flashes: the next flash makes it again.
    desktop.destroy(outline().window);
    advance(300);
    EXPECT_TRUE(frameOnDesktop());
    EXPECT_EQ(outline().windowsMade, 3);
    EXPECT_TRUE(backend.dialogs().empty());
}

TEST_F(OutlineTest, AWindowManagerFailureMeansNoOutlineAndNoError) {
    WindowHandle w = window("Target");
    startAndScan();
    for (const char* call : {"IsWindowVisible", "IsWindowCloaked", "GetWindowLongA",
                             "GetVisibleFrame", "MonitorFromRect"}) {
        SCOPED_TRACE(call);
        select(w);
        desktop.failCall(call);
        advance(1000);
        desktop.clearFaults();
        EXPECT_EQ(outline().shows, 0);
        EXPECT_TRUE(shown(DialogKind::Error).empty());
    }
}

TEST_F(OutlineTest, TheOutlineWindowIsOwnToTheScanAndTheTrayMenuUnlessSelfWindowsAreShown) {
    WindowHandle w = window("Target");
    startAndScan();
    select(w);
    advance(150);
    ASSERT_TRUE(frameOnDesktop());
    WindowHandle frame = outline().window;
    // Visible and without caption, it would pass the default options.
    rescan();
    EXPECT_FALSE(listed(frame));
    for (std::size_t i = 0; i < form1().Popup.count(); ++i)
        EXPECT_NE(form1().Popup.item(i)->caption(), "VeilonOutline");
    ui::Form2->CheckBox2->setChecked(true); // "Show Self windows"
    rescan();
    EXPECT_TRUE(listed(frame));
    EXPECT_EQ(form1().Popup.item(0)->caption(), "VeilonOutline");
    // Hidden again, it is left out with the invisible windows shown as well.
    ui::Form2->CheckBox2->setChecked(false);
    ui::Form2->CheckBox4->setChecked(true);
    advance(1000);
    rescan();
    EXPECT_FALSE(listed(frame));
}

TEST_F(OutlineTest, EnforcementLeavesTheOutlineWindowAlone) {
    WindowHandle w = window("Target");
    winapi::SimWindowSpec stranger;
    stranger.className = "VeilonOutline";
    WindowHandle foreign = desktop.create(stranger);
    startAndScan();
    select(w);
    advance(150);
    ASSERT_TRUE(frameOnDesktop());
    WindowHandle frame = outline().window;
    std::int32_t exBefore = desktop.GetWindowLongA(frame, winapi::GWL_EXSTYLE);
    rules::TSavedWindow rule;
    rule.ClassName = "VeilonOutline";
    rule.ByClass = true;
    rule.Style = winapi::WS_POPUP | winapi::WS_CAPTION;
    rule.SaveVisibility = true;
    rule.Invisible = true;
    ui::Form4->Rules.SavedWindows[0] = rule;
    ui::Form4->Rules.SavedCount = 1;
    advance(3500); // enforcement armed, then a tick
    const rules::AppliedHandles& applied = form1().Enforcement.applied();
    EXPECT_TRUE(applied.contains(foreign)); // the rule matches the class
    EXPECT_FALSE(applied.contains(frame));
    EXPECT_EQ(desktop.GetWindowLongA(frame, winapi::GWL_EXSTYLE), exBefore);
    EXPECT_EQ(desktop.GetWindowLongA(frame, winapi::GWL_STYLE) & winapi::WS_CAPTION, 0);
}

} // namespace
} // namespace veilon::test

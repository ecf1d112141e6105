// The find dialog's finder on the simulated desktop: pressed and dragged over
// other programs' windows, the window under the pointer is outlined and its
// facts shown, read once each time another window comes under it; letting
// go selects its node (the top-level window's with Shift); Escape, capture
// lost and a release over the dialog cancel; a window gone, hung, refused,
// not listed or Veilon's own.
#include "inventory/window_at_point.h"
#include "inventory/window_search.h"
#include "program_fixture.h"
#include "res/resource_ids.h"
#include "ui/findwnd.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using winapi::Point;

class FinderTest : public ProgramTest {
protected:
    WindowHandle notepad = 0, text = 0, chat = 0;

    // Two programs left of and above the main window, which stays on top.
    void SetUp() override {
        notepad = program("Untitled - Notepad", "Notepad", {20, 20, 340, 240});
        text = child(notepad, "", "Edit", {30, 60, 330, 230});
        chat = program("Team talk", "ChatWindowClass", {380, 20, 700, 240});
    }
    WindowHandle program(std::string caption, std::string cls, Rect rect, bool elevated = false) {
        SimWindowSpec desc;
        desc.caption = std::move(caption);
        desc.className = std::move(cls);
        desc.rect = rect;
        desc.elevated = elevated;
        return desktop.create(desc);
    }
    WindowHandle child(WindowHandle parent, std::string caption, std::string cls, Rect rect,
                       std::int32_t style = 0, bool enabled = true) {
        SimWindowSpec desc;
        desc.parent = parent;
        desc.caption = std::move(caption);
        desc.className = std::move(cls);
        desc.rect = rect;
        desc.style = winapi::WS_CHILD | style;
        desc.enabled = enabled;
        return desktop.create(desc);
    }
    static Point inside(const Rect& r) { return {r.Left + 5, r.Top + 5}; }

    ui::TFindForm& find() { return *form1().FindForm; }
    forms::DragPicture& finder() { return *find().Finder; }
    // The main window shown and Ctrl+F pressed in it.
    void openFinder() {
        startAndScan();
        form1().RxTrayIcon1.userClick();
        ASSERT_TRUE(form1().userShortCut('F', forms::kCtrl));
        ASSERT_TRUE(find().visible());
    }
    // The button goes down on the finder, in the dialog.
    void press() {
        Rect dialog = desktop.rectOf(find().handle());
        finder().userPress({dialog.Left + 20, dialog.Bottom - 20});
    }
    void moveTo(Point p) { finder().userMove(p); }
    std::string result() { return find().ResultText->caption(); }
    std::string title() { return find().TitleValue->caption(); }
    std::string cls() { return find().ClassValue->caption(); }
    // How often the facts of a window were read: each reading asks its thread once.
    std::size_t factReads() { return desktop.callTexts({"GetWindowThreadId"}).size(); }
    bool outlined(const Rect& r) { return backend.outline().shown && backend.outline().rect == r; }
};

TEST_F(FinderTest, MovesOverSeveralWindowsOutlineAndDescribeEachReadOncePerWindow) {
    openFinder();
    press();
    ASSERT_TRUE(finder().dragging());
    EXPECT_EQ(finder().shownIconId(), IDI_FINDER_EMPTY) << "the target is lifted out";
    EXPECT_EQ(result(), "Veilon's own windows are not picked.") << "it starts over the dialog";
    EXPECT_FALSE(backend.outline().shown);

    desktop.clearCalls();
    moveTo({25, 25}); // the title bar of Notepad
    EXPECT_EQ(title(), "Untitled - Notepad");
    EXPECT_EQ(cls(), "Notepad");
    EXPECT_EQ(find().HandleValue->caption(), inventory::handleText(notepad));
    EXPECT_TRUE(outlined(desktop.rectOf(notepad)));
    EXPECT_EQ(factReads(), 1u);
    moveTo({26, 27});
    moveTo({300, 40});
    EXPECT_EQ(factReads(), 1u) << "the same window: nothing read again";

    moveTo({100, 100}); // its text area
    EXPECT_EQ(cls(), "Edit");
    EXPECT_EQ(find().HandleValue->caption(), inventory::handleText(text));
    EXPECT_TRUE(outlined(desktop.rectOf(text)));
    moveTo({500, 100});
    EXPECT_EQ(title(), "Team talk");
    EXPECT_TRUE(outlined(desktop.rectOf(chat)));
    EXPECT_EQ(factReads(), 3u);
    // The frame moved from window to window without going off the screen.
    EXPECT_EQ(backend.outline().shows, 1);
    EXPECT_EQ(backend.outline().hides, 0);
    EXPECT_EQ(backend.outline().moves, 2);
    // The timer of the flashes does not run meanwhile.
    advance(1000);
    EXPECT_TRUE(outlined(desktop.rectOf(chat)));

    moveTo({1270, 10}); // the bare desktop
    EXPECT_EQ(result(), "No window under the pointer.");
    EXPECT_EQ(title(), "");
    EXPECT_FALSE(backend.outline().shown);

    moveTo({100, 100});
    finder().userRelease({100, 100});
    EXPECT_FALSE(finder().dragging());
    EXPECT_EQ(finder().shownIconId(), IDI_FINDER);
    EXPECT_EQ(form1().SelectedWindow(), text);
    // As a click in the tree selects it: status bar, property boxes, outline.
    EXPECT_EQ(form1().StatusBar1->panelText(0), "Edit");
    EXPECT_EQ(form1().Tree->selected()->parent()->text(), "Untitled - Notepad");
    EXPECT_EQ(cls(), "Edit");
    EXPECT_FALSE(backend.outline().shown);
    advance(150);
    EXPECT_TRUE(outlined(desktop.rectOf(text))) << "flashed as after a click";
    EXPECT_TRUE(shown(forms::DialogKind::Error).empty());
}

TEST_F(FinderTest, ShiftAsTheButtonGoesUpPicksTheTopLevelWindow) {
    openFinder();
    EXPECT_NE(find().FinderHint->caption().find("Shift"), std::string::npos)
        << "the dialog says the key";
    press();
    moveTo({100, 100});
    ASSERT_EQ(find().HandleValue->caption(), inventory::handleText(text));
    finder().userRelease({100, 100}, forms::kShift);
    EXPECT_EQ(form1().SelectedWindow(), notepad);
    EXPECT_EQ(title(), "Untitled - Notepad");
}

TEST_F(FinderTest, EscapeLostCaptureAndAReleaseOverTheDialogCancel) {
    openFinder();
    form1().Tree->userClickNode(form1().Tree->nodeAt(0));
    const WindowHandle before = form1().SelectedWindow();
    const std::string beforeTitle = title();
    advance(1000);
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"Escape",
         [&] { EXPECT_TRUE(find().userShortCut(winapi::VK_ESCAPE, 0, find().SearchText)); }},
        {"capture taken by another program", [&] { finder().userCancel(); }},
        {"released over the dialog",
         [&] { finder().userRelease(inside(desktop.rectOf(find().handle()))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press();
        moveTo({500, 100});
        ASSERT_TRUE(outlined(desktop.rectOf(chat)));
        c.end();
        EXPECT_FALSE(finder().dragging());
        EXPECT_FALSE(backend.outline().shown);
        EXPECT_EQ(form1().SelectedWindow(), before);
        EXPECT_EQ(result(), "Pointing cancelled: nothing selected.");
        EXPECT_EQ(title(), beforeTitle) << "the facts of the selection again";
        EXPECT_TRUE(find().visible()) << "Escape ended the drag, not the dialog";
        advance(1000);
        EXPECT_FALSE(backend.outline().shown);
    }
    // Escape with no drag closes the dialog, as before.
    EXPECT_TRUE(find().userShortCut(winapi::VK_ESCAPE, 0, find().SearchText));
    EXPECT_FALSE(find().visible());
}

TEST_F(FinderTest, AWindowGoneWhilePointedAtOrOnReleaseSelectsNothingAndIsSaidSo) {
    openFinder();
    const WindowHandle before = form1().SelectedWindow();
    press();
    moveTo({500, 100});
    desktop.destroy(chat);
    advance(250); // the pointer rests on it
    EXPECT_EQ(title(), "This window no longer exists.");
    EXPECT_FALSE(backend.outline().shown);
    finder().userRelease({500, 100});
    EXPECT_EQ(form1().SelectedWindow(), before);
    EXPECT_EQ(result(), "The window closed before it could be selected: nothing selected.");
    EXPECT_EQ(title(), "This window no longer exists.");

    // Gone between the last move and the release.
    press();
    moveTo({100, 100});
    desktop.destroy(notepad);
    finder().userRelease({100, 100}, forms::kShift);
    EXPECT_EQ(form1().SelectedWindow(), before);
    EXPECT_EQ(title(), "This window no longer exists.");
    EXPECT_TRUE(shown(forms::DialogKind::Error).empty());
}

// The window described closes under the resting pointer and another shows
// in its place: letting go selects the one now there, not "closed".
TEST_F(FinderTest, AWindowThatClosedUnderTheRestingPointerGivesWayToTheOneNowThere) {
    openFinder();
    press();
    moveTo({500, 100});
    ASSERT_EQ(title(), "Team talk");
    desktop.destroy(chat);
    const WindowHandle replacement = program("Call ended", "ChatWindowClass", {380, 20, 700, 240});
    ASSERT_NE(replacement, chat);
    advance(250);
    EXPECT_EQ(title(), "This window no longer exists.") << "seen closing while the pointer rests";
    finder().userRelease({500, 100});
    EXPECT_EQ(form1().SelectedWindow(), replacement);
    EXPECT_EQ(title(), "Call ended");
    EXPECT_EQ(result(), "The list was refreshed to show this window.");

    // With Shift: the top-level window of the one now there.
    const WindowHandle pane = child(replacement, "", "Pane", {400, 60, 680, 220});
    form1().Button1->userClick();
    press();
    moveTo({500, 100});
    ASSERT_EQ(cls(), "Pane");
    desktop.destroy(pane);
    child(replacement, "", "Pane", {400, 60, 680, 220});
    finder().userRelease({500, 100}, forms::kShift);
    EXPECT_EQ(form1().SelectedWindow(), replacement);
    EXPECT_TRUE(shown(forms::DialogKind::Error).empty());
}

TEST_F(FinderTest, VeilonsOwnWindowsAndTheOutlineAreNeverPicked) {
    openFinder();
    press();
    moveTo({100, 100});
    ASSERT_TRUE(outlined(desktop.rectOf(text)));
    // On the frame itself: the window under it.
    moveTo({31, 61});
    EXPECT_EQ(cls(), "Edit");
    // The main window, which lies over the other programs.
    moveTo(inside(desktop.rectOf(form1().handle())));
    EXPECT_EQ(result(), "Veilon's own windows are not picked.");
    EXPECT_EQ(title(), "");
    EXPECT_FALSE(backend.outline().shown);
    // A dialog of Veilon's that the scan does not count as its own: the
    // chooser, shown beside the others.
    ui::Form3->Show();
    desktop.setRect(ui::Form3->handle(), {20, 600, 300, 800});
    moveTo({100, 700});
    EXPECT_EQ(result(), "Veilon's own windows are not picked.");
    EXPECT_FALSE(backend.outline().shown);
    const WindowHandle before = form1().SelectedWindow();
    finder().userRelease(inside(desktop.rectOf(form1().handle())));
    EXPECT_EQ(form1().SelectedWindow(), before);
    EXPECT_EQ(result(), "Veilon's own windows are not picked: nothing selected.");
}

TEST_F(FinderTest, ADisabledChildAndOneUnderAGroupBoxAreFound) {
    WindowHandle dialog = program("Settings", "#32770", {20, 260, 340, 560});
    // A label drawn on the group box: above it in the z-order, both let the
    // pointer through.
    WindowHandle caption = child(dialog, "Speed:", "Static", {40, 420, 120, 440});
    WindowHandle group =
        child(dialog, "Options", "Button", {30, 300, 330, 450}, winapi::BS_GROUPBOX);
    WindowHandle box = child(dialog, "Fast", "Button", {40, 320, 140, 340}); // under the group box
    WindowHandle off = child(dialog, "Apply", "Button", {40, 500, 140, 525}, 0, false);
    WindowHandle label = child(dialog, "Name:", "Static", {200, 500, 300, 540});
    WindowHandle field = child(dialog, "", "Edit", {210, 510, 290, 530}); // under the label
    // Buttons that touch: side by side, and one above the other. A rectangle
    // holds its left and top edges, not its right and bottom ones.
    WindowHandle left = child(dialog, "Back", "Button", {40, 460, 140, 480});
    WindowHandle right = child(dialog, "Next", "Button", {140, 460, 240, 480});
    WindowHandle upper = child(dialog, "Up", "Button", {250, 455, 330, 475});
    WindowHandle lower = child(dialog, "Down", "Button", {250, 475, 330, 495});
    // What the window manager itself finds there, for comparison.
    EXPECT_EQ(desktop.WindowFromPoint({50, 330}), group);
    EXPECT_EQ(desktop.WindowFromPoint({50, 510}), dialog);
    struct Case {
        Point at;
        WindowHandle found;
    };
    const Case cases[] = {
        {{50, 330}, box},     {{50, 400}, group},   {{50, 510}, off},
        {{220, 520}, field},  {{205, 505}, label},  {{25, 280}, dialog},
        {{50, 430}, caption}, {{125, 430}, group},  {{139, 470}, left},
        {{140, 470}, right},  {{239, 479}, right},  {{240, 470}, dialog},
        {{260, 474}, upper},  {{260, 475}, lower},  {{260, 494}, lower},
        {{260, 495}, dialog},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inventory::windowAtPoint(desktop, c.at, {}).window, c.found)
            << c.at.x << "," << c.at.y;
    openFinder();
    press();
    moveTo({50, 510});
    finder().userRelease({50, 510});
    EXPECT_EQ(form1().SelectedWindow(), off);
}

TEST_F(FinderTest, AWindowNotListedIsFoundAfterOneRefreshOrTheOptionHidingItIsNamed) {
    openFinder();
    WindowHandle late = program("Opened later", "Late", {380, 250, 600, 300});
    press();
    moveTo({400, 260});
    desktop.clearCalls();
    finder().userRelease({400, 260});
    EXPECT_EQ(form1().SelectedWindow(), late);
    EXPECT_EQ(result(), "The list was refreshed to show this window.");
    const std::vector<std::string> walks = desktop.callTexts({"GetWindow"});
    EXPECT_EQ(std::count(walks.begin(), walks.end(),
                         "GetWindow(" + std::to_string(form1().handle()) + ",0)"),
              1)
        << "one full scan";

    ui::Form2->CheckBox1->setChecked(false); // child windows not listed
    form1().Button1->userClick();
    const WindowHandle before = form1().SelectedWindow();
    press();
    moveTo({100, 100});
    finder().userRelease({100, 100});
    EXPECT_EQ(form1().SelectedWindow(), before);
    EXPECT_EQ(result(), "Not listed: the scanner options hide this window (child windows): see "
                        "Options.");
    EXPECT_EQ(cls(), "Edit") << "the facts stay those of the window let go on";
}

TEST_F(FinderTest, AHungProgramsWindowIsReadWithoutWaitingAndAnAdministratorsIsSaidRefused) {
    WindowHandle admin = program("Registry Editor", "RegEdit_RegEdit", {720, 20, 1000, 240}, true);
    desktop.setHung(notepad, true);
    openFinder();
    desktop.clearCalls();
    const std::uint64_t held = desktop.heldMs();
    press();
    moveTo({100, 100});
    moveTo({25, 25});
    EXPECT_EQ(title(), "Untitled - Notepad");
    EXPECT_EQ(desktop.heldMs(), held) << "nothing waited on the hung program";
    EXPECT_TRUE(desktop.callTexts({"RespondsWithin", "AskThread"}).empty());
    finder().userRelease({25, 25});
    EXPECT_EQ(form1().SelectedWindow(), notepad);
    press();
    moveTo({800, 100});
    EXPECT_EQ(find().ChangesValue->caption(), "Refused: the program runs as administrator.");
    finder().userRelease({800, 100});
    EXPECT_EQ(form1().SelectedWindow(), admin);
}

TEST_F(FinderTest, AFailingCallWhilePointingShowsNoErrorBox) {
    openFinder();
    press();
    desktop.failCall("WindowFromPoint", 1);
    moveTo({500, 100});
    EXPECT_EQ(result(), "No window under the pointer.");
    moveTo({501, 100});
    EXPECT_EQ(title(), "Team talk");
    finder().userRelease({501, 100});
    EXPECT_EQ(form1().SelectedWindow(), chat);
    EXPECT_TRUE(shown(forms::DialogKind::Error).empty());
}

} // namespace
} // namespace veilon::test

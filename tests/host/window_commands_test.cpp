// Every command in a menu: the "Window" menu of the menu bar, the tree's
// right-click menu, and copying a window's facts for a script.
#include <string>
#include <vector>

#include "program_fixture.h"
#include "ui/findwnd.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;

// Drives the window commands through the simulated desktop and the real form, and checks what a
// user would get: menu items, selection, clipboard text and dialogs. A test creates its windows
// first, then calls startAndScan(), then selects a node or clicks, since the commands act on the
// node selected at that moment. notepad() and factsOf() belong together: the class, program path
// and process id written into the expected text are those the window is created with, so a change
// to one needs the same change in the other.
class WindowCommandsTest : public ProgramTest {
protected:
    // "Caption<TAB>keys" of each item of a menu.
    static std::vector<std::string> itemsOf(const forms::MenuItem& menu) {
        std::vector<std::string> out;
        // An item without a shortcut gets no tab, so a separator comes out as a bare "-".
        for (const auto& item : menu.items())
            out.push_back(item->caption() +
                          (item->shortCut().empty() ? "" : "\t" + item->shortCut()));
        return out;
    }
    WindowHandle notepad() {
        SimWindowSpec d;
        d.caption = "notes.txt - Notepad";
        d.className = "Notepad";
        d.module = "C:\\Windows\\notepad.exe";
        d.processId = 4242;
        d.rect = {10, 20, 410, 320};
        return desktop.create(d);
    }
    std::string factsOf(WindowHandle w, const char* title = "notes.txt - Notepad") {
        // "0x", eight hex digits and the terminating null take 11 of the 16 bytes.
        char handle[16];
        std::snprintf(handle, sizeof handle, "0x%08X", static_cast<unsigned>(w));
        return std::string("Title: ") + title + "\r\nClass: Notepad\r\nHandle: " + handle +
               "\r\nProgram: C:\\Windows\\notepad.exe\r\nProcess id: 4242\r\n";
    }
};

// The order counts too: the lists are compared element by element, separators included.
const std::vector<std::string> kWindowCommands = {
    "Find a window...\tCtrl+F",
    "Find next\tF3",
    "Find previous\tShift+F3",
    "-",
    "Put back as it was",
    "Put back every window Veilon changed",
    "-",
    "Copy window facts\tCtrl+C",
    "Save window settings...",
};

TEST_F(WindowCommandsTest, TheCommandsAreInAMenuOfTheirOwnAndOnTheTreesNodes) {
    startAndScan();
    const forms::MainMenu& bar = form1().MainMenu1;
    // Fatal on a mismatch, because item(2) below relies on the menu being there.
    ASSERT_EQ(bar.count(), 4u);
    EXPECT_EQ(bar.item(2)->caption(), "Window");
    EXPECT_EQ(itemsOf(*bar.item(2)), kWindowCommands);
    EXPECT_EQ(itemsOf(form1().TreeMenu), kWindowCommands);
    EXPECT_EQ(form1().Tree->popupMenu, &form1().TreeMenu);
}

// A right click on a node selects it first: the menu's commands act on that
// node's window.
TEST_F(WindowCommandsTest, ARightClickSelectsTheNodeAndItsMenuActsOnIt) {
    WindowHandle other = window("Other");
    WindowHandle w = notepad();
    startAndScan();
    // Another node is selected first, so that finding w selected later proves the right click
    // moved the selection.
    select(other);
    forms::TreeView& tree = *form1().Tree;
    // WindowHandles and the tree's nodes share their index. The search has no end check: it relies
    // on the scan having listed w.
    std::size_t at = 0;
    while (form1().WindowHandles[at] != w)
        ++at;
    // Set before the right click, which asks for the answer. The popup's items are matched by
    // caption alone, without the shortcut text.
    backend.answer([](const forms::DialogRecord& r, forms::Form*) {
        forms::DialogAnswer a;
        // "Copy window facts"
        for (std::size_t i = 0; i < r.items.size(); ++i)
            if (r.items[i] == "Copy window facts") a.choose = static_cast<int>(i);
        return a;
    });
    tree.userContextMenu(tree.nodeAt(at), {100, 100});
    EXPECT_EQ(form1().SelectedWindow(), w);
    std::vector<forms::DialogRecord> popups = shown(DialogKind::Popup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].text, "TreeMenu");
    EXPECT_EQ(backend.clipboard(), factsOf(w));
    EXPECT_EQ(form1().StatusBar1->panelText(0), "Notepad") << "selected as a click selects";
}

// Ctrl+C copies the selected node's facts while the tree (or nothing) has
// the focus; in a field it is the field's own copy.
TEST_F(WindowCommandsTest, CtrlCCopiesTheFactsOfTheSelectedNodeFromTheTree) {
    WindowHandle w = notepad();
    startAndScan();
    select(w);
    EXPECT_TRUE(form1().userShortCut('C', forms::kCtrl, form1().Tree));
    EXPECT_EQ(backend.clipboard(), factsOf(w));

    // With a new caption, a second copy would give different text, so an unchanged clipboard shows
    // that nothing was copied from the field.
    desktop.setCaption(w, "changed");
    EXPECT_FALSE(form1().userShortCut('C', forms::kCtrl, form1().Edit1));
    EXPECT_EQ(backend.clipboard(), factsOf(w)) << "the field keeps Ctrl+C";
    EXPECT_TRUE(form1().userShortCut('C', forms::kCtrl));
    EXPECT_EQ(backend.clipboard(), factsOf(w, "changed")) << "read at the moment of the copy";
}

// One fact a line, whatever the title holds; a held clipboard is said so.
TEST_F(WindowCommandsTest, EveryFactStaysOnItsLineAndAHeldClipboardIsSaid) {
    WindowHandle w = notepad();
    // Each control character becomes one space: CR and LF give two between "two" and "lines", the
    // tab gives one before "here".
    desktop.setCaption(w, "two\r\nlines\there");
    startAndScan();
    select(w);
    form1().CopyFacts1->userClick(*app);
    EXPECT_EQ(backend.clipboard(), factsOf(w, "two  lines here"));

    // The copy above succeeded without a message, so the single message counted below comes from
    // this refused one.
    backend.setClipboardFree(false);
    form1().CopyFacts1->userClick(*app);
    std::vector<forms::DialogRecord> messages = shown(DialogKind::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Another program holds the clipboard; nothing was copied.");
}

// The find commands do what their keys do.
TEST_F(WindowCommandsTest, TheFindCommandsOpenTheDialogAndFindAgain) {
    window("Alpha one");
    window("Alpha two");
    startAndScan();
    form1().RxTrayIcon1.userClick();
    form1().FindNext1->userClick(*app);
    ASSERT_TRUE(form1().FindForm);
    EXPECT_TRUE(form1().FindForm->visible()) << "nothing typed yet: the dialog opens";
    form1().FindForm->SearchText->userSetText("Alpha");
    form1().FindNext1->userClick(*app);
    // Which of the two matches comes first is left open; the test needs only that the next one
    // differs and that going back returns to the first.
    const WindowHandle first = form1().SelectedWindow();
    form1().FindNext1->userClick(*app);
    const WindowHandle second = form1().SelectedWindow();
    EXPECT_NE(first, second);
    form1().FindPrevious1->userClick(*app);
    EXPECT_EQ(form1().SelectedWindow(), first);
    // Hidden first, so that only the click on the command can account for the dialog being visible
    // afterwards.
    form1().FindForm->Hide();
    form1().FindWindow1->userClick(*app);
    EXPECT_TRUE(form1().FindForm->visible());
}

TEST_F(WindowCommandsTest, SaveWindowSettingsFromTheMenuOpensTheRuleDialog) {
    WindowHandle w = notepad();
    startAndScan();
    select(w);
    form1().SaveSettings1->userClick(*app);
    std::vector<forms::DialogRecord> modal = shown(DialogKind::Modal);
    // Fatal on a mismatch, since modal[0] is read next.
    ASSERT_EQ(modal.size(), 1u);
    EXPECT_EQ(modal[0].text, "Form4");
}

} // namespace
} // namespace veilon::test

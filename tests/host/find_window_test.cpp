// Finding a window: case folding in every script, handles as written and
// typed, the walk round the list; the find dialog on the simulated desktop
// (each field, F3 and Shift+F3 going round, nothing found, a match hidden
// by the scanner options) and the facts it shows of the selected window.
#include <optional>

#include "inventory/window_facts.h"
#include "inventory/window_search.h"
#include "program_fixture.h"
#include "ui/findwnd.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using inventory::containsFolded;
using inventory::findNext;
using inventory::parseHandle;

// Both sides are folded before the typed text is looked for inside the title, so capitals may
// stand in either. The capital Σ has two small forms, and ΟΔΟΣ is found with ς at the end because
// all three fold alike.
TEST(CaseFolding, LowerCaseLettersFindTitlesInEveryScript) {
    struct Case {
        const char* title;
        const char* typed;
        bool found;
    };
    const Case cases[] = {
        {"Документ — БЛОКНОТ", "блокнот", true}, // Cyrillic
        {"ЁЖИК В ТУМАНЕ", "ёжик", true},         // Cyrillic beyond the basic block
        {"Ελληνικά ΑΡΧΕΙΑ", "αρχεια", true},     // Greek
        {"ΣΟΦΊΑ", "σοφία", true},                // Greek with tonos
        {"ΟΔΟΣ", "οδος", true},                  // a final sigma typed as such
        {"ÉCOLE ÜBER", "école über", true},      // Latin-1
        {"ŁÓDŹ", "łódź", true},                  // Latin Extended-A
        {"Notepad", "NOTEPAD", true},            // and the other way round
        {"Документ", "документы", false},        // longer than the title
        {"Блокнот", "блокнот ", false},
        {"Ελληνικά", "ελληνικο", false},
        {"\xC0\xFF broken", "\xC0\xFF", true}, // no valid UTF-8: byte for byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsFolded(c.title, c.typed), c.found) << c.title << " / " << c.typed;
}

// Writing pads to eight digits, 0x1002A to 0001002A. Reading takes blanks at either end and a 0x
// or $ prefix, and gives nothing for a digit outside hexadecimal, for nine digits, and for 0,
// which is no window.
TEST(HandleText, WrittenWithEightHexDigitsAndReadAsTyped) {
    EXPECT_EQ(inventory::handleText(0x1002A), "0001002A");
    EXPECT_EQ(inventory::handleText(0xFFFF0010u), "FFFF0010");
    struct Case {
        const char* typed;
        std::optional<winapi::WindowHandle> handle;
    };
    const Case cases[] = {
        {"0001002A", 0x1002A}, {"1002a", 0x1002A},        {"0x1002A", 0x1002A},
        {" $1002A ", 0x1002A}, {"FFFF0010", 0xFFFF0010u}, {"", std::nullopt},
        {"0x", std::nullopt},  {"12G4", std::nullopt},    {"123456789", std::nullopt},
        {"0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseHandle(c.typed), c.handle) << '"' << c.typed << '"';
}

// The walk begins next to the start and comes to the start last. Of five entries with hits at 1
// and 3, going forward from 3 looks at 4, 0 and 1 and returns 1. With no start, it begins at 0
// going forward and at 4 going backward.
TEST(FindNext, GoesRoundOnceFromTheStartInEitherDirection) {
    // The inner lambda takes a copy of hits, because the parameter is gone once the outer one
    // returns.
    auto in = [](std::vector<std::size_t> hits) {
        return
            [hits](std::size_t i) { return std::find(hits.begin(), hits.end(), i) != hits.end(); };
    };
    struct Case {
        std::vector<std::size_t> hits;
        std::optional<std::size_t> from;
        bool forward;
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {{1, 3}, 1, true, 3},
        {{1, 3}, 3, true, 1}, // round past the end
        {{1, 3}, 3, false, 1},
        {{1, 3}, 1, false, 3}, // round past the top
        {{2}, 2, true, 2},
        {{2}, 2, false, 2}, // the start itself, last
        {{0, 4}, std::nullopt, true, 0},
        {{0, 4}, std::nullopt, false, 4},
        {{}, 2, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findNext(5, c.from, c.forward, in(c.hits)), c.found);
    // The predicate accepts index 0, so the empty result shows that an empty list ends the walk at
    // once.
    EXPECT_EQ(findNext(0, std::nullopt, true, in({0})), std::nullopt);
}

// The keys a form takes before its controls, and a tree's change of selection.
TEST(FormKeys, ShortCutsFirstThenEnterForTheDefaultOrFocusedButtonAndEscForCancel) {
    SimDesktop desktop;
    forms::HeadlessBackend backend{desktop};
    forms::Application app{backend};
    // Collects what each key sets off, in order; the handlers hold a reference to it, so it has to
    // outlive the form.
    std::vector<std::string> log;
    struct KeyForm : forms::Form {
        explicit KeyForm(forms::Application& a) : Form(a, "KeyForm") {}
    };
    std::unique_ptr<KeyForm> form = app.newForm<KeyForm>();
    auto button = [&](const char* name) -> forms::Button& {
        forms::Button& b = form->add<forms::Button>(name, nullptr);
        b.OnClick = [&log, name](forms::Control&) { log.push_back(name); };
        return b;
    };
    forms::Button& ok = button("ok");
    forms::Button& cancel = button("cancel");
    forms::Button& other = button("other");
    ok.isDefault = true;
    cancel.isCancel = true;
    // Sees each key before the buttons do. It logs Enter and F3 and claims F3 alone, so Enter goes
    // on to a button while F3 stops here; Esc passes through without a log entry.
    form->OnShortCut = [&](forms::Control&, std::uint16_t key, forms::ShiftState, bool& handled) {
        if (key == winapi::VK_RETURN || key == winapi::VK_F3) log.push_back("shortcut");
        handled = key == winapi::VK_F3;
    };
    struct Case {
        std::uint16_t key;
        forms::ShiftState shift;
        forms::Control* focused;
        bool taken;
        std::vector<std::string> log;
    };
    // With Enter, a focused button goes before the default one; with Ctrl held, Enter presses
    // neither. Esc reaches the cancel button even when another has the focus.
    const Case cases[] = {
        {winapi::VK_RETURN, 0, nullptr, true, {"shortcut", "ok"}},
        {winapi::VK_RETURN, 0, &other, true, {"shortcut", "other"}},
        {winapi::VK_RETURN, forms::kCtrl, nullptr, false, {"shortcut"}},
        {winapi::VK_ESCAPE, 0, &other, true, {"cancel"}},
        {winapi::VK_F3, 0, nullptr, true, {"shortcut"}},
        {'A', 0, nullptr, false, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(form->userShortCut(c.key, c.shift, c.focused), c.taken) << c.key;
        EXPECT_EQ(log, c.log) << c.key;
    }
    ok.setEnabled(false);
    log.clear();
    EXPECT_FALSE(form->userShortCut(winapi::VK_RETURN, 0));

    forms::TreeView& tree = form->add<forms::TreeView>("tree", nullptr);
    // Counts real changes: selecting a is the first, selecting it again adds none, and the click
    // on b is the second.
    int changes = 0;
    tree.OnChange = [&](forms::Control&) { ++changes; };
    forms::TreeNode* a = tree.addRoot("a");
    tree.addRoot("b");
    tree.select(a);
    tree.select(a); // where it is already
    tree.userClickNode(tree.nodeAt(1));
    EXPECT_EQ(changes, 2);
    // The first clear takes the selection away and is the third change; the second finds none to
    // lose.
    tree.clear(); // the selection goes with the nodes
    tree.clear();
    EXPECT_EQ(changes, 3);
}

// Works the find dialog the way a user does, with keys, typed text and clicks, and reads back the
// selection and the result line. Windows must be created before openMain, which scans once; later
// ones need a new scan to be listed.
class FindTest : public ProgramTest {
protected:
    ui::TFindForm& find() { return *form1().FindForm; }
    void openMain() {
        startAndScan();
        form1().RxTrayIcon1.userClick();
    }
    bool key(forms::Form& form, std::uint16_t k, forms::ShiftState shift = 0,
             forms::Control* focused = nullptr) {
        return form.userShortCut(k, shift, focused);
    }
    void ctrlF() { ASSERT_TRUE(key(form1(), 'F', forms::kCtrl)); }
    // Ctrl+F, the text typed, where to look chosen, Enter in the text field.
    void search(const std::string& text, inventory::SearchIn in = inventory::SearchIn::Title) {
        // Also works with the dialog open already, so searches can follow one another.
        ctrlF();
        find().SearchText->userSetText(text);
        // Needs the items of LookIn in the order of the SearchIn values.
        find().LookIn->userSelect(static_cast<int>(in));
        // Enter comes last, because it starts the search with the text and field as they stand,
        // and goes to the text field because on the Close button it would close the dialog.
        ASSERT_TRUE(key(find(), winapi::VK_RETURN, 0, find().SearchText));
    }
    // An empty exe makes a program that cannot be opened, and elevated one that runs as
    // administrator.
    WindowHandle program(std::string caption, std::string exe, bool elevated = false) {
        SimWindowSpec desc;
        desc.caption = std::move(caption);
        desc.module = std::move(exe);
        desc.elevated = elevated;
        desc.rect = {20, 30, 420, 330};
        return desktop.create(desc);
    }
    WindowHandle wide(std::string utf8, std::string cls = "Window") {
        SimWindowSpec desc;
        desc.wideCaption = std::move(utf8);
        desc.className = std::move(cls);
        return desktop.create(desc);
    }
    std::string result() { return find().ResultText->caption(); }
};

TEST_F(FindTest, EachFieldFindsItsWindowAndSelectsItAsAClickDoes) {
    WindowHandle before = window("Unrelated window", "Plain");
    WindowHandle notepad = wide("Документ — Блокнот", "Notepad");
    WindowHandle greek = wide("Ελληνικά Αρχεία");
    WindowHandle chat = window("Team talk", "ChatWindowClass");
    WindowHandle ide = program("Project - Editor", "C:\\Program Files\\Studio\\Studio64.EXE");
    openMain();
    using inventory::SearchIn;
    struct Case {
        std::string typed;
        SearchIn in;
        WindowHandle expected;
    };
    const Case cases[] = {
        {"блокнот", SearchIn::Title, notepad},
        {"αρχεία", SearchIn::Title, greek},
        {"chatwindow", SearchIn::Class, chat},
        {inventory::handleText(ide), SearchIn::Handle, ide},
        {"studio64.exe", SearchIn::Program, ide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each search begins at the first window in the list, which matches none of the cases, so
        // the selection has to move and does not pass the end: that is why the result line stays
        // empty.
        select(before);
        advance(500); // the outline of that click is over
        search(c.typed, c.in);
        EXPECT_EQ(form1().SelectedWindow(), c.expected);
        // The normal path of a selection: status bar, boxes and the outline.
        EXPECT_EQ(form1().StatusBar1->panelText(0), inventory::displayClass(desktop, c.expected));
        // The clock moves far enough for the outline to be up, but less than the 500 after which
        // it is over.
        advance(150);
        EXPECT_TRUE(backend.outline().shown);
        EXPECT_EQ(backend.outline().rect, desktop.rectOf(c.expected));
        EXPECT_EQ(result(), "");
    }
}

TEST_F(FindTest, F3AndShiftF3GoRoundTheListFromTheSelection) {
    WindowHandle a = window("Report A");
    WindowHandle b = window("Report B", "Window", a); // a child: in the tree's order below A
    WindowHandle other = window("Other");
    WindowHandle c = window("Report C");
    openMain();
    // The list now holds A, B, Other and C at 0 to 3. From Other the search finds C at 3; F3 goes
    // round to A at 0 and on to B at 1; Shift+F3 goes back to A and then round past the top to C.
    // The result line speaks up just at the two turns.
    select(other);
    search("report");
    EXPECT_EQ(form1().SelectedWindow(), c);
    EXPECT_EQ(result(), "");
    key(form1(), winapi::VK_F3); // from the main window
    EXPECT_EQ(form1().SelectedWindow(), a);
    EXPECT_EQ(result(), "Passed the end of the list; went on from the top.");
    key(find(), winapi::VK_F3); // and from the dialog
    EXPECT_EQ(form1().SelectedWindow(), b);
    EXPECT_EQ(result(), "");
    key(form1(), winapi::VK_F3, forms::kShift);
    EXPECT_EQ(form1().SelectedWindow(), a);
    key(find(), winapi::VK_F3, forms::kShift);
    EXPECT_EQ(form1().SelectedWindow(), c);
    EXPECT_EQ(result(), "Passed the top of the list; went on from the end.");
    // The only match, selected already, is found again and said so.
    search("other");
    // The walk looks at the other three windows and comes back to Other itself, which gives its
    // own message instead of the one about passing the end.
    key(form1(), winapi::VK_F3);
    EXPECT_EQ(form1().SelectedWindow(), other);
    EXPECT_EQ(result(), "This is the only listed window that matches.");
}

TEST_F(FindTest, NothingListedMatchesAndTheSelectionStays) {
    window("Notepad");
    WindowHandle chat = window("Chat");
    openMain();
    select(chat);
    search("spreadsheet");
    EXPECT_EQ(form1().SelectedWindow(), chat);
    EXPECT_EQ(result(), "No listed window matches.");
    // A handle that does not parse is answered with how to type one, not with "no match".
    search("12G4", inventory::SearchIn::Handle);
    EXPECT_EQ(result(), "Type a handle in hexadecimal, as 0001002A.");
    search("   ");
    EXPECT_EQ(result(), "Type what to find.");
    EXPECT_EQ(form1().SelectedWindow(), chat);
    // F3 after the dialog was closed opens it again to say so.
    search("spreadsheet");
    // The failed text stays in the closed dialog, so F3 can repeat the search from the main
    // window.
    key(find(), winapi::VK_ESCAPE);
    ASSERT_FALSE(find().visible());
    key(form1(), winapi::VK_F3);
    EXPECT_TRUE(find().visible());
    EXPECT_EQ(result(), "No listed window matches.");
}

// The search has to look beyond the list here: windows that the scan left out are matched too, but
// they are named by reason rather than selected.
TEST_F(FindTest, AMatchHiddenByTheScannerOptionsIsNamed) {
    window("Secret tool", "Window", 0, false); // invisible
    WindowHandle host = window("Host");
    window("Inner panel", "Window", host); // a child
    SimWindowSpec bare;
    bare.className = "BarePanelClass"; // no caption
    desktop.create(bare);
    openMain();
    struct Case {
        const char* typed;
        inventory::SearchIn in;
        bool children, captionless;
        const char* says;
    };
    const char* nothing = "No listed window matches.";
    const Case cases[] = {
        {"secret", inventory::SearchIn::Title, true, true,
         "No listed window matches. The scanner options hide windows that do (invisible): see "
         "Options."},
        {"inner", inventory::SearchIn::Title, false, true,
         "No listed window matches. The scanner options hide windows that do (child windows): "
         "see Options."},
        {"barepanel", inventory::SearchIn::Class, true, false,
         "No listed window matches. The scanner options hide windows that do (without "
         "caption): see Options."},
        {"find a window", inventory::SearchIn::Title, true, true,
         "No listed window matches. The scanner options hide windows that do (Veilon's own): "
         "see Options."},
        {"inner", inventory::SearchIn::Title, true, true, nullptr}, // listed: found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::Form2->CheckBox1->setChecked(c.children);
        ui::Form2->CheckBox3->setChecked(c.captionless);
        // The boxes take effect with the next scan, so the list is rebuilt before the search.
        form1().Button1->userClick();
        search(c.typed, c.in);
        // A null text marks the case where the window is listed; the result line must then not
        // begin with the refusal.
        if (c.says)
            EXPECT_EQ(result(), c.says);
        else
            EXPECT_NE(result().rfind(nothing, 0), 0u);
    }
}

TEST_F(FindTest, EscClosesTheDialogAndItOpensBesideTheMainWindow) {
    window("Notepad");
    openMain();
    ctrlF();
    ASSERT_TRUE(find().visible());
    EXPECT_EQ(find().activeControl(), find().SearchText);
    Rect main = desktop.rectOf(form1().handle()), dialog = desktop.rectOf(find().handle());
    EXPECT_EQ(dialog.Left, main.Right);
    EXPECT_EQ(dialog.Top, main.Top);
    EXPECT_LE(dialog.Right, 1280);
    // Veilon's own window: not listed, and not touched by the rules.
    form1().Button1->userClick();
    // Read after a scan made with the dialog open, so its absence comes from the filter and not
    // from an old list.
    const auto& listed = form1().WindowHandles;
    EXPECT_EQ(std::find(listed.begin(), listed.end(), find().handle()), listed.end());
    EXPECT_TRUE(key(find(), winapi::VK_ESCAPE, 0, find().SearchText));
    EXPECT_FALSE(find().visible());
    // Enter on the focused Close button closes too, rather than finding.
    ctrlF();
    EXPECT_TRUE(key(find(), winapi::VK_RETURN, 0, find().CloseButton));
    EXPECT_FALSE(find().visible());
}

class FactsTest : public FindTest {
protected:
    // Gives title, class, handle, program, process, thread and whether it can be changed, at
    // indexes 0 to 6; the tests pick single ones by number.
    std::vector<std::string> facts() {
        ui::TFindForm& f = find();
        return {f.TitleValue->caption(),   f.ClassValue->caption(),   f.HandleValue->caption(),
                f.ProgramValue->caption(), f.ProcessValue->caption(), f.ThreadValue->caption(),
                f.ChangesValue->caption()};
    }
    std::string number(std::uint32_t n) { return std::to_string(n); }
};

TEST_F(FactsTest, AnotherProgramsWindowWithItsWholeTitleInItsScript) {
    std::string longTitle;
    // Eight characters thirty times make 240, well past the 127 the tree keeps, while the dialog
    // shows the whole title.
    for (int i = 0; i < 30; ++i)
        longTitle += "Заметка ";
    WindowHandle w = wide(longTitle, "Notepad");
    SimWindowSpec child;
    child.parent = w;
    child.caption = "Text area";
    child.className = "Edit";
    desktop.create(child);
    openMain();
    // The dialog is opened before the selection, because it reads the facts while it is visible.
    ctrlF();
    select(w);
    EXPECT_EQ(facts(), (std::vector<std::string>{
                           longTitle, "Notepad", inventory::handleText(w),
                           "C:\\Program Files\\Sim\\sim.exe", number(desktop.GetWindowProcessId(w)),
                           number(desktop.GetWindowThreadId(w)), "Veilon can change it."}));
    // The tree keeps its 127 characters.
    EXPECT_LT(form1().Tree->selected()->text().size(), longTitle.size());
}

TEST_F(FactsTest, VeilonsOwnWindowAnAdministratorsProgramAndOneThatCannotBeOpened) {
    WindowHandle admin = program("Registry Editor", "C:\\Windows\\regedit.exe", true);
    WindowHandle closed = program("Protected", "");
    openMain();
    ui::Form2->CheckBox2->setChecked(true); // Veilon's own windows listed
    form1().Button1->userClick();
    ctrlF();
    select(form1().handle());
    EXPECT_EQ(facts(), (std::vector<std::string>{
                           "Veilon v1.4  CONTROL YOUR WINDOWS [2k]", "TForm1",
                           inventory::handleText(form1().handle()), "C:\\Veilon\\veilon.exe",
                           number(SimDesktop::kOwnProcessId), number(SimDesktop::kProgramThread),
                           "Veilon's own window."}));
    select(admin);
    EXPECT_EQ(facts()[3], "C:\\Windows\\regedit.exe");
    EXPECT_EQ(facts()[6], "Refused: the program runs as administrator.");
    desktop.setRunningAsAdministrator(true);
    // Selecting admin again would be no change and leave the facts as they were, so another window
    // is selected in between.
    select(closed);
    select(admin);
    EXPECT_EQ(facts()[6], "Veilon can change it.");
    select(closed);
    EXPECT_EQ(facts()[3], "Unknown: Windows does not let Veilon open this program.");
    // The process number comes from the window and is known even when the program cannot be
    // opened.
    EXPECT_EQ(facts()[4], number(desktop.GetWindowProcessId(closed)));
}

TEST_F(FactsTest, AWindowThatIsGoneIsSaidSo) {
    WindowHandle first = window("First");
    WindowHandle gone = window("Closing soon");
    openMain();
    ctrlF();
    select(first);
    // Destroyed after the scan, so the list still holds its handle, which is the one fact left to
    // show.
    desktop.destroy(gone);
    select(gone);
    EXPECT_EQ(facts(), (std::vector<std::string>{"This window no longer exists.", "",
                                                 inventory::handleText(gone), "", "", "", ""}));
}

TEST_F(FactsTest, TheFactsFollowTheSelectionAndAreNotReadWhileTheDialogIsClosed) {
    WindowHandle a = window("Alpha", "AlphaClass");
    WindowHandle b = window("Beta", "BetaClass");
    WindowHandle c = window("Gamma", "GammaClass");
    openMain();
    select(a);
    ctrlF();
    EXPECT_EQ(facts()[1], "AlphaClass"); // the selection it opened on
    forms::TreeView& tree = *form1().Tree;
    // userKey is given the node the key leads to, here the next in the list.
    tree.userKey(0x28, tree.nodeAt(tree.absoluteIndex(tree.selected()) + 1)); // Down
    EXPECT_EQ(form1().SelectedWindow(), b);
    EXPECT_EQ(facts()[1], "BetaClass");
    find().SearchText->userSetText("gamma");
    find().FindNextButton->userClick();
    EXPECT_EQ(form1().SelectedWindow(), c);
    EXPECT_EQ(facts()[1], "GammaClass");

    // Closed: neither a scan nor a selection reads what only the dialog shows.
    key(find(), winapi::VK_ESCAPE);
    // Cleared once the dialog is closed, so the log covers just the scan and the selection.
    desktop.clearCalls();
    form1().Button1->userClick();
    select(b);
    EXPECT_TRUE(desktop
                    .callTexts({"GetWindowProcessId", "GetProcessImageFileNameA",
                                "RunsAtHigherIntegrity", "GetWindowThreadId"})
                    .empty());
    // The captions still tell of the window before, and reopening reads them anew.
    EXPECT_EQ(facts()[1], "GammaClass");
    ctrlF();
    EXPECT_EQ(facts()[1], "BetaClass");
}

} // namespace
} // namespace veilon::test

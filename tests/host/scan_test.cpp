// The window facts and the tree scan: filters, own windows, node texts,
// pictures, the tray menu, the list that parallels the tree, the tree's events.
#include "inventory/tree_scan.h"
#include "inventory/window_facts.h"
#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;

TEST(WindowFacts, TextsAreCutTo127CharactersAndEmptyForVanishedWindows) {
    SimDesktop d;
    std::string longText(200, 'x');
    for (int i = 0; i < 200; ++i)
        longText[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    SimWindowSpec desc;
    desc.caption = desc.className = desc.module = longText;
    WindowHandle w = d.create(desc);
    EXPECT_EQ(inventory::GetWText(d, w), longText.substr(0, 127));
    EXPECT_EQ(inventory::GetWClass(d, w), longText.substr(0, 127));
    EXPECT_EQ(inventory::GetWModule(d, w), longText.substr(0, 127));
    // The readers pass a 128-byte buffer and its size.
    EXPECT_EQ(d.callTexts({"GetWindowTextA"}),
              std::vector<std::string>{"GetWindowTextA(" + std::to_string(w) + ",128)"});
    d.destroy(w);
    for (WindowHandle gone : {w, WindowHandle{0}}) {
        EXPECT_EQ(inventory::GetWText(d, gone), "");
        EXPECT_EQ(inventory::GetWClass(d, gone), "");
        EXPECT_EQ(inventory::GetWModule(d, gone), "");
        EXPECT_EQ(inventory::GetWTextEx(d, gone),
                  " Window info: Left: 0 Top: 0 Right: 0 Bottom: 0");
    }
}

TEST(WindowFacts, BoundsTextAndCaptionOrBounds) {
    SimDesktop d;
    SimWindowSpec desc;
    desc.rect = {10, 20, 410, 320};
    WindowHandle plain = d.create(desc);
    desc.rect = {-4, -4, 1284, 1028};
    WindowHandle maximised = d.create(desc);
    desc.caption = " ";
    WindowHandle blank = d.create(desc);
    EXPECT_EQ(inventory::GetWTextEx(d, plain),
              " Window info: Left: 10 Top: 20 Right: 410 Bottom: 320");
    EXPECT_EQ(inventory::GetWTextEx(d, maximised),
              " Window info: Left: -4 Top: -4 Right: 1284 Bottom: 1028");
    EXPECT_EQ(inventory::GetWTextEx(d, blank), " ");
    EXPECT_EQ(inventory::boundsText({-2147483647 - 1, 0, 2147483647, -1}),
              " Window info: Left: -2147483648 Top: 0 Right: 2147483647 Bottom: -1");
}

TEST(WindowFacts, TheModuleOfAnotherProgramsWindowIsItsExecutableAndOfAnOwnWindowItsModule) {
    SimDesktop d;
    SimWindowSpec desc;
    desc.module = "C:\\Program Files\\Editor\\editor.exe";
    WindowHandle foreign = d.create(desc);
    desc.parent = foreign;
    desc.module = "ignored: a child belongs to its parent's program";
    WindowHandle foreignChild = d.create(desc);
    desc.parent = 0;
    desc.processId = SimDesktop::kOwnProcessId;
    desc.module = "C:\\Veilon\\veilon.exe";
    WindowHandle own = d.create(desc);
    desc.processId = 0;
    desc.module = "C:\\" + std::string(200, 'p') + "\\long.exe";
    WindowHandle longPath = d.create(desc);

    // What Windows answers by the module call alone: a module of the caller.
    char buffer[128];
    d.GetWindowModuleFileNameA(foreign, buffer, sizeof buffer);
    ASSERT_STREQ(buffer, SimDesktop::kForeignModuleAnswer);

    EXPECT_EQ(inventory::GetWModule(d, foreign), "C:\\Program Files\\Editor\\editor.exe");
    EXPECT_EQ(inventory::GetWModule(d, foreignChild), "C:\\Program Files\\Editor\\editor.exe");
    EXPECT_EQ(inventory::GetWModule(d, own), "C:\\Veilon\\veilon.exe");
    EXPECT_EQ(inventory::GetWModule(d, longPath), ("C:\\" + std::string(200, 'p')).substr(0, 127));
    d.clearCalls();
    inventory::GetWModule(d, own);
    EXPECT_EQ(
        d.callTexts({"GetProcessImageFileNameA", "GetWindowModuleFileNameA"}),
        std::vector<std::string>{"GetWindowModuleFileNameA(" + std::to_string(own) + ",128)"});
}

class ScanTest : public ProgramTest {
protected:
    void rescan() { form1().Button1->userClick(); }
    void options(bool child, bool self, bool captionless, bool invisible) {
        ui::Form2->CheckBox1->setChecked(child);
        ui::Form2->CheckBox2->setChecked(self);
        ui::Form2->CheckBox3->setChecked(captionless);
        ui::Form2->CheckBox4->setChecked(invisible);
    }
    // Every node's window is the list entry at its absolute index, and the
    // list is exactly as long as the tree.
    void expectListParallelsTree() {
        ui::TForm1& f = form1();
        ASSERT_EQ(f.WindowHandles.size(), f.Tree->count());
        ASSERT_EQ(static_cast<std::size_t>(f.WindowCount), f.Tree->count());
        for (std::size_t i = 0; i < f.Tree->count(); ++i) {
            const forms::TreeNode* node = f.Tree->nodeAt(i);
            ASSERT_EQ(f.Tree->absoluteIndex(node), i);
            WindowHandle w = f.WindowHandles[i];
            if (!desktop.exists(w)) continue; // closed since: its node stays
            std::string caption = f.GetWText(w);
            std::string expected = caption.empty() ? f.GetWClass(w) : caption;
            EXPECT_EQ(node->text(), expected.empty() ? "<..>" : expected) << "node " << i;
            WindowHandle parentWindow =
                node->parent() ? f.WindowHandles[f.Tree->absoluteIndex(node->parent())] : 0;
            EXPECT_EQ(desktop.parentOf(w), parentWindow) << "node " << i;
        }
    }
};

TEST_F(ScanTest, DefaultsListVisibleWindowsWithChildrenInZOrderAndLeaveOwnWindowsOut) {
    WindowHandle editor = window("Editor");
    window("", "Edit", editor);
    WindowHandle panel = window("Panel", "Panel", editor);
    window("OK", "Button", panel);
    window("Hidden child", "Static", editor, false);
    WindowHandle hidden = window("Hidden", "Window", 0, false);
    window("Visible child of hidden", "Button", hidden);
    window("", "Shell_TrayWnd");
    startAndScan();
    EXPECT_EQ(treeTexts(), (std::vector<std::string>{
                               "Editor",
                               "  Edit",
                               "  Panel",
                               "    OK",
                               "Shell_TrayWnd",
                           }));
    expectListParallelsTree();

    // Own windows never appear, even shown; the chooser and rule dialog do.
    form1().Show();
    ui::Form2->Show();
    ui::Form3->Show();
    rescan();
    std::vector<std::string> texts = treeTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Choosing window by selecting it"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Veilon options..."), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Veilon v1.4  CONTROL YOUR WINDOWS [2k]"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Veilon"), 0);
    expectListParallelsTree();
}

struct FilterCase {
    const char* name;
    bool child, self, captionless, invisible;
    std::vector<std::string> tree;
};

class ScanFilters : public ScanTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ScanFilters, SkipAWindowWithEverythingBelowIt) {
    const FilterCase& c = GetParam();
    WindowHandle a = window("A");
    window("", "Edit", a);
    window("A hidden", "Static", a, false);
    WindowHandle b = window("", "Bare");
    window("B child", "Button", b);
    WindowHandle h = window("H", "Window", 0, false);
    window("H child", "Button", h);
    start();
    options(c.child, c.self, c.captionless, c.invisible);
    advance(20);
    std::vector<std::string> texts = treeTexts();
    // Own windows, listed only with ShowSelfWindows, stand above the test's (Form1
    // is topmost) or below them (created later): compare the test's windows only.
    std::vector<std::string> mine;
    for (const std::string& t : texts)
        if (t.find("Veilon") == std::string::npos && t.find("Choosing") == std::string::npos &&
            t.find("Save window") == std::string::npos &&
            t.find("TApplication") == std::string::npos)
            mine.push_back(t);
    EXPECT_EQ(mine, c.tree);
    bool ownListed = false;
    for (const char* own :
         {"Veilon", "Veilon options...", "Veilon v1.4  CONTROL YOUR WINDOWS [2k]"})
        ownListed = ownListed || std::count(texts.begin(), texts.end(), own) > 0;
    // The program's own windows are all hidden by now, so they need both options.
    EXPECT_EQ(ownListed, c.self && c.invisible);
    expectListParallelsTree();
}

INSTANTIATE_TEST_SUITE_P(
    , ScanFilters,
    ::testing::Values(
        FilterCase{"Defaults", true, false, true, false, {"A", "  Edit", "Bare", "  B child"}},
        FilterCase{"NoChildren", false, false, true, false, {"A", "Bare"}},
        FilterCase{"NoCaptionless", true, false, false, false, {"A"}},
        FilterCase{"Invisible",
                   true,
                   false,
                   true,
                   true,
                   {"A", "  Edit", "  A hidden", "Bare", "  B child", "H", "  H child"}},
        FilterCase{
            "SelfShownButHidden", true, true, true, false, {"A", "  Edit", "Bare", "  B child"}},
        FilterCase{"SelfAndInvisible",
                   true,
                   true,
                   true,
                   true,
                   {"A", "  Edit", "  A hidden", "Bare", "  B child", "H", "  H child"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScanTest, PicturesFollowCaptionVisibilityAndClassBelowTheTopLevel) {
    struct Row {
        const char* caption;
        const char* cls;
        bool child;
        bool visible;
        int picture;
    };
    const Row rows[] = {
        {"Top", "Window", false, true, 6},
        {"", "TopBare", false, true, 2},
        {"Top hidden", "Window", false, false, 5},
        {"", "TopBareHidden", false, false, 9},
        {"Top button", "Button", false, true, 6},
        {"Child", "Window", true, true, 1},
        {"", "ChildBare", true, true, 2},
        {"Child hidden", "Window", true, false, 5},
        {"", "ChildBareHidden", true, false, 9},
        {"Label", "Static", true, true, 8},
        {"Hidden label", "Static", true, false, 8},
        {"", "Static", true, true, 2},
        {"Press", "Button", true, true, 7},
        {"", "Button", true, true, 2},
        {"", "Button", true, false, 9},
        {"", "ComboBox", true, false, 10},
        {"Choice", "ComboBox", true, true, 10},
        {"", "button", true, true, 2},
        {"Case differs", "static", true, true, 1},
    };
    WindowHandle parent = window("Parent");
    std::vector<WindowHandle> handles;
    for (const Row& r : rows)
        handles.push_back(window(r.caption, r.cls, r.child ? parent : 0, r.visible));
    start();
    options(true, false, true, true);
    advance(20);
    ui::TForm1& f = form1();
    for (std::size_t row = 0; row < std::size(rows); ++row) {
        auto at = std::find(f.WindowHandles.begin(), f.WindowHandles.end(), handles[row]);
        ASSERT_NE(at, f.WindowHandles.end()) << row;
        const forms::TreeNode* n =
            f.Tree->nodeAt(static_cast<std::size_t>(at - f.WindowHandles.begin()));
        EXPECT_EQ(n->imageIndex(), rows[row].picture) << "row " << row << " " << rows[row].cls;
    }
    EXPECT_EQ(f.Tree->selectedImageIndex, 0);
}

TEST_F(ScanTest, NodeTextFallsBackToClassThenPlaceholder) {
    WindowHandle a = window("", "");
    window("", "", a);
    startAndScan();
    EXPECT_EQ(treeTexts(), (std::vector<std::string>{"<..>", "  <..>"}));
}

TEST_F(ScanTest, TrayMenuListsTopLevelWindowsThenSeparatorPutBackAndExit) {
    WindowHandle a = window("Alpha");
    window("Alpha child", "Button", a);
    window("", "Beta");
    startAndScan();
    const forms::PopupMenu& menu = form1().Popup;
    std::vector<std::string> captions;
    for (const auto& item : menu.items())
        captions.push_back(item->caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"Alpha", "Beta", "-",
                                                  "Put back every window Veilon changed", "Exit"}));

    // Opening the menu rescans first: a new window shows in tree and menu, and the
    // first node is selected again even when the menu is dismissed.
    WindowHandle gamma = window("Gamma");
    desktop.bringToTop(gamma);
    form1().Tree->select(form1().Tree->nodeAt(1));
    form1().RxTrayIcon1.userRightClick({100, 100});
    ASSERT_EQ(shown(DialogKind::Popup).size(), 1u);
    EXPECT_EQ(shown(DialogKind::Popup)[0].items,
              (std::vector<std::string>{"Gamma", "Alpha", "Beta", "-",
                                        "Put back every window Veilon changed", "Exit"}));
    EXPECT_EQ(form1().Tree->absoluteIndex(form1().Tree->selected()), 0u);
    EXPECT_EQ(form1().SelectedWindow(), gamma);
    EXPECT_FALSE(app->terminated());
}

TEST_F(ScanTest, AWindowItemOpensTheMainWindowOnTheFirstNodeAndExitEnds) {
    window("Alpha");
    WindowHandle beta = window("Beta");
    startAndScan();
    EXPECT_FALSE(form1().visible());
    // Choose "Beta": the main window opens on the first node all the same.
    backend.answer([](const forms::DialogRecord&, forms::Form*) {
        forms::DialogAnswer a;
        a.choose = 1;
        return a;
    });
    form1().RxTrayIcon1.userRightClick({0, 0});
    EXPECT_TRUE(form1().visible());
    EXPECT_EQ(form1().Tree->absoluteIndex(form1().Tree->selected()), 0u);
    EXPECT_NE(form1().SelectedWindow(), beta);

    form1().Hide();
    backend.answer([](const forms::DialogRecord& d, forms::Form*) {
        forms::DialogAnswer a;
        a.choose = static_cast<int>(d.items.size()) - 1; // "Exit"
        return a;
    });
    form1().RxTrayIcon1.userRightClick({0, 0});
    EXPECT_TRUE(app->terminated());
}

TEST_F(ScanTest, StatusBarFollowsClicksAndKeysNotScans) {
    WindowHandle a = window("Alpha", "AlphaClass");
    WindowHandle bare = window("", "BareClass");
    desktop.setRect(bare, {-5, 7, 100, 200});
    startAndScan();
    ui::TForm1& f = form1();
    EXPECT_EQ(f.StatusBar1->panelText(0), "");
    EXPECT_EQ(f.StatusBar1->panelText(1), "");

    f.Tree->userClickNode(f.Tree->nodeAt(0));
    EXPECT_EQ(f.StatusBar1->panelText(0), "AlphaClass");
    EXPECT_EQ(f.StatusBar1->panelText(1), "Alpha");

    // Arrow down to the caption-less window: the release updates status and boxes.
    f.Tree->userKey(40, f.Tree->nodeAt(1));
    EXPECT_EQ(f.StatusBar1->panelText(0), "BareClass");
    EXPECT_EQ(f.StatusBar1->panelText(1), " Window info: Left: -5 Top: 7 Right: 100 Bottom: 200");
    EXPECT_EQ(f.Edit1->text(), "-5");

    // A rescan leaves the status bar as it was.
    f.Button1->userClick();
    EXPECT_EQ(f.StatusBar1->panelText(0), "BareClass");
    EXPECT_EQ(f.SelectedWindow(), a);
}

TEST_F(ScanTest, DoubleClickShowsTheBoundsOfTheSelectedWindow) {
    WindowHandle a = window("Alpha");
    desktop.setRect(a, {10, 20, 410, 320});
    startAndScan();
    form1().Tree->userDblClickNode(form1().Tree->nodeAt(0));
    std::vector<forms::DialogRecord> messages = shown(DialogKind::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Veilon");
    EXPECT_EQ(messages[0].text, " Window info: Left: 10 Top: 20 Right: 410 Bottom: 320");
    EXPECT_EQ(messages[0].text, form1().GetCurrWinPos());
}

TEST_F(ScanTest, AVanishedWindowKeepsItsNodeAndReadsAsNothing) {
    WindowHandle a = window("Alpha", "AlphaClass");
    WindowHandle child = window("Child", "Button", a);
    startAndScan();
    desktop.destroy(a);
    ui::TForm1& f = form1();
    f.Tree->userClickNode(f.Tree->nodeAt(1));
    EXPECT_EQ(f.SelectedWindow(), child);
    EXPECT_EQ(f.StatusBar1->panelText(0), "");
    EXPECT_EQ(f.StatusBar1->panelText(1), " Window info: Left: 0 Top: 0 Right: 0 Bottom: 0");
    EXPECT_EQ(f.Tree->count(), 2u);
}

TEST_F(ScanTest, AWindowDestroyedDuringTheWalkEndsItsLevelOnly) {
    WindowHandle a = window("Alpha");
    WindowHandle doomed = window("Doomed", "Window", a);
    window("After doomed", "Window", a);
    window("Beta");
    // The child closes while the walk reads its caption.
    desktop.setCallHook([&](const winapi::SimCall& call) {
        if (call.name == "GetWindowTextUtf8" && call.args[0] == doomed) desktop.destroy(doomed);
    });
    startAndScan();
    EXPECT_EQ(treeTexts(), (std::vector<std::string>{"Alpha", "  <..>", "Beta"}));
    expectListParallelsTree();
}

TEST_F(ScanTest, MoreThanTheRoomOfTenThousandWindowsGrowsTheListInStep) {
    desktop.setRecording(false);
    for (int i = 0; i < 10050; ++i)
        window("W" + std::to_string(i));
    WindowHandle parent = window("Parent");
    window("Last child", "Button", parent);
    startAndScan();
    ui::TForm1& f = form1();
    EXPECT_EQ(f.Tree->count(), 10052u);
    EXPECT_EQ(f.WindowHandles.size(), 10052u);
    EXPECT_EQ(f.WindowCount, 10052);
    f.Tree->userClickNode(f.Tree->nodeAt(10051));
    EXPECT_EQ(f.StatusBar1->panelText(1), "Last child");
    EXPECT_EQ(f.Popup.count(), 10051u + 3u);
}

} // namespace
} // namespace veilon::test

namespace veilon::test {
namespace {

// What the scan asks of each window, beside the walk's own GetWindow calls: one
// visibility test, one text read (wide, as shown; the filters and pictures only
// ask whether it is empty), a class read only where the class decides something,
// and the cloak state only of a visible top-level window. A skipped window costs
// no more than the filter that skips it. The status bar reads the title once too.
TEST_F(ScanTest, AScanReadsEachWindowsFactsOnceAndTheTitleOnlyWide) {
    window("First"); // selected after the scan: the readout reads it again
    WindowHandle top = window("Top");
    WindowHandle captionless = window("", "Plain", top);
    WindowHandle grandchild = window("Deep", "Window", captionless);
    WindowHandle button = window("OK", "Button", top);
    WindowHandle bareTop = window("", "Bare");
    WindowHandle hidden = window("Hidden", "Window", 0, false);
    window("Under hidden", "Button", hidden);
    startAndScan();
    desktop.clearCalls();
    rescan();
    auto asked = [&](WindowHandle w) {
        std::vector<std::string> names;
        for (const winapi::SimCall& call : desktop.calls())
            if (call.argc > 0 && call.args[0] == w && call.name != "GetWindow")
                names.emplace_back(call.name);
        std::sort(names.begin(), names.end());
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(asked(top), (Names{"GetWindowTextUtf8", "IsWindowCloaked", "IsWindowVisible"}));
    // A top-level window without caption is shown by its class name.
    EXPECT_EQ(asked(bareTop),
              (Names{"GetClassNameA", "GetWindowTextUtf8", "IsWindowCloaked", "IsWindowVisible"}));
    // A child's class decides its picture, with or without caption.
    for (WindowHandle child : {captionless, grandchild, button})
        EXPECT_EQ(asked(child), (Names{"GetClassNameA", "GetWindowTextUtf8", "IsWindowVisible"}))
            << child;
    EXPECT_EQ(asked(hidden), Names{"IsWindowVisible"});
    EXPECT_TRUE(desktop.callTexts({"GetWindowTextA"}).empty());

    // Clicking a node: its class and its title, each read once.
    desktop.clearCalls();
    selectNode("Top");
    EXPECT_EQ(desktop.callTexts({"GetWindowTextA", "GetWindowTextUtf8", "GetClassNameA"}),
              (std::vector<std::string>{"GetClassNameA(" + std::to_string(top) + ",128)",
                                        "GetWindowTextUtf8(" + std::to_string(top) + ",128)"}));
}

// The status bar decides between the title and the bounds text by the one wide
// read, and a title outside the code page is no empty caption there.
TEST_F(ScanTest, TheStatusBarShowsTheBoundsOnlyForAWindowWithoutTitle) {
    WindowHandle wide = window("");
    desktop.setWideCaption(wide, "日本");
    WindowHandle bare = window("", "Bare");
    desktop.setRect(bare, {1, 2, 3, 4});
    startAndScan();
    selectNode("日本");
    EXPECT_EQ(form1().StatusBar1->panelText(1), "日本");
    EXPECT_EQ(form1().GetWTextEx(wide), "??"); // what rules see
    selectNode("Bare");
    EXPECT_EQ(form1().StatusBar1->panelText(1), " Window info: Left: 1 Top: 2 Right: 3 Bottom: 4");
}

// Windows 10 and 11 cloak windows (other virtual desktops, suspended Store
// apps): WS_VISIBLE stays, but nobody sees them.
TEST_F(ScanTest, CloakedWindowsCountAsNotVisibleInTheTreeAndTheTrayMenu) {
    window("Editor");
    WindowHandle settings = window("Settings", "ApplicationFrameWindow");
    window("Settings content", "Windows.UI.Core.CoreWindow", settings);
    WindowHandle dialog = window("Dialog");
    window("OK", "Button", dialog);
    desktop.setCloaked(settings, true);
    startAndScan();
    EXPECT_EQ(treeTexts(), (std::vector<std::string>{"Editor", "Dialog", "  OK"}));
    std::vector<std::string> items;
    for (const auto& item : form1().Popup.items())
        items.push_back(item->caption());
    EXPECT_EQ(items, (std::vector<std::string>{"Editor", "Dialog", "-",
                                               "Put back every window Veilon changed", "Exit"}));
    expectListParallelsTree();

    // Shown with the invisible windows, with their pictures, children included.
    options(true, false, true, true);
    rescan();
    EXPECT_EQ(treeTexts(), (std::vector<std::string>{"Choosing window by selecting it", "Editor",
                                                     "Settings", "  Settings content", "Dialog",
                                                     "  OK", "Save window settings..."}));
    EXPECT_EQ(form1().Tree->nodeAt(2)->imageIndex(), 5);
    EXPECT_EQ(form1().Tree->nodeAt(3)->imageIndex(), 5);
    EXPECT_EQ(form1().Tree->nodeAt(4)->imageIndex(), 6);
    // "Invisible" shows the style bit the user edits, which the system left set.
    selectNode("Settings");
    EXPECT_FALSE(form1().CheckBox(8).checked());

    // The system is asked once for each visible top-level window, never for a child.
    desktop.clearCalls();
    rescan();
    EXPECT_EQ(desktop.callTexts({"IsWindowCloaked"}).size(), 3u);
}

// Cloaking belongs to the top-level window: nothing below it is seen, however
// deep and in whatever order the walk meets it, and the next top-level window's
// children are seen again.
TEST_F(ScanTest, ACloakedWindowsWholeSubtreeCountsAsNotVisible) {
    WindowHandle store = window("Store app", "ApplicationFrameWindow");
    WindowHandle pane = window("Pane", "Window", store);
    WindowHandle inner = window("", "Inner", pane);
    window("Deepest", "Window", inner);
    window("Label", "Window", pane);
    window("Later child", "Window", store);
    window("", "Button", store);
    WindowHandle editor = window("Editor");
    WindowHandle field = window("Field", "Window", editor);
    window("Field part", "Window", field);
    desktop.setCloaked(store, true);
    startAndScan();
    EXPECT_EQ(treeTexts(), (std::vector<std::string>{"Editor", "  Field", "    Field part"}));

    options(true, false, true, true);
    rescan();
    struct Seen {
        std::string text;
        int picture;
    };
    const std::vector<Seen> expected = {
        {"Store app", 5}, {"  Pane", 5},         {"    Inner", 9}, {"      Deepest", 5},
        {"    Label", 5}, {"  Later child", 5},  {"  Button", 9},  {"Editor", 6},
        {"  Field", 1},   {"    Field part", 1},
    };
    std::vector<std::string> texts = treeTexts();
    auto at = std::find(texts.begin(), texts.end(), "Store app");
    ASSERT_NE(at, texts.end());
    auto first = static_cast<std::size_t>(at - texts.begin());
    ASSERT_GE(texts.size(), first + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texts[first + i], expected[i].text);
        EXPECT_EQ(form1().Tree->nodeAt(first + i)->imageIndex(), expected[i].picture)
            << expected[i].text;
    }

    // A window pointed at below the cloaked one takes the same view of its children.
    desktop.setForegroundWindow(pane);
    backend.answer([](const forms::DialogRecord&, forms::Form*) {
        ui::Form3->BitBtn1->userClick();
        return forms::DialogAnswer{};
    });
    form1().RxTrayIcon1.userDoubleClickMessage();
    ASSERT_EQ(form1().WindowHandles[form1().WindowHandles.size() - 4], pane);
    EXPECT_EQ(form1().Tree->nodeAt(form1().Tree->count() - 3)->imageIndex(), 9); // Inner
    EXPECT_EQ(form1().Tree->nodeAt(form1().Tree->count() - 2)->imageIndex(), 5); // Deepest
    EXPECT_EQ(form1().Tree->nodeAt(form1().Tree->count() - 1)->imageIndex(), 5); // Label
}

TEST_F(ScanTest, TitlesShowInTheirOwnScriptInTreeTrayMenuAndStatusBar) {
    WindowHandle plain = window("Notepad");
    WindowHandle mixed = window("");
    desktop.setWideCaption(mixed, "Привет Ωμέγα 日本");
    WindowHandle edge = window("");
    desktop.setWideCaption(edge, "News - Microsoft\u200b Edge");
    WindowHandle chat = window("");
    desktop.setWideCaption(chat, "Chat \U0001F600");
    window("", "Klass\xE9"); // an ANSI class name: é in code page 1252
    startAndScan();
    // The ANSI form the A functions give, which rules keep storing and matching.
    EXPECT_EQ(form1().GetWText(mixed), "?????? O\xB5??a ??");
    EXPECT_EQ(form1().GetWText(edge), "News - Microsoft? Edge");
    EXPECT_EQ(form1().GetWText(chat), "Chat ??");

    const std::vector<std::string> shownTexts = {"Notepad", "Привет Ωμέγα 日本",
                                                 "News - Microsoft\u200b Edge", "Chat \U0001F600",
                                                 "Klass\u00e9"};
    EXPECT_EQ(treeTexts(), shownTexts);
    std::vector<std::string> items;
    for (const auto& item : form1().Popup.items())
        items.push_back(item->caption());
    items.resize(shownTexts.size());
    EXPECT_EQ(items, shownTexts);

    selectNode("Привет Ωμέγα 日本");
    EXPECT_EQ(form1().StatusBar1->panelText(1), "Привет Ωμέγα 日本");
    selectNode("Notepad");
    EXPECT_EQ(form1().StatusBar1->panelText(1), "Notepad");
    selectNode("Klass\u00e9");
    EXPECT_EQ(form1().StatusBar1->panelText(0), "Klass\u00e9");
    (void)plain;
}

TEST_F(ScanTest, AWideTitleIsCutTo127UnitsAndAPairTheCutSplitsIsLeftOut) {
    WindowHandle w = window("");
    // 126 letters, then a character of two UTF-16 units across the cut.
    desktop.setWideCaption(w, std::string(126, 'w') + "\U0001F600 tail");
    startAndScan();
    EXPECT_EQ(treeTexts(), std::vector<std::string>{std::string(126, 'w')});
    EXPECT_EQ(form1().GetWText(w), std::string(126, 'w') + "?");
}

// "Refresh list of windows..." after the desktop changed: the tree, the list and
// the tray menu are those a fill of a new tree from the same desktop makes;
// the selection is dropped first, then the first node is selected, each with
// its event.
TEST_F(ScanTest, ARefreshAfterChangesEndsAsAFreshFillAndSelectsTheFirstNodeAfterDroppingTheOld) {
    WindowHandle editor = window("Editor");
    window("", "Edit", editor);
    WindowHandle panel = window("Panel", "Panel", editor);
    WindowHandle ok = window("OK", "Button", panel);
    WindowHandle mail = window("Mail");
    window("Inbox", "Window", mail);
    startAndScan();
    ui::TForm1& f = form1();
    select(ok);
    std::vector<std::string> events;
    auto inner = f.Tree->OnChange;
    f.Tree->OnChange = [&](forms::Control& s) {
        events.push_back(f.Tree->selected() ? f.Tree->selected()->text() : "none");
        inner(s);
    };
    std::uint64_t moves = f.Tree->selectionMoves();

    desktop.destroy(panel);
    desktop.setCaption(mail, "Mail (2)");
    WindowHandle news = window("News");
    window("Headline", "Static", news);
    desktop.bringToTop(news);
    f.Button1->userClick();

    // The same desktop filled afresh, with the main window's options and own windows.
    forms::TreeView freshTree("Fresh", nullptr);
    std::vector<WindowHandle> freshHandles;
    std::int32_t freshCount = 0;
    forms::PopupMenu freshTray("FreshPopup");
    inventory::TreeScanner(desktop, freshTree, {freshHandles, freshCount}, *ui::Form2,
                           f.ScannedOwnWindows())
        .scanAll(
            f.handle(), freshTray, [](forms::MenuItem&) {}, [](forms::MenuItem&) {});

    ASSERT_EQ(f.Tree->count(), freshTree.count());
    for (std::size_t i = 0; i < freshTree.count(); ++i) {
        const forms::TreeNode* shown = f.Tree->nodeAt(i);
        const forms::TreeNode* fresh = freshTree.nodeAt(i);
        EXPECT_EQ(shown->text(), fresh->text()) << i;
        EXPECT_EQ(shown->imageIndex(), fresh->imageIndex()) << i;
        EXPECT_EQ(shown->parent() ? f.Tree->absoluteIndex(shown->parent()) : i,
                  fresh->parent() ? freshTree.absoluteIndex(fresh->parent()) : i)
            << i;
    }
    EXPECT_EQ(f.WindowHandles, freshHandles);
    EXPECT_EQ(f.WindowCount, freshCount);
    std::vector<std::string> tray, freshItems;
    for (const auto& item : f.Popup.items())
        tray.push_back(item->name() + ":" + item->caption());
    for (const auto& item : freshTray.items())
        freshItems.push_back(item->name() + ":" + item->caption());
    // The main window adds its own command before "Exit".
    freshItems.insert(freshItems.end() - 1, "PutBackAll2:Put back every window Veilon changed");
    EXPECT_EQ(tray, freshItems);
    EXPECT_EQ(tray.front(), ":News");
    // Dropped first, as clearing drops it, then the first node.
    EXPECT_EQ(events, (std::vector<std::string>{"none", "News"}));
    EXPECT_EQ(f.Tree->selectionMoves(), moves + 2);
    EXPECT_EQ(f.Tree->selected(), f.Tree->nodeAt(0));
    EXPECT_EQ(f.SelectedWindow(), news);
}

} // namespace
} // namespace veilon::test

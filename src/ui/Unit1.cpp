/*
 * Builds the main window from a table of controls and routes user actions, timers and window
 * events to the helpers that do the work. A scan fills the tree and WindowHandles in the same
 * pre-order, so the selected node's index yields the window that the property boxes, the put-back
 * commands and the save form act on. An edit first has the window's state kept in Restore, may
 * leave pendingChange_ running behind it, and ends with the bold marks and boxes brought up to
 * date. Saved rules are applied by the Timer tick and, between ticks, by posted window
 * announcements, both only once StartTimer has armed them. Much of the code relies on Form2 and
 * Form4 existing by then, while the find form is made on first use.
 */
#include "ui/Unit1.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "editor/apply.h"
#include "editor/position.h"
#include "editor/property_boxes.h"
#include "forms/convert.h"
#include "forms/layout.h"
#include "res/resource_ids.h"
#include "inventory/fact_lines.h"
#include "inventory/window_facts.h"
#include "ui/main.h"
#include "inventory/capture.h"
#include "ui/about.h"
#include "ui/findwnd.h"
#include "ui/nit3.h"
#include "ui/savewnd.h"
#include "winapi/constants.h"

namespace veilon::ui {

TForm1* Form1 = nullptr;

namespace {
using forms::Align;
using forms::Kind;

const forms::Font kBoxFont{"Arial", 13, true, false, false, 0x80000012};
const forms::Font kGroupFont{"Arial", 16, true, true, false, 0x80000012};

// Rows in creation order: the aligned controls take their edges in this order.
// One row per control, kept unwrapped.
// clang-format off
const forms::ControlRow kLayout[] = {
    {"StatusBar1", Kind::StatusBar, nullptr, 0, 0, 0, 19, nullptr, nullptr, -1, Align::Bottom},
    {"TrackBar1", Kind::TrackBar, nullptr, 0, 0, 0, 25, nullptr, nullptr, 0, Align::Bottom},
    {"Panel1", Kind::Panel, nullptr, 0, 0, 185, 0, nullptr, nullptr, 1, Align::Left},
    {"Button1", Kind::Button, "Panel1", 8, 8, 169, 41, "Refresh list of windows...", nullptr, 0},
    {"PageControl1", Kind::PageControl, "Panel1", 8, 56, 169, 297, nullptr, nullptr, 2},
    {"TabSheet1", Kind::TabSheet, "PageControl1", 0, 0, 0, 0, "Extended", nullptr, -1},
    {"TabSheet2", Kind::TabSheet, "PageControl1", 0, 0, 0, 0, "General", nullptr, -1},
    {"TabSheet3", Kind::TabSheet, "PageControl1", 0, 0, 0, 0, "R/O", nullptr, -1},
    {"BitBtn1", Kind::Button, "Panel1", 8, 360, 169, 41, "Save window settings", nullptr, 1},
    {"Tree", Kind::TreeView, nullptr, 0, 0, 340, 407, nullptr, nullptr, 2, Align::Client},
    // "Extended"
    {"Label1", Kind::Label, "TabSheet1", 40, 8, 80, 19, "Advanced", &kGroupFont, -1},
    {"CheckBox1", Kind::CheckBox, "TabSheet1", 0, 32, 153, 17, nullptr, &kBoxFont, 0},
    {"CheckBox2", Kind::CheckBox, "TabSheet1", 0, 48, 153, 17, nullptr, &kBoxFont, 1},
    {"CheckBox3", Kind::CheckBox, "TabSheet1", 0, 64, 145, 17, nullptr, &kBoxFont, 2},
    {"CheckBox4", Kind::CheckBox, "TabSheet1", 0, 80, 145, 17, nullptr, &kBoxFont, 3},
    {"CheckBox5", Kind::CheckBox, "TabSheet1", 0, 96, 145, 17, nullptr, &kBoxFont, 4},
    {"CheckBox7", Kind::CheckBox, "TabSheet1", 0, 112, 145, 17, nullptr, &kBoxFont, 5},
    {"CheckBox6", Kind::CheckBox, "TabSheet1", 0, 128, 137, 17, nullptr, &kBoxFont, 6},
    {"Label2", Kind::Label, "TabSheet1", 48, 152, 80, 19, "Common", &kGroupFont, -1},
    {"CheckBox8", Kind::CheckBox, "TabSheet1", 0, 172, 153, 17, nullptr, &kBoxFont, 7},
    {"CheckBox11", Kind::CheckBox, "TabSheet1", 0, 188, 153, 17, nullptr, &kBoxFont, 8},
    {"CheckBox9", Kind::CheckBox, "TabSheet1", 0, 204, 153, 17, nullptr, &kBoxFont, 9},
    {"CheckBox13", Kind::CheckBox, "TabSheet1", 0, 220, 153, 17, nullptr, &kBoxFont, 12},
    {"CheckBox10", Kind::CheckBox, "TabSheet1", 0, 236, 153, 17, nullptr, &kBoxFont, 10},
    {"CheckBox12", Kind::CheckBox, "TabSheet1", 0, 252, 153, 17, nullptr, &kBoxFont, 11},
    // "General"
    {"Label3", Kind::Label, "TabSheet2", 48, 8, 80, 19, "Window...", &kGroupFont, -1},
    {"CheckBox23", Kind::CheckBox, "TabSheet2", 8, 36, 153, 17, nullptr, &kBoxFont, 0},
    {"CheckBox24", Kind::CheckBox, "TabSheet2", 8, 52, 153, 17, nullptr, &kBoxFont, 1},
    {"CheckBox25", Kind::CheckBox, "TabSheet2", 8, 68, 153, 17, nullptr, &kBoxFont, 2},
    {"CheckBox26", Kind::CheckBox, "TabSheet2", 8, 85, 153, 17, nullptr, &kBoxFont, 3},
    {"CheckBox27", Kind::CheckBox, "TabSheet2", 8, 100, 153, 17, nullptr, &kBoxFont, 4},
    {"CheckBox28", Kind::CheckBox, "TabSheet2", 8, 116, 153, 17, nullptr, &kBoxFont, 5},
    {"CheckBox31", Kind::CheckBox, "TabSheet2", 8, 132, 153, 17, nullptr, &kBoxFont, 6},
    {"CheckBox32", Kind::CheckBox, "TabSheet2", 8, 148, 153, 17, nullptr, &kBoxFont, 7},
    // "R/O"
    {"Label4", Kind::Label, "TabSheet3", 48, 8, 80, 19, "Position...", &kGroupFont, -1},
    {"Label6", Kind::Label, "TabSheet3", 4, 32, 12, 13, "X:", nullptr, -1},
    {"Edit1", Kind::Edit, "TabSheet3", 24, 32, 49, 21, "", nullptr, 8},
    {"Label7", Kind::Label, "TabSheet3", 77, 32, 12, 13, "Y:", nullptr, -1},
    {"Edit2", Kind::Edit, "TabSheet3", 96, 32, 49, 21, "", nullptr, 9},
    {"Label8", Kind::Label, "TabSheet3", 1, 56, 15, 13, "W:", nullptr, -1},
    {"Edit3", Kind::Edit, "TabSheet3", 24, 56, 49, 21, "", nullptr, 10},
    {"Label9", Kind::Label, "TabSheet3", 76, 56, 13, 13, "H:", nullptr, -1},
    {"Edit4", Kind::Edit, "TabSheet3", 96, 56, 49, 21, "", nullptr, 11},
    {"BitBtn2", Kind::Button, "TabSheet3", 8, 80, 145, 17, "Apply new size", nullptr, 12},
    {"Label5", Kind::Label, "TabSheet3", 48, 104, 80, 19, "Info...", &kGroupFont, -1},
    {"CheckBox15", Kind::CheckBox, "TabSheet3", 8, 132, 153, 17, nullptr, &kBoxFont, 7},
    {"CheckBox21", Kind::CheckBox, "TabSheet3", 8, 148, 153, 17, nullptr, &kBoxFont, 6},
    {"CheckBox20", Kind::CheckBox, "TabSheet3", 8, 164, 153, 17, nullptr, &kBoxFont, 5},
    {"CheckBox19", Kind::CheckBox, "TabSheet3", 8, 180, 153, 17, nullptr, &kBoxFont, 4},
    {"CheckBox18", Kind::CheckBox, "TabSheet3", 8, 196, 153, 17, nullptr, &kBoxFont, 3},
    {"CheckBox17", Kind::CheckBox, "TabSheet3", 8, 212, 153, 17, nullptr, &kBoxFont, 2},
    {"CheckBox16", Kind::CheckBox, "TabSheet3", 8, 228, 153, 17, nullptr, &kBoxFont, 1},
    {"CheckBox14", Kind::CheckBox, "TabSheet3", 8, 244, 153, 17, nullptr, &kBoxFont, 0},
};
// clang-format on

// How long a selection rests before its window is outlined, so moving through
// the tree with the keys does not flash every window on the way.
constexpr std::uint32_t kOutlineDelayMs = 150;
// The beat of the work between ticks that goes on after its first turn:
// new hidden windows are looked at until they show. The system's shortest timer.
constexpr std::uint32_t kAnnouncedDelayMs = 10;

// Shown alone by PutBack1Click, and joined to a window's handle as one line of the summary in
// PutBackAll1Click.
constexpr const char* kChangeUnderWayMessage =
    "A change to this window is still under way; put it back once it has ended.";

// Eight hex digits with leading zeros, so a handle of 0x1A2B reads 0x00001A2B. That is 10
// characters and the terminating zero, which the buffer of 16 holds.
std::string handleText(WindowHandle window) {
    char handle[16];
    std::snprintf(handle, sizeof handle, "0x%08X", static_cast<unsigned>(window));
    return handle;
}

constexpr const char* kTrackBarHint = "This is the alpha value which will be applied for selected "
                                      "window.\r\n100% - no transperansy\r\n0% - absolutely "
                                      "transparent";
} // namespace

// The order matters here: the controls are built first, then looked up, then given handlers and
// menus. Handlers capture this and the menus are held by address, so the form must stay where it
// was constructed. Nothing is scanned here; the first scan comes from DownTimer and the rest of
// the start-up from FormCreate.
TForm1::TForm1(forms::Application& app)
    : Form(app, "Form1"), RxTrayIcon1(app, "RxTrayIcon1"), DownTimer(app, "DownTimer", 10),
      StartTimer(app, "StartTimer", 1), Timer(app, "Timer", 500),
      Announced(app, "Announced", kAnnouncedDelayMs, false), Outline(app, "Outline"),
      OutlineDelay(app, "OutlineDelay", kOutlineDelayMs, false),
      PendingChange(app, "PendingChange", 100, false) {
    setCaption("Veilon v1.4  CONTROL YOUR WINDOWS [2k]");
    setBounds(0, 0, 533, 497);
    stayOnTop = true;
    minimizeBox = maximizeBox = false;
    menu = &MainMenu1;
    forms::buildControls(*this, kLayout);

    // The lookups go by the names in kLayout and must follow buildControls. Renaming a row there
    // means changing its name here as well.
    StatusBar1 = &get<forms::StatusBar>("StatusBar1");
    TrackBar1 = &get<forms::TrackBar>("TrackBar1");
    Panel1 = &get<forms::Panel>("Panel1");
    Button1 = &get<forms::Button>("Button1");
    PageControl1 = &get<forms::PageControl>("PageControl1");
    TabSheet1 = &get<forms::TabSheet>("TabSheet1");
    TabSheet2 = &get<forms::TabSheet>("TabSheet2");
    TabSheet3 = &get<forms::TabSheet>("TabSheet3");
    Edit1 = &get<forms::Edit>("Edit1");
    Edit2 = &get<forms::Edit>("Edit2");
    Edit3 = &get<forms::Edit>("Edit3");
    Edit4 = &get<forms::Edit>("Edit4");
    BitBtn2 = &get<forms::Button>("BitBtn2");
    BitBtn1 = &get<forms::Button>("BitBtn1");
    Tree = &get<forms::TreeView>("Tree");

    // The check box rows in kLayout have no caption; it comes from kPropertyBoxes. The box's code
    // is also its index in CheckBoxes, so every code in that table must lie within the array.
    // Read-only boxes are disabled and serve as a display only.
    for (const editor::PropertyBox& box : editor::kPropertyBoxes) {
        forms::CheckBox& c = get<forms::CheckBox>(box.control);
        c.setCaption(box.caption);
        c.setEnabled(!editor::isReadOnlyBox(box.code));
        c.OnClick = [this](forms::Control& s) { Chb(s); };
        CheckBoxes[static_cast<std::size_t>(box.code)] = &c;
    }
    BitBtn2->OnClick = [this](forms::Control& s) { BitBtn2Click(s); };
    // The four fields share one handler, which passes the field on as the sender; BitBtn2Click
    // reads from it whether to move the window or only resize it.
    for (forms::Edit* field : {Edit1, Edit2, Edit3, Edit4})
        field->OnKeyDown = [this](forms::Control& s, std::uint16_t& k, forms::ShiftState sh) {
            Edit1KeyDown(s, k, sh);
        };

    StatusBar1->addPanel(150);
    StatusBar1->addPanel(150);
    // UpdatePro narrows the position to 8 bits. This range keeps that lossless; a larger maximum
    // would wrap, 256 becoming 0.
    TrackBar1->setRange(0, 255);
    TrackBar1->setPosition(200);
    TrackBar1->frequency = 1;
    TrackBar1->ticksBelow = true;
    TrackBar1->setHint(kTrackBarHint, true);
    Button1->setHint("Refresh list of windows.", true);
    Button1->OnClick = [this](forms::Control& s) { Button1Click(s); };
    PageControl1->hotTrack = true;
    PageControl1->multiLine = true;
    BitBtn1->pictureId = IDB_SAVE_SETTINGS;
    ImageList1.count = 11;
    ImageList1.resourceId = IDB_TREE;
    Tree->indent = 19;
    Tree->readOnly = true;
    Tree->hotTrack = true;
    Tree->imageListId = ImageList1.resourceId;
    Tree->OnClick = [this](forms::Control& s) { TreeClick(s); };
    Tree->OnDblClick = [this](forms::Control& s) { TreeDblClick(s); };
    Tree->OnKeyUp = [this](forms::Control& s, std::uint16_t& k, forms::ShiftState sh) {
        TreeKeyUp(s, k, sh);
    };

    forms::MenuItem* file = MainMenu1.add("File1", "File");
    Exit1 = file->add("Exit1", "Exit", [this](forms::MenuItem& s) { Exit1Click(s); });
    forms::MenuItem* options = MainMenu1.add("Options1", "Options");
    Options2 =
        options->add("Options2", "Options ...", [this](forms::MenuItem& s) { Options2Click(s); });
    SelectcolorKey1 = options->add("SelectcolorKey1", "Select colorKey...",
                                   [this](forms::MenuItem& s) { SelectcolorKey1Click(s); });
    options->add("N1", "-");
    Timeroptions1 = options->add("Timeroptions1", "Select timer frequency...",
                                 [this](forms::MenuItem& s) { Timeroptions1Click(s); });
    options->add("N2", "-");
    StartWithWindows1 =
        options->add("StartWithWindows1", winapi::kStartWithWindowsCaption,
                     [this](forms::MenuItem& s) { StartWithWindows1Click(s); });
    // Settings may have switched the entry off since: asked each time the menu opens.
    options->OnOpen = [this](forms::MenuItem&) { ShowStartWithWindows(); };
    forms::MenuItem* windowMenu = MainMenu1.add("Window1", "Window");
    addWindowCommands(*windowMenu);
    // The indexes follow the order of addWindowCommands and count its separators: 0 to 2 are the
    // find commands, 3 is a separator, 4 and 5 put back, 6 is a separator, 7 copies and 8 saves.
    // An item added there in between shifts the ones after it, and these have to follow.
    FindWindow1 = windowMenu->item(0);
    FindNext1 = windowMenu->item(1);
    FindPrevious1 = windowMenu->item(2);
    PutBack1 = windowMenu->item(4);
    PutBackAll1 = windowMenu->item(5);
    CopyFacts1 = windowMenu->item(7);
    SaveSettings1 = windowMenu->item(8);
    // The tree's menu gets its own items under the same names. The fields above keep pointing at
    // those of the Window menu.
    addWindowCommands(TreeMenu);
    Tree->popupMenu = &TreeMenu;
    forms::MenuItem* help = MainMenu1.add("Help1", "Help");
    About1 = help->add("About1", "About", [this](forms::MenuItem& s) { About1Click(s); });

    // Opening the tray menu runs a full scan, because ScanAll is also what fills this menu. The
    // tree's selection goes back to the first node as a side effect.
    Popup.OnPopup = [this](forms::PopupMenu&) { Button1Click(*Button1); };
    RxTrayIcon1.setHint("...Veilon...");
    RxTrayIcon1.iconId = IDI_VEILON;
    RxTrayIcon1.frameIds = {IDI_ANIM1, IDI_ANIM2, IDI_ANIM3};
    RxTrayIcon1.popupMenu = &Popup;
    RxTrayIcon1.OnClick = [this](forms::TrayIcon& s, forms::MouseButton b) {
        RxTrayIcon1Click(s, b);
    };
    RxTrayIcon1.OnDblClick = [this](forms::TrayIcon& s) { RxTrayIcon1DblClick(s); };
    ColorDialog1.color = forms::kBlack;

    // Start-up runs through the first two timers: DownTimer makes the first scan, and StartTimer
    // hides the form and later arms the rules.
    StartTimer.OnTimer = [this](forms::Timer& s) { StartTimerTimer(s); };
    DownTimer.OnTimer = [this](forms::Timer& s) { DownTimerTimer(s); };
    Timer.OnTimer = [this](forms::Timer& s) { TimerTimer(s); };
    Announced.OnTimer = [this](forms::Timer& s) { AnnouncedTimer(s); };
    OutlineDelay.OnTimer = [this](forms::Timer& s) { OutlineDelayTimer(s); };
    // Polls a change that outlived the call that started it. While it runs the tick does nothing;
    // once it has ended, or there is none, the polling stops, the change is released and the boxes
    // are loaded with what the window has now.
    PendingChange.OnTimer = [this](forms::Timer&) {
        if (pendingChange_ && !pendingChange_->ended()) return;
        PendingChange.setEnabled(false);
        pendingChange_.reset();
        RefreshPro();
    };
    BitBtn1->OnClick = [this](forms::Control& s) { BitBtn1Click(s); };

    OnCreate = [this](forms::Control& s) { FormCreate(s); };
    OnDestroy = [this](forms::Control& s) { FormDestroy(s); };
    OnCloseQuery = [this](forms::Control& s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnGetMinMaxInfo = [this](forms::MinMaxInfo& info) { FormGetMinMaxInfo(info); };
    OnShortCut = [this](forms::Control& s, std::uint16_t key, forms::ShiftState shift,
                        bool& handled) { FormShortCut(s, key, shift, handled); };
    // The find form exists only after its first use, so the test for null is needed on each change
    // of the selection.
    Tree->OnChange = [this](forms::Control&) {
        if (FindForm) FindForm->SelectionChanged();
    };
    // A rule's change to a window is one Veilon can take back too.
    Enforcement.setBeforeChange([this](WindowHandle window) { Restore.keep(window); });
}

// Fills both the Window menu and the tree's menu, so each command has the same text, key and
// handler in both. The constructor picks items by position, so the order is part of the contract.
void TForm1::addWindowCommands(forms::MenuItem& menu) {
    auto keys = [](forms::MenuItem* item, const char* text) { item->setShortCut(text); };
    keys(menu.add("FindWindow1", "Find a window...",
                  [this](forms::MenuItem& s) { FindWindow1Click(s); }),
         "Ctrl+F");
    keys(menu.add("FindNext1", "Find next", [this](forms::MenuItem& s) { FindNext1Click(s); }),
         "F3");
    keys(menu.add("FindPrevious1", "Find previous",
                  [this](forms::MenuItem& s) { FindPrevious1Click(s); }),
         "Shift+F3");
    menu.add("N3", "-");
    menu.add("PutBack1", "Put back as it was", [this](forms::MenuItem& s) { PutBack1Click(s); });
    menu.add("PutBackAll1", "Put back every window Veilon changed",
             [this](forms::MenuItem& s) { PutBackAll1Click(s); });
    menu.add("N4", "-");
    keys(menu.add("CopyFacts1", "Copy window facts",
                  [this](forms::MenuItem& s) { CopyFacts1Click(s); }),
         "Ctrl+C");
    // Goes through the button's handler, so menu and button save in the same way. BitBtn1 is read
    // when the item is clicked, not when it is added.
    menu.add("SaveSettings1", "Save window settings...",
             [this](forms::MenuItem&) { BitBtn1Click(*BitBtn1); });
}

// A posted turn may still be waiting in the loop when the form goes. It holds its own copy of
// alive_, finds false there and returns before touching a member. The listener captures this as
// well and so has to be removed.
TForm1::~TForm1() {
    *alive_ = false;
    wm().SetEventListener(nullptr);
}

// --- start-up and shutdown

void TForm1::FormCreate(forms::Control&) {
    winapi::WindowManager& w = wm();
    // A tool-window application window has no taskbar button.
    std::int32_t exStyle = w.GetWindowLongA(app().handle(), winapi::GWL_EXSTYLE);
    // Only adds a bit to the style read before, so the other extended styles of the application
    // window stay as they are.
    w.SetWindowLongA(app().handle(), winapi::GWL_EXSTYLE, exStyle | winapi::WS_EX_TOOLWINDOW);
    setVisible(false);
    RefreshingBoxes = false;
    Enforcement.reset();
    // Called inside other calls too: it only asks for the loop's next turn.
    w.SetEventListener([this] {
        // Many events before the loop's next turn share one post. If five windows announce
        // themselves in a row, the first posts and the other four return here; AnnouncedTimer then
        // runs once for all five.
        if (announcementsPosted_) return;
        announcementsPosted_ = true;
        app().post([this, alive = alive_] {
            if (!*alive) return;
            // Cleared before the work and not after it, so an event raised while AnnouncedTimer
            // runs can post another turn instead of being lost.
            announcementsPosted_ = false;
            AnnouncedTimer(Announced);
        });
    });
    RxTrayIcon1.setPresent(true);
    ShowStartWithWindows();

    // The module handle is kept for the life of the form: the lookup below needs it, and UpdatePro
    // passes it on with each click on a box.
    User32Module = w.LoadLibraryA("user32.dll");
    if (User32Module == 0) {
        if (w.GetLastError() == static_cast<std::uint32_t>(winapi::ERROR_DLL_NOT_FOUND))
            app().messageBox("User32.dll not found!");
        // Not yet the main form: this close only hides it, and the next close ends the program.
        ExitAllowed = true;
        Close();
    }
    // Shared by both ways the lookup can fail: a result of 0 and an exception. Without the
    // function the layered boxes have nothing to call, so they are greyed out.
    auto disableLayeredBoxes = [this] {
        for (int code : editor::kLayeredBoxCodes)
            CheckBox(code).setEnabled(false);
    };
    try {
        SetLayeredProc = w.GetProcAddress(User32Module, "SetLayeredWindowAttributes");
        if (SetLayeredProc == 0) disableLayeredBoxes();
    } catch (const std::exception&) {
        // 0 stands for "not available" in the places that take SetLayeredProc later, the put-back
        // calls and the enforcement scope, so a failed lookup must leave exactly that.
        SetLayeredProc = 0;
        disableLayeredBoxes();
    }
}

void TForm1::FormDestroy(forms::Control&) {
    FindForm.reset(); // its window is owned by this one's
    // Clearing alone would keep the vector's memory; the second call asks for it to be given back.
    // SelectedWindow checks the size, so a late caller gets 0 and not a stale handle.
    WindowHandles.clear();
    WindowHandles.shrink_to_fit();
}

// Uses its own interval as the state. The first tick, at 1 ms, hides the form and stretches the
// interval to 3000; the second arms the rules and stops the timer. Saved rules therefore start
// about three seconds after the form is hidden.
void TForm1::StartTimerTimer(forms::Timer&) {
    if (StartTimer.interval() == 1) {
        Hide();
        StartTimer.setInterval(3000);
        return;
    }
    AutoApplyArmed = true;
    StartTimer.setEnabled(false);
}

// Runs once: it clicks Button1, which makes the first scan of the windows, and then switches
// itself off.
void TForm1::DownTimerTimer(forms::Timer&) {
    Button1->click();
    DownTimer.setEnabled(false);
}

// --- window tree

std::vector<WindowHandle> TForm1::ownWindows() const {
    // Gathered afresh at each call, because the outline and the find form have a window only part
    // of the time; the outline's handle is 0 when it has none.
    std::vector<WindowHandle> own{app().handle(), handle()};
    if (WindowHandle outline = Outline.handle()) own.push_back(outline);
    if (FindForm) own.push_back(FindForm->handle());
    return own;
}

std::vector<WindowHandle> TForm1::ScannedOwnWindows() const {
    std::vector<WindowHandle> own = ownWindows();
    if (Form2) own.push_back(Form2->handle());
    return own;
}

// Made anew for each use, so the list of own windows is current. The scanner writes into the
// form's tree, WindowHandles and WindowCount, which must keep matching each other. Form2 is
// dereferenced here and must exist before the first scan.
inventory::TreeScanner TForm1::scanner() {
    return inventory::TreeScanner(wm(), *Tree, {WindowHandles, WindowCount}, *Form2,
                                  ScannedOwnWindows());
}

void TForm1::Button1Click(forms::Control&) {
    ScanAll();
}

// Rebuilds tree, handles and tray menu, then selects the first node and loads its properties. The
// extra tray item goes in at count - 1, just before the last one: with three windows and "Exit"
// the count is 4, so it lands at index 3 and "Exit" moves to 4.
void TForm1::ScanAll() {
    scanner().scanAll(
        handle(), Popup, [this](forms::MenuItem& s) { OPEN1Click(s); },
        [this](forms::MenuItem& s) { Exit2Click(s); });
    // After the window items, before "Exit".
    Popup.insert(Popup.count() - 1, "PutBackAll2", "Put back every window Veilon changed",
                 [this](forms::MenuItem& s) { PutBackAll1Click(s); });
    // Called directly and not through markIfChanged: the nodes were just built and carry no marks,
    // even when nothing in Restore has changed.
    MarkChangedNodes();
    // With every window filtered out there is nothing to select or load.
    Tree->select(Tree->nodeAt(0));
    // The selection above was made by the program. Counting it as seen keeps the next key release
    // from outlining a window the user did not move to.
    selectionSeen();
    RefreshPro();
}

void TForm1::ScanChilds(WindowHandle window, forms::TreeNode* parentNode) {
    scanner().scanChilds(window, parentNode);
}

// Maps the selected node to its handle by position. With a first root that has two children, the
// second root has index 3 and takes WindowHandles[3]. Returns 0 when nothing is selected or the
// index lies past the handles, so callers that need a window test the selection first.
WindowHandle TForm1::SelectedWindow() const {
    const forms::TreeNode* node = Tree->selected();
    if (!node) return 0;
    std::size_t index = Tree->absoluteIndex(node);
    return index < WindowHandles.size() ? WindowHandles[index] : 0;
}

void TForm1::showStatus() {
    if (!Tree->selected()) return;
    WindowHandle window = SelectedWindow();
    // Shown as the user reads them: the title in its own script.
    StatusBar1->setPanelText(0, inventory::displayClass(wm(), window));
    StatusBar1->setPanelText(1, inventory::displayTextEx(wm(), window));
    RefreshPro();
}

// A click outlines the window even when the selection stays where it was, so clicking the same
// node again shows it once more.
void TForm1::TreeClick(forms::Control&) {
    outlineSelection(true);
    showStatus();
}

// Runs on the release of any key in the tree, including keys that do not move the selection;
// passing false lets outlineSelection skip those.
void TForm1::TreeKeyUp(forms::Control&, std::uint16_t&, forms::ShiftState) {
    outlineSelection(false);
    showStatus();
}

// Compares the tree's count of selection moves with the last one seen, and stores the new count
// before any return, so one move is acted on only once. Switching the delay off and on starts it
// again: with key releases at 0, 100 and 200 ms, only the last node's window is outlined, at about
// 350 ms.
void TForm1::outlineSelection(bool clicked) {
    bool moved = Tree->selectionMoves() != seenSelectionMoves_;
    seenSelectionMoves_ = Tree->selectionMoves();
    if (!Tree->selected() || (!clicked && !moved)) return;
    Outline.stop();
    OutlineDelay.setEnabled(false);
    OutlineDelay.setEnabled(true);
}

void TForm1::selectionSeen() {
    seenSelectionMoves_ = Tree->selectionMoves();
    // A delay still running was for a node that may be gone.
    OutlineDelay.setEnabled(false);
}

// Switched off first so that it fires once per rest. The window is looked up now and not when the
// delay began, so the outline belongs to the node selected at this moment.
void TForm1::OutlineDelayTimer(forms::Timer&) {
    OutlineDelay.setEnabled(false);
    // Only a help for the eye: when the window cannot be read there is no outline.
    try {
        if (std::optional<winapi::Rect> rect = inventory::outlineRect(wm(), SelectedWindow()))
            Outline.flash(*rect);
    } catch (const std::exception&) {
    }
}

void TForm1::TreeDblClick(forms::Control&) {
    if (Tree->selected()) app().messageBox(GetCurrWinPos());
}

// --- window facts

std::string TForm1::GetWClass(WindowHandle window) const {
    return inventory::GetWClass(wm(), window);
}
std::string TForm1::GetWText(WindowHandle window) const {
    return inventory::GetWText(wm(), window);
}
std::string TForm1::GetWModule(WindowHandle window) const {
    return inventory::GetWModule(wm(), window);
}
std::string TForm1::GetWTextEx(WindowHandle window) const {
    return inventory::GetWTextEx(wm(), window);
}
std::string TForm1::GetCurrWinPos() const {
    return inventory::windowBoundsText(wm(), SelectedWindow());
}

// --- property editor

editor::PropertyEditorControls TForm1::editorControls() const {
    // Bundles pointers to the form's own controls for the editor functions: loadProperties fills
    // them and applyBounds reads the fields from them.
    editor::PropertyEditorControls c;
    c.boxes = CheckBoxes;
    c.x = Edit1;
    c.y = Edit2;
    c.width = Edit3;
    c.height = Edit4;
    return c;
}

void TForm1::RefreshPro() {
    // The readout needs a selected node; without one the boxes keep what they show.
    if (!Tree->selected()) return;
    // Loading the boxes can call Chb as a click would. The flag tells the two apart; without it a
    // readout could write the styles back to the window it is reading.
    RefreshingBoxes = true;
    // Clears the flag when the function is left by an exception too. A flag left standing would
    // make Chb ignore the user's clicks from then on.
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{RefreshingBoxes};
    editor::loadProperties(wm(), SelectedWindow(), editorControls());
}

// Handler of all the property boxes; the sender's name tells which one it was, and a name without
// a code is ignored. LastStyleCode is set during a readout too, but UpdatePro reads it right after
// the click that set it.
void TForm1::Chb(forms::Control& sender) {
    std::optional<int> code = editor::boxCodeFromName(sender.name().c_str());
    if (!code) return;
    LastStyleCode = *code;
    // A readout only loads the boxes; without a selected node there is no window.
    if (!RefreshingBoxes && Tree->selected()) UpdatePro();
}

// Applies the box clicked last to the selected window, with the alpha and colour key settings as
// they stand now. The final RefreshPro reads the window again, so a box that could not be applied
// returns to the window's real state.
void TForm1::UpdatePro() {
    editor::LayeredSettings layered;
    layered.user32 = User32Module;
    layered.alpha = static_cast<std::uint8_t>(TrackBar1->position());
    layered.alphaStyle = Form2->AlphaStyle();
    layered.colorKey = Form2->ColorKey();
    const WindowHandle window = SelectedWindow();
    // Set by the callback that keeps the window's state before the change. If the change fails
    // with nothing left pending, a state kept just for this click is dropped again, provided the
    // window is unchanged. Otherwise the window would be listed as changed although nothing
    // happened to it.
    bool keptNow = false;
    if (!editor::applyPropertyClick(
            wm(), window, LastStyleCode, CheckBoxes, layered,
            [this](const std::string& text) { app().messageBox(text); }, &pendingChange_,
            [this, &keptNow](WindowHandle w) { keptNow = Restore.keep(w); }) &&
        keptNow && !pendingChange_)
        Restore.forgetIfUnchanged(window);
    // Remembered beside pendingChange_ so that the put-back commands can tell whether the change
    // still under way belongs to the window they are about to restore.
    pendingWindow_ = window;
    // The polling runs only while there is a change to wait for.
    PendingChange.setEnabled(pendingChange_ != nullptr);
    markIfChanged();
    RefreshPro();
}

// Serves the button and, through Edit1KeyDown, the Enter key in the four fields. Enter in the
// width or height field only resizes; Enter in X or Y, or the button, moves and resizes.
void TForm1::BitBtn2Click(forms::Control& sender) {
    if (!Tree->selected()) return;
    auto change = (&sender == Edit3 || &sender == Edit4) ? editor::BoundsChange::ResizeOnly
                                                         : editor::BoundsChange::MoveAndResize;
    // The fields keep what was typed; only a window that did not answer, or that
    // Windows does not let Veilon change, is loaded again.
    const WindowHandle window = SelectedWindow();
    bool keptNow = false;
    if (!editor::applyBounds(
            wm(), window, editorControls(), change,
            [this](const std::string& text) { app().messageBox(text); }, &pendingChange_,
            [this, &keptNow](WindowHandle w) { keptNow = Restore.keep(w); })) {
        // Must come before the reload and only when nothing is pending: a change still under way
        // may yet alter the window, and its kept state is then the only way back.
        if (keptNow && !pendingChange_) Restore.forgetIfUnchanged(window);
        RefreshPro();
    }
    pendingWindow_ = SelectedWindow();
    PendingChange.setEnabled(pendingChange_ != nullptr);
    markIfChanged();
}

void TForm1::Edit1KeyDown(forms::Control& sender, std::uint16_t& key, forms::ShiftState) {
    if (key == winapi::VK_RETURN) BitBtn2Click(sender);
}

// --- frame, tray and menus

void TForm1::FormCloseQuery(forms::Control&, bool& canClose) {
    // Closing a visible form only hides it unless ExitAllowed was set; closing a hidden one goes
    // through. The visibility has to be read before Hide, or each close would find the form hidden
    // and end it.
    canClose = ExitAllowed;
    if (!visible()) canClose = true;
    Hide();
}

void TForm1::FormGetMinMaxInfo(forms::MinMaxInfo& info) {
    // The smallest height equals the height set in the constructor, so the form can be made
    // narrower, from 533 down to 400, but not shorter than it starts.
    info.minTrackSize = {400, 497};
}

void TForm1::RxTrayIcon1Click(forms::TrayIcon&, forms::MouseButton) {
    Show();
    BringToFront();
}

void TForm1::OPEN1Click(forms::MenuItem&) {
    Tree->select(Tree->nodeAt(0));
    selectionSeen();
    Show();
    RefreshPro();
}

// The flag must be set before Close, because FormCloseQuery reads it to decide between hiding and
// closing.
void TForm1::Exit1Click(forms::MenuItem&) {
    ExitAllowed = true;
    Close();
}

void TForm1::Exit2Click(forms::MenuItem& sender) {
    Exit1Click(sender);
}

void TForm1::Options2Click(forms::MenuItem&) {
    Form2->ShowModal();
}

void TForm1::SelectcolorKey1Click(forms::MenuItem&) {
    // A cancelled dialog changes nothing. A chosen colour goes to the options form, where
    // UpdatePro and BitBtn1Click read the colour key.
    if (app().runColorDialog(ColorDialog1)) Form2->ColorBox->setColor(ColorDialog1.color);
}

void TForm1::About1Click(forms::MenuItem&) {
    // A fresh box each time, freed when it closes.
    std::unique_ptr<TForm5> box = app().newForm<TForm5>(this);
    box->ShowModal();
}

// --- pointed-window capture

void TForm1::RxTrayIcon1DblClick(forms::TrayIcon& sender) {
    // A second double-click while the chooser is open would try to show it again, so it is
    // ignored.
    if (Form3->visible()) return;
    Form3->ShowModal();
    // The session may have ended while the chooser was up: nothing more is done.
    if (app().sessionEnded()) return;
    // A chooser closed without confirming falls back to what a single click on the icon does: the
    // main form is shown.
    if (!Form3->ChooserConfirmed) {
        RxTrayIcon1Click(sender, forms::MouseButton::Left);
        return;
    }
    // The radio button's index is taken as the enum value, so the order of the buttons must match
    // the order of PointBy.
    auto by = static_cast<inventory::PointBy>(Form3->RadioGroup1->itemIndex());
    WindowHandle window = inventory::waitForPointedWindow(wm(), RxTrayIcon1, by);
    // Built after the wait, so its list of own windows fits the moment the window is added.
    inventory::TreeScanner childScanner = scanner();
    inventory::addPointedWindow(wm(), childScanner, *Tree, {WindowHandles, WindowCount},
                                Form2->ShowChildWindows(), window);
    // The nodes just added have no marks yet, though their windows may already have a kept state.
    MarkChangedNodes();
}

// --- finding a window

TFindForm& TForm1::findForm() {
    // Made on first use and then reused until FormDestroy frees it. Code that must not create it
    // tests FindForm itself.
    if (!FindForm) FindForm = app().newForm<TFindForm>(*this);
    return *FindForm;
}

void TForm1::FormShortCut(forms::Control&, std::uint16_t key, forms::ShiftState shift,
                          bool& handled) {
    // An exact match: Ctrl+Shift+F is not taken. F3 below is looser, since Shift only turns the
    // direction round.
    if (key == 'F' && shift == forms::kCtrl) {
        findForm().Open();
        handled = true;
    } else if (key == winapi::VK_F3 && !(shift & (forms::kCtrl | forms::kAlt))) {
        findAgain(!(shift & forms::kShift));
        handled = true;
    } else if (key == 'C' && shift == forms::kCtrl) {
        // A field with the focus copies its own text.
        forms::Control* focus = shortCutFocus();
        // Returns with handled untouched, so the key goes on to the focused control. Only the
        // tree, or no focus at all, lets Ctrl+C copy the window's facts.
        if (focus && focus != Tree) return;
        CopyFacts1Click(*CopyFacts1);
        handled = true;
    }
}

// The call to findForm creates the form when needed, which is why FindForm can be used directly in
// both branches.
void TForm1::findAgain(bool forward) {
    // Nothing typed yet: the dialog opens to type it.
    if (findForm().HasQuery())
        FindForm->FindAgain(forward);
    else
        FindForm->Open();
}

void TForm1::FindWindow1Click(forms::MenuItem&) {
    findForm().Open();
}

void TForm1::FindNext1Click(forms::MenuItem&) {
    findAgain(true);
}

void TForm1::FindPrevious1Click(forms::MenuItem&) {
    findAgain(false);
}

// --- a way back

void TForm1::PutBack1Click(forms::MenuItem&) {
    if (!Tree->selected()) return;
    // The change would land after the way back and undo it.
    if (pendingChange_ && !pendingChange_->ended() && pendingWindow_ == SelectedWindow()) {
        app().messageBox(kChangeUnderWayMessage);
        return;
    }
    // The way back can itself outlast the call, so it gets pendingChange_ too, and the lines after
    // it record its window and start the polling just as after an edit.
    Restore.putBack(
        SelectedWindow(), SetLayeredProc,
        [this](const std::string& text) { app().messageBox(text); }, &pendingChange_);
    pendingWindow_ = SelectedWindow();
    PendingChange.setEnabled(pendingChange_ != nullptr);
    markIfChanged();
    RefreshPro();
}

// Tries each kept window in turn and goes on after a failure, so one window that refuses or throws
// does not hold up the others. A window with a change still under way is skipped and named in the
// message.
void TForm1::PutBackAll1Click(forms::MenuItem&) {
    Restore.letGoOfGone();
    // The loop runs over its own list, because putting a window back can alter what Restore holds.
    std::vector<WindowHandle> windows = Restore.windows();
    if (windows.empty()) {
        // Letting go of gone windows may have changed the revision, so the marks are brought up to
        // date even when nothing is left to put back.
        markIfChanged();
        app().messageBox(editor::kNoneChangedMessage);
        return;
    }
    // One message for them all: how many went back, and what stopped each other one.
    int putBack = 0;
    std::string notPutBack;
    for (WindowHandle window : windows) {
        // Collects the text putBack would otherwise show in a box of its own. It is fresh for each
        // window, so one window's message cannot be reported for the next.
        std::string told;
        auto tell = [&told](const std::string& text) { told = text; };
        // Stays at NotChanged when putBack throws, so the window is not counted; the exception's
        // text then explains why in the summary.
        editor::PutBackResult result = editor::PutBackResult::NotChanged;
        if (pendingChange_ && !pendingChange_->ended() && pendingWindow_ == window) {
            notPutBack += "\r\n" + handleText(window) + ": " + kChangeUnderWayMessage;
            continue;
        }
        try {
            result = Restore.putBack(window, SetLayeredProc, tell);
        } catch (const std::exception& e) {
            told = e.what();
        }
        if (result == editor::PutBackResult::PutBack) {
            ++putBack;
        } else if (!told.empty()) {
            notPutBack += "\r\n" + handleText(window) + ": " + told;
        }
    }
    markIfChanged();
    RefreshPro();
    // Two windows put back and one refused give "2 windows were put back as they were." followed
    // by a line with the third one's handle and reason. When all fail the sentence begins with 0.
    std::string text = putBack == 1 ? "1 window was put back as it was."
                                    : std::to_string(putBack) + " windows were put back as they were.";
    app().messageBox(text + notPutBack);
}

void TForm1::CopyFacts1Click(forms::MenuItem&) {
    if (!Tree->selected()) return;
    if (!app().backend().setClipboardText(inventory::factLines(wm(), SelectedWindow())))
        app().messageBox("Another program holds the clipboard; nothing was copied.");
}

// Sets the bold mark of each node from Restore, clearing it where a window is no longer kept. The
// revision stored here is what markIfChanged compares with.
void TForm1::MarkChangedNodes() {
    markedRevision_ = Restore.revision();
    // Pre-order, as WindowHandles runs.
    std::size_t index = 0;
    // A lambda cannot call itself by name, so it receives itself as the first argument.
    auto mark = [&](auto& self, forms::TreeNode* node) -> void {
        const WindowHandle window = index < WindowHandles.size() ? WindowHandles[index] : 0;
        // Advanced before the children are visited, which gives the pre-order: root A with
        // children B and C, then root D, take indexes 0, 1, 2 and 3. Moving it after the loop
        // would give B the handle of A.
        ++index;
        node->setBold(window != 0 && Restore.isKept(window));
        for (std::size_t i = 0; i < node->childCount(); ++i)
            self(self, node->child(i));
    };
    for (std::size_t i = 0; i < Tree->rootCount(); ++i)
        mark(mark, Tree->root(i));
}

// Cheap enough to call after each action and on each tick: the tree is walked only when the set of
// kept windows has a new revision.
void TForm1::markIfChanged() {
    if (Restore.revision() != markedRevision_) MarkChangedNodes();
}

// --- start with Windows

void TForm1::ShowStartWithWindows() {
    // Read from the registry on each call and not remembered. Only On is checked; an entry turned
    // off in Settings is unchecked and says so in its caption.
    winapi::StartupState state = winapi::readStartupState(app().backend().startupRegistry());
    StartWithWindows1->setChecked(state == winapi::StartupState::On);
    StartWithWindows1->setCaption(state == winapi::StartupState::TurnedOffInSettings
                                      ? winapi::kTurnedOffCaption
                                      : winapi::kStartWithWindowsCaption);
}

void TForm1::StartWithWindows1Click(forms::MenuItem&) {
    winapi::StartupRegistry& registry = app().backend().startupRegistry();
    // Decided by the registry and not by the check mark, which may be out of date. An entry turned
    // off in Settings is not On, so a click on it asks to switch it on.
    const bool on = winapi::readStartupState(registry) != winapi::StartupState::On;
    if (!winapi::setStartWithWindows(registry, on)) app().messageBox(winapi::kStartupRefusedMessage);
    // Read back after a refusal too, so the menu shows the state that holds and not the one asked
    // for.
    ShowStartWithWindows();
}

// --- saved rules

void TForm1::BitBtn1Click(forms::Control&) {
    // Saves what the form shows at this moment. The check boxes are addressed by their property
    // codes, the same numbers that index CheckBoxes.
    TForm4::Shown shown;
    shown.alpha = TrackBar1->position();
    shown.colorKey = Form2->ColorKey();
    // The style counts from one lower than the flags do: a style of 0 is stored as 1, and 1 as 2.
    shown.layeredFlags = Form2->AlphaStyle() + 1;
    shown.invisible = CheckBox(8).checked();
    shown.stayOnTop = CheckBox(2).checked();
    shown.layered = CheckBox(1).checked();
    shown.disabled = CheckBox(11).checked();
    // Has to come before ShowModal, which does not return until the form is closed.
    Form4->capture(SelectedWindow(), GetCurrWinPos(), shown);
    Form4->ShowModal();
}

void TForm1::TimerTimer(forms::Timer&) {
    // What was kept for windows that are gone is let go as they go.
    Restore.letGoOfGone();
    if (AutoApplyArmed) ScanAllPro();
    // Both steps above can alter what Restore holds: gone windows are dropped, and a rule's change
    // has its window kept first.
    markIfChanged();
}

// Collected for each run, since some of these windows come and go. Form4 is included here but not
// in ScannedOwnWindows.
rules::WalkScope TForm1::enforcementScope() const {
    rules::WalkScope scope{handle(), ownWindows(), SetLayeredProc};
    if (Form2) scope.own.push_back(Form2->handle());
    if (Form4) scope.own.push_back(Form4->handle());
    return scope;
}

// Only the first SavedCount entries of the table are in use, so the span ends there and not at the
// end of the storage.
void TForm1::ScanAllPro() {
    const rules::RuleTable& table = Form4->Rules;
    Enforcement.tick(enforcementScope(), std::span(table.SavedWindows.data(),
                                                   static_cast<std::size_t>(table.SavedCount)));
}

// Runs from the loop, never inside a tick or a treatment; only while the
// ticks run (armed, and an interval that fires), so that an interval of 0
// stops enforcement altogether.
void TForm1::AnnouncedTimer(forms::Timer&) {
    // Stays false when the rules are not armed, the ticks do not run or Form4 is missing, and the
    // last line then switches the 10 ms beat off. Otherwise the beat goes on for as long as
    // onAnnouncements asks for another turn.
    bool again = false;
    if (AutoApplyArmed && Timer.running() && Form4) {
        const rules::RuleTable& table = Form4->Rules;
        again = Enforcement.onAnnouncements(
            enforcementScope(),
            std::span(table.SavedWindows.data(), static_cast<std::size_t>(table.SavedCount)));
    }
    markIfChanged();
    Announced.setEnabled(again);
}

// Changes how often the rules are applied. Cancelling leaves the interval alone; -1 becomes
// 4294967295 ms, about 49.7 days.
void TForm1::Timeroptions1Click(forms::MenuItem&) {
    std::optional<std::string> entry =
        app().inputBox("Select timer frequency...", "Enter integer value in milliseconds:", "");
    if (!entry) return;
    // A negative number gives its unsigned bits: an interval of weeks.
    Timer.setInterval(static_cast<std::uint32_t>(forms::StrToInt(*entry)));
}

} // namespace veilon::ui

// The whole program on the real window manager: the forms with real controls,
// the real message loop and timers, against windows this test creates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "editor/property_boxes.h"
#include "forms/win32/win32_backend.h"
#include "ui/Unit1.h"
#include "ui/main.h"
#include "ui/nit3.h"
#include "ui/savewnd.h"
#include "winapi/win32/real_window_manager.h"
#include "win32/program_under_wine.h"
#include "win32/wine_helpers.h"

#include <windows.h>
#include <commctrl.h>

namespace veilon::test {
namespace {

TEST_F(ProgramUnderWine, StartsWithoutTaskbarButtonHiddenAndScansAfterTenMilliseconds) {
    HWND top = make("Wine test window");
    make("Press", top, "Button", WS_VISIBLE | BS_PUSHBUTTON);
    make("", top, "Edit", WS_VISIBLE);
    make("Hidden child", top, "Static", 0);
    startProgram();

    HWND appWindow = static_cast<HWND>(backend->applicationNative());
    EXPECT_TRUE(GetWindowLongA(appWindow, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // Forms are owned by the hidden application window, so none gets a taskbar button.
    EXPECT_EQ(GetWindow(native(f().handle()), GW_OWNER), appWindow);
    EXPECT_FALSE(IsWindowVisible(appWindow));
    EXPECT_TRUE(IsWindowVisible(native(f().handle()))); // the loop's start shows it
    EXPECT_EQ(f().Tree->count(), 0u);

    backend->pump(400);
    EXPECT_FALSE(IsWindowVisible(native(f().handle()))); // the first StartTimer tick hid it
    EXPECT_FALSE(f().DownTimer.enabled());
    forms::TreeNode* node = rootNamed("Wine test window");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(childTexts(node), (std::vector<std::string>{"Press", "Edit"}));
    EXPECT_EQ(rootNamed("Veilon v1.4  CONTROL YOUR WINDOWS [2k]"), nullptr);
    EXPECT_EQ(rootNamed("Veilon options..."), nullptr);
    EXPECT_EQ(f().WindowHandles.size(), f().Tree->count());
    // The native tree shows the same nodes.
    EXPECT_EQ(SendMessageA(nativeOf(*f().Tree), TVM_GETCOUNT, 0, 0),
              static_cast<LRESULT>(f().Tree->count()));
    EXPECT_FALSE(f().AutoApplyArmed);
}

TEST_F(ProgramUnderWine, SelectingANodeLoadsTheBoxesFromTheRealWindow) {
    HWND top = make("Boxed window", nullptr, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                    WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE);
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    startProgram();
    backend->pump(200);
    forms::TreeNode* node = rootNamed("Boxed window");
    ASSERT_NE(node, nullptr);
    // A user's click on the native item selects it and raises the tree's click.
    f().Tree->userClickNode(node);
    EXPECT_EQ(f().SelectedWindow(), winapi::toWindowHandle(top));
    for (int code : {2, 3, 13, 17, 23, 24, 27, 28, 31, 32})
        EXPECT_TRUE(f().CheckBox(code).checked()) << code;
    for (int code : {1, 8, 11, 14, 15})
        EXPECT_FALSE(f().CheckBox(code).checked()) << code;
    // The native check boxes show what the model holds.
    for (const editor::PropertyBox& box : editor::kPropertyBoxes) {
        LRESULT state = SendMessageA(nativeOf(f().CheckBox(box.code)), BM_GETCHECK, 0, 0);
        EXPECT_EQ(state == BST_CHECKED, f().CheckBox(box.code).checked()) << box.control;
    }
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_EQ(f().Edit1->text(), std::to_string(r.left));
    EXPECT_EQ(f().Edit3->text(), std::to_string(r.right - r.left));
    char text[64];
    GetWindowTextA(nativeOf(*f().Edit3), text, sizeof(text));
    EXPECT_EQ(std::string(text), f().Edit3->text());
    EXPECT_EQ(f().StatusBar1->panelText(1), "Boxed window");
}

TEST_F(ProgramUnderWine, NativeAndModelCheckBoxStayInStepBothWays) {
    startProgram();
    backend->pump(100);
    forms::CheckBox& options = *ui::Form2->CheckBox2; // "Show Self windows"
    HWND box = nativeOf(options);
    char cls[32];
    GetClassNameA(box, cls, sizeof(cls));
    EXPECT_STREQ(cls, "Button");
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    int clicks = 0;
    options.OnClick = [&](forms::Control&) { ++clicks; };
    options.setChecked(true); // the program sets it: the native box follows
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(clicks, 1);

    // A click on the native box toggles the model and raises its click once.
    ShowWindow(native(ui::Form2->handle()), SW_SHOW);
    SendMessageA(box, BM_CLICK, 0, 0);
    backend->pump(50);
    EXPECT_FALSE(options.checked());
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(clicks, 2);
}

TEST_F(ProgramUnderWine, CloseHidesTheVisibleMainWindowAndEndsTheHiddenOne) {
    startProgram();
    backend->pump(100);
    HWND main = native(f().handle());
    // A tray click shows it.
    SendMessageA(static_cast<HWND>(backend->applicationNative()),
                 forms::Win32Backend::kTrayCallbackMessage, 1, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(main));
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_FALSE(app->terminated());
    // Log-off asks the same rule: granted while hidden.
    EXPECT_TRUE(SendMessageA(main, WM_QUERYENDSESSION, 0, 0));
    // A close request on the hidden window ends the program.
    SendMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(app->terminated());
}

TEST_F(ProgramUnderWine, ExitFromTheMenuEndsTheProgramWhileTheWindowIsVisible) {
    startProgram();
    backend->pump(100);
    HWND main = native(f().handle());
    f().Show();
    ASSERT_TRUE(IsWindowVisible(main));
    // "File" > "Exit" through the real menu.
    HMENU file = GetSubMenu(GetMenu(main), 0);
    ASSERT_NE(file, nullptr);
    char caption[32];
    GetMenuStringA(file, 0, caption, sizeof(caption), MF_BYPOSITION);
    EXPECT_STREQ(caption, "Exit");
    SendMessageA(main, WM_COMMAND, MAKEWPARAM(GetMenuItemID(file, 0), 0), 0);
    EXPECT_TRUE(f().ExitAllowed);
    EXPECT_TRUE(app->terminated());
}

TEST_F(ProgramUnderWine, MainWindowLayoutAndMinimumTrackingSize) {
    startProgram();
    HWND main = native(f().handle());
    RECT r;
    GetWindowRect(main, &r);
    EXPECT_EQ(r.right - r.left, 533);
    EXPECT_EQ(r.bottom - r.top, 497);
    EXPECT_TRUE(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
    LONG style = GetWindowLongA(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    MINMAXINFO info{};
    SendMessageA(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 400);
    EXPECT_EQ(info.ptMinTrackSize.y, 497);

    struct Expected {
        const forms::Control* control;
        const char* cls;
    };
    const Expected controls[] = {
        {f().StatusBar1, "msctls_statusbar32"},
        {f().TrackBar1, "msctls_trackbar32"},
        {f().PageControl1, "SysTabControl32"},
        {f().Tree, "SysTreeView32"},
        {f().Button1, "Button"},
        {f().Edit1, "Edit"},
    };
    for (const Expected& e : controls) {
        char cls[64];
        GetClassNameA(nativeOf(*e.control), cls, sizeof(cls));
        EXPECT_STREQ(cls, e.cls) << e.control->name();
    }
    // The aligned controls fill the client area: status bar at the bottom, the track
    // bar above it, the panel on the left, the tree the rest.
    RECT client;
    GetClientRect(main, &client);
    EXPECT_EQ(f().StatusBar1->top() + 19, client.bottom);
    EXPECT_EQ(f().TrackBar1->top() + 25, f().StatusBar1->top());
    EXPECT_EQ(f().Tree->left(), 185);
    EXPECT_EQ(f().Tree->width(), client.right - 185);
    RECT tree;
    GetWindowRect(nativeOf(*f().Tree), &tree);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&tree), 2);
    EXPECT_EQ(tree.left, 185);
    EXPECT_EQ(tree.bottom, f().TrackBar1->top());
}

TEST_F(ProgramUnderWine, TimersKeepFiringInsideModalFormsAndMessageBoxes) {
    startProgram();
    backend->pump(100);
    int ticks = 0;
    forms::Timer counter(*app, "Counter", 30);
    counter.OnTimer = [&](forms::Timer&) { ++ticks; };

    // "Options ..." shows the options dialog modally over the visible, topmost main
    // window; a timer looks at what is on top, then presses its "OK".
    f().Show();
    HWND onTop = nullptr;
    forms::Timer closer(*app, "Closer", 400);
    closer.OnTimer = [&](forms::Timer& t) {
        t.setEnabled(false);
        RECT r;
        GetWindowRect(native(ui::Form2->handle()), &r);
        onTop =
            GetAncestor(WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}), GA_ROOT);
        ui::Form2->BitBtn1->userClick();
    };
    f().Options2->userClick(*app);
    EXPECT_EQ(onTop, native(ui::Form2->handle())) << "the dialog stands above the main window";
    EXPECT_FALSE(ui::Form2->visible());
    EXPECT_FALSE(IsWindowVisible(native(ui::Form2->handle())));
    EXPECT_GE(ticks, 5) << "the nested loop delivered the counter's ticks";
    // While it was up, the main window was disabled; now it takes input again.
    EXPECT_TRUE(IsWindowEnabled(native(f().handle())));

    // The plain message box: caption "Veilon", the text; a timer answers it.
    ticks = 0;
    std::string seenTitle, seenText;
    forms::Timer answer(*app, "Answer", 400);
    answer.OnTimer = [&](forms::Timer& t) {
        t.setEnabled(false);
        HWND box = FindWindowA("#32770", "Veilon");
        ASSERT_NE(box, nullptr);
        char text[256] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text)); // the box's static text
        seenText = text;
        char title[64] = {};
        GetWindowTextA(box, title, sizeof(title));
        seenTitle = title;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    };
    app->messageBox("Hello from a test");
    EXPECT_EQ(seenTitle, "Veilon");
    EXPECT_EQ(seenText, "Hello from a test");
    EXPECT_GE(ticks, 5);
}

TEST_F(ProgramUnderWine, TrayMenuIsRebuiltBeforeItOpensAndItsExitEndsTheProgram) {
    HWND top = make("Listed in the tray menu");
    startProgram();
    backend->pump(100);
    // Choose the menu's last item ("Exit") as soon as the menu is up.
    forms::Timer chooser(*app, "Chooser", 300);
    chooser.OnTimer = [&](forms::Timer& t) {
        t.setEnabled(false);
        keybd_event(VK_UP, 0, 0, 0);
        keybd_event(VK_UP, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_RETURN, 0, 0, 0);
        keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
    };
    DestroyWindow(top);
    windows.clear();
    HWND later = make("Made after the first scan");
    // A right click as the shell reports it to an icon of version 4: the
    // release, then the menu at the pointer.
    HWND appWindow = static_cast<HWND>(backend->applicationNative());
    POINT pointer;
    GetCursorPos(&pointer);
    for (UINT code : {UINT{WM_RBUTTONUP}, UINT{WM_CONTEXTMENU}})
        SendMessageA(appWindow, forms::Win32Backend::kTrayCallbackMessage,
                     MAKEWPARAM(pointer.x, pointer.y), MAKELPARAM(code, 1));
    // The rescan ran before the menu: the new window is listed, the old one gone.
    EXPECT_NE(rootNamed("Made after the first scan"), nullptr);
    EXPECT_EQ(rootNamed("Listed in the tray menu"), nullptr);
    std::vector<std::string> captions;
    for (const auto& item : f().Popup.items())
        captions.push_back(item->caption());
    ASSERT_GE(captions.size(), 4u);
    EXPECT_EQ(captions[captions.size() - 3], "-");
    EXPECT_EQ(captions[captions.size() - 2], "Put back every window Veilon changed");
    EXPECT_EQ(captions.back(), "Exit");
    backend->pump(500);
    EXPECT_TRUE(app->terminated()) << "the menu's Exit was chosen";
    (void)later;
}

TEST_F(ProgramUnderWine, TrayAnimationRunsWhileTheGuiThreadIsBlocked) {
    startProgram();
    backend->pump(50);
    EXPECT_EQ(backend->trayFramesShown(), 0); // frames are not shown at start
    f().RxTrayIcon1.setAnimated(true);
    Sleep(800); // the GUI thread handles no message meanwhile
    // Switching off waits for the icon's thread, so the count is final here.
    f().RxTrayIcon1.setAnimated(false);
    int shown = backend->trayFramesShown();
    EXPECT_GE(shown, 3) << "one frame every 150 ms from the icon's own thread";
    EXPECT_LE(shown, 10);
    Sleep(400);
    EXPECT_EQ(backend->trayFramesShown(), shown);
}

// Answers the colour dialog: the red, green and blue fields, then OK or Cancel.
struct ColorAnswer {
    bool seen = false;
    const char* red = nullptr;
    const char* green = nullptr;
    const char* blue = nullptr;
    bool ok = true;
};
ColorAnswer g_color;

void CALLBACK answerColorDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    for (HWND h = FindWindowA("#32770", nullptr); h;
         h = FindWindowExA(nullptr, h, "#32770", nullptr))
        if (GetDlgItem(h, 706)) dialog = h; // the red field of the colour dialog
    if (!dialog) return;
    KillTimer(nullptr, id);
    g_color.seen = true;
    if (g_color.red) {
        SetDlgItemTextA(dialog, 706, g_color.red);
        SetDlgItemTextA(dialog, 707, g_color.green);
        SetDlgItemTextA(dialog, 708, g_color.blue);
    }
    PostMessageA(dialog, WM_COMMAND, g_color.ok ? IDOK : IDCANCEL, 0);
}

TEST_F(ProgramUnderWine, SelectColorKeySetsTheColourBoxOnlyWhenConfirmed) {
    startProgram();
    backend->pump(50);
    g_color = {false, "255", "0", "0", true};
    UINT_PTR timer = SetTimer(nullptr, 0, 50, answerColorDialog);
    f().SelectcolorKey1->userClick(*app);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_color.seen);
    EXPECT_EQ(ui::Form2->ColorKey(), 0x0000FFu); // red, as 0x00BBGGRR

    g_color = {false, "0", "255", "0", false};
    timer = SetTimer(nullptr, 0, 50, answerColorDialog);
    f().SelectcolorKey1->userClick(*app);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_color.seen);
    EXPECT_EQ(ui::Form2->ColorKey(), 0x0000FFu) << "cancelled: the colour key is unchanged";
}

// What a message box on screen shows, read by a thread timer that then closes it.
struct SeenBox {
    bool found = false;
    std::string title, text;
    bool icon = false;
};
SeenBox g_seen;

BOOL CALLBACK findIcon(HWND child, LPARAM data) {
    char cls[16];
    GetClassNameA(child, cls, sizeof(cls));
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(cls, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child) && SendMessageA(child, STM_GETICON, 0, 0) != 0)
        *reinterpret_cast<bool*>(data) = true;
    return TRUE;
}

void CALLBACK answerBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowA("#32770", "Veilon");
    if (!box) return;
    KillTimer(nullptr, id);
    g_seen.found = true;
    char text[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    g_seen.text = text;
    char title[64] = {};
    GetWindowTextA(box, title, sizeof(title));
    g_seen.title = title;
    EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&g_seen.icon));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

std::string readFile(const std::string& path) {
    std::string content;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof(buffer), &got, nullptr) && got)
        content.append(buffer, got);
    CloseHandle(f);
    return content;
}

void writeFile(const std::string& path, const std::string& content) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(f, content.data(), static_cast<DWORD>(content.size()), &put, nullptr);
    CloseHandle(f);
}

TEST_F(ProgramUnderWine, ABrokenRuleFileIsReportedAtStartUpAndLeftAsItWas) {
    struct Case {
        const char* name;
        std::size_t size;
        int rules;
    };
    for (const Case& c :
         {Case{"two records and 100 bytes", 2 * 432 + 100, 2}, Case{"empty", 0, 0}}) {
        SCOPED_TRACE(c.name);
        std::string content(c.size, '\0');
        for (std::size_t i = 0; i < c.size; ++i)
            content[i] = static_cast<char>(i % 7 == 0 ? 1 : i % 13);
        for (std::size_t r = 0; r * 432 < c.size; ++r)
            content[r * 432 + 8] = 3; // caption lengths
        writeFile(store + "savewnds.dat", content);
        g_seen = {};
        UINT_PTR timer = SetTimer(nullptr, 0, 50, answerBox);
        app.reset();
        app = std::make_unique<forms::Application>(*backend);
        startProgram();
        KillTimer(nullptr, timer);
        EXPECT_TRUE(g_seen.found);
        EXPECT_EQ(g_seen.title, "Veilon");
        EXPECT_EQ(g_seen.text, "Read beyond end of file.");
        EXPECT_TRUE(g_seen.icon) << "the standard error box has the error icon";
        // Start-up went on with the whole records; the file is as it was.
        ASSERT_NE(ui::Form4, nullptr);
        EXPECT_EQ(ui::Form4->Rules.SavedCount, c.rules);
        EXPECT_NE(ui::Form3, nullptr);
        EXPECT_EQ(readFile(store + "savewnds.dat"), content);
        backend->pump(100);
        EXPECT_GT(f().Tree->count(), 0u);
        // The ticks delivered inside the box were not the start-up ticks: the main
        // window was hidden by StartTimer after the loop began.
        EXPECT_FALSE(IsWindowVisible(native(f().handle())));
        EXPECT_EQ(f().StartTimer.interval(), 3000u);
    }
}

TEST_F(ProgramUnderWine, ThePlainMessageBoxHasNoIcon) {
    startProgram();
    g_seen = {};
    UINT_PTR timer = SetTimer(nullptr, 0, 50, answerBox);
    app->messageBox("User32.dll not found!");
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_seen.found);
    EXPECT_EQ(g_seen.text, "User32.dll not found!");
    EXPECT_FALSE(g_seen.icon);
}

HWND childWithText(HWND parent, const char* cls, const char* text) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char name[64] = {}, caption[128] = {};
        GetClassNameA(c, name, sizeof name);
        GetWindowTextA(c, caption, sizeof caption);
        if (lstrcmpiA(name, cls) == 0 && (!text || std::string(caption) == text)) return c;
    }
    return nullptr;
}

TEST_F(ProgramUnderWine, ARuleSavedByTheDialogIsEnforcedOnAWindowCreatedLater) {
    HWND source = make("Rule source");
    SetWindowPos(source, nullptr, 40, 50, 320, 210, SWP_NOZORDER | SWP_NOACTIVATE);
    startProgram();
    backend->pump(400);
    forms::TreeNode* node = rootNamed("Rule source");
    ASSERT_NE(node, nullptr);
    f().Tree->userClickNode(node);
    // What the main window shows for the rule: topmost, disabled, invisible.
    f().RefreshingBoxes = true;
    f().CheckBox(2).setChecked(true);
    f().CheckBox(11).setChecked(true);
    f().CheckBox(8).setChecked(true);
    f().RefreshingBoxes = false;

    // The dialog: the caption edited to the window to come, then "Save".
    forms::Timer saver(*app, "Saver", 300);
    saver.OnTimer = [&](forms::Timer& t) {
        t.setEnabled(false);
        EXPECT_TRUE(IsWindowVisible(native(ui::Form4->handle())));
        ui::Form4->Edit1->setText("Rule target");
        ui::Form4->BitBtn1->userClick();
    };
    f().BitBtn1->userClick();
    EXPECT_FALSE(IsWindowVisible(native(ui::Form4->handle()))) << "Save closed the dialog";
    std::string bytes = readFile(store + "savewnds.dat");
    ASSERT_EQ(bytes.size(), 432u);
    EXPECT_EQ(bytes.substr(8, 12), std::string("\x0bRule target"));
    EXPECT_EQ(bytes.substr(136, 1 + std::strlen(plainWindowClass())),
              char(std::strlen(plainWindowClass())) + std::string(plainWindowClass()));
    EXPECT_EQ(bytes.substr(392, 16),
              std::string("\x28\0\0\0\x32\0\0\0\x68\x01\0\0\x04\x01\0\0", 16));
    // Invisible, StayOnTop, Layered, Disabled, ByPosition, ByCaption, ByClass, ByModule,
    // SaveVisibility
    EXPECT_EQ(bytes.substr(420, 9), std::string("\1\1\0\1\0\1\0\0\0", 9));

    HWND target = make("Rule target");
    SetWindowPos(target, nullptr, 500, 400, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    backend->pump(4200); // armed after 3 s, then the next tick
    ASSERT_TRUE(f().AutoApplyArmed);
    EXPECT_FALSE(IsWindowEnabled(target));
    EXPECT_FALSE(IsWindowVisible(target));
    EXPECT_TRUE(GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT r;
    GetWindowRect(target, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 210);
    EXPECT_TRUE(IsWindowEnabled(source)) << "the caption rules the source window out";

    // Changed back, the treated window is left alone.
    EnableWindow(target, TRUE);
    ShowWindow(target, SW_SHOWNA);
    backend->pump(1200);
    EXPECT_TRUE(IsWindowEnabled(target));
    EXPECT_TRUE(IsWindowVisible(target));

    // The list, and "DELETE" removes the rule and its file.
    forms::Timer deleter(*app, "Deleter", 300);
    std::vector<std::string> listed;
    deleter.OnTimer = [&](forms::Timer& t) {
        t.setEnabled(false);
        listed = ui::Form4->ListBox1->items();
        ui::Form4->ListBox1->userSelect(0);
        ui::Form4->BitBtn3->userClick();
        ui::Form4->Button1->userClick();
    };
    f().BitBtn1->userClick();
    EXPECT_EQ(listed, std::vector<std::string>{"Rule target"});
    EXPECT_EQ(readFile(store + "savewnds.dat"), "<missing>");
}

TEST_F(ProgramUnderWine, TheTimerIntervalBoxShowsTheConversionError) {
    startProgram();
    backend->pump(100);
    g_seen = {};
    forms::Timer typer(*app, "Typer", 300);
    typer.OnTimer = [&](forms::Timer& t) {
        HWND box = FindWindowA(nullptr, "Select timer frequency...");
        if (!box) return;
        t.setEnabled(false);
        EXPECT_NE(childWithText(box, "Static", "Enter integer value in milliseconds:"), nullptr);
        HWND edit = childWithText(box, "Edit", nullptr);
        ASSERT_NE(edit, nullptr);
        SetWindowTextA(edit, "abc");
        SendMessageA(childWithText(box, "Button", "OK"), BM_CLICK, 0, 0);
    };
    UINT_PTR timer = SetTimer(nullptr, 0, 50, answerBox);
    f().Timeroptions1->userClick(*app);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_seen.found);
    EXPECT_EQ(g_seen.text, "'abc' is not a valid integer value.");
    EXPECT_EQ(f().Timer.interval(), 500u);
}

} // namespace
} // namespace veilon::test

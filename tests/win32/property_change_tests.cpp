// Changing real windows through the property boxes and the bounds fields: the
// real window manager, the real controls, and a window whose thread is blocked.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "forms/win32/win32_backend.h"
#include "ui/Unit1.h"
#include "ui/main.h"
#include "winapi/win32/real_window_manager.h"
#include "win32/foreign_thread_window.h"
#include "win32/wine_helpers.h"

#include <windows.h>

namespace veilon::test {
namespace {

// Every box the program shows is closed by a thread timer and written down, so a
// message can never leave a test waiting.
struct Seen {
    std::string text;
    bool errorIcon = false;
    DWORD at = 0; // GetTickCount when it was found
};
std::vector<Seen> g_boxes;

BOOL CALLBACK findIcon(HWND child, LPARAM data) {
    char cls[16];
    GetClassNameA(child, cls, sizeof(cls));
    if (lstrcmpiA(cls, "Static") == 0 &&
        (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
        SendMessageA(child, STM_GETICON, 0, 0) != 0)
        *reinterpret_cast<bool*>(data) = true;
    return TRUE;
}

void CALLBACK closeBoxes(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowA("#32770", "Veilon");
    if (!box || !IsWindowVisible(box)) return;
    Seen seen;
    seen.at = GetTickCount();
    char buffer[256] = {};
    GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));
    seen.text = buffer;
    EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&seen.errorIcon));
    g_boxes.push_back(seen);
    // Hidden at once so the next tick does not see the same box again.
    ShowWindow(box, SW_HIDE);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

class PropertyChangeUnderWine : public ::testing::Test {
protected:
    std::unique_ptr<forms::Win32Backend> backend;
    std::unique_ptr<forms::Application> app;
    std::string store;
    std::vector<HWND> windows;
    UINT_PTR boxCloser = 0;

    void SetUp() override {
        g_boxes.clear();
        store = freshTempDirectory("veilon-apply-");
        backend = std::make_unique<forms::Win32Backend>();
        app = std::make_unique<forms::Application>(*backend);
        boxCloser = SetTimer(nullptr, 0, 30, closeBoxes);
    }
    void TearDown() override {
        KillTimer(nullptr, boxCloser);
        app.reset();
        backend.reset();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            DestroyWindow(*it);
        RemoveDirectoryA(store.c_str());
    }
    void startProgram() {
        app::createForms(*app, store);
        app->startLoop();
        backend->pump(200); // the first scan
    }
    HWND make(const char* caption, HWND parent = nullptr, const char* cls = nullptr,
              DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 50, int y = 60, int w = 300,
              int h = 200) {
        if (parent) style = (style & ~WS_OVERLAPPEDWINDOW) | WS_CHILD;
        HWND hwnd = CreateWindowExA(0, cls ? cls : plainWindowClass(), caption, style, x, y, w, h,
                                    parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!parent) windows.push_back(hwnd);
        return hwnd;
    }
    ui::TForm1& f() { return *ui::Form1; }
    HWND nativeOf(const forms::Control& c) { return static_cast<HWND>(backend->nativeWindow(c)); }
    // Selects the window's node as a user's click in the tree does.
    void select(HWND window) {
        auto& handles = f().WindowHandles;
        auto at = std::find(handles.begin(), handles.end(), winapi::toWindowHandle(window));
        ASSERT_NE(at, handles.end());
        f().Tree->userClickNode(f().Tree->nodeAt(static_cast<std::size_t>(at - handles.begin())));
        ASSERT_EQ(f().SelectedWindow(), winapi::toWindowHandle(window));
    }
    void click(int code) {
        f().CheckBox(code).userClick();
        backend->pump(20);
    }
    void type(const char* x, const char* y, const char* w, const char* h) {
        SetWindowTextA(nativeOf(*f().Edit1), x); // the native field reports its change
        SetWindowTextA(nativeOf(*f().Edit2), y);
        SetWindowTextA(nativeOf(*f().Edit3), w);
        SetWindowTextA(nativeOf(*f().Edit4), h);
    }
    // Keys typed into a field on the keyboard, after selecting all it holds.
    void typeKeys(forms::Edit& field, const char* digits) {
        focusField(field);
        SendMessageA(nativeOf(field), EM_SETSEL, 0, -1);
        for (const char* c = digits; *c; ++c) {
            keybd_event(static_cast<BYTE>(*c), 0, 0, 0);
            keybd_event(static_cast<BYTE>(*c), 0, KEYEVENTF_KEYUP, 0);
        }
        backend->pump(50);
    }
    void focusField(forms::Edit& field) {
        HWND main = native(f().handle());
        f().Show();
        SetForegroundWindow(main);
        f().PageControl1->setActivePageIndex(2); // "R/O"
        backend->pump(50);
        SetFocus(nativeOf(field));
    }
    // Enter pressed on the keyboard in a field, with a modifier held.
    void pressEnter(forms::Edit& field, BYTE modifier) {
        focusField(field);
        if (modifier) keybd_event(modifier, 0, 0, 0);
        keybd_event(VK_RETURN, 0, 0, 0);
        keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
        if (modifier) keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
        backend->pump(100);
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const Seen& s : g_boxes)
            out.push_back(s.text);
        return out;
    }
};

LONG exStyleOf(HWND h) {
    return GetWindowLongA(h, GWL_EXSTYLE);
}

// Whether `upper` stands above `lower` in the z-order of top-level windows.
bool above(HWND upper, HWND lower) {
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == upper) return true;
        if (h == lower) return false;
    }
    return false;
}

TEST_F(PropertyChangeUnderWine, EachChangeableBoxReallyChangesTheWindow) {
    HWND target = make("Target");
    HWND other = make("Other window");
    startProgram();
    select(target);
    const RECT place = rectOf(target);
    ASSERT_TRUE(above(other, target));

    click(3); // "Tool window"
    EXPECT_TRUE(exStyleOf(target) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(f().CheckBox(3).checked());
    click(3);
    EXPECT_FALSE(exStyleOf(target) & WS_EX_TOOLWINDOW);

    click(2); // "Stay on the top": the bit and the real topmost band
    EXPECT_TRUE(exStyleOf(target) & WS_EX_TOPMOST);
    EXPECT_TRUE(above(target, other));
    click(2);
    EXPECT_FALSE(exStyleOf(target) & WS_EX_TOPMOST);
    EXPECT_FALSE(f().CheckBox(2).checked());

    click(11); // "Disabled"
    EXPECT_FALSE(IsWindowEnabled(target));
    EXPECT_TRUE(f().CheckBox(11).checked());
    click(11);
    EXPECT_TRUE(IsWindowEnabled(target));

    click(8); // "Invisible"
    EXPECT_FALSE(IsWindowVisible(target));
    EXPECT_TRUE(f().CheckBox(8).checked());
    click(8);
    EXPECT_TRUE(IsWindowVisible(target));

    click(28); // "Sizable", a style bit
    EXPECT_FALSE(GetWindowLongA(target, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_FALSE(f().CheckBox(28).checked());
    click(28);
    EXPECT_TRUE(GetWindowLongA(target, GWL_STYLE) & WS_THICKFRAME);

    // "Alpha / ColorKey" with the defaults: alpha 200.
    click(1);
    EXPECT_TRUE(exStyleOf(target) & WS_EX_LAYERED);
    COLORREF key = 1;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(target, &key, &alpha, &flags));
    EXPECT_EQ(alpha, 200);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    click(1);
    EXPECT_FALSE(exStyleOf(target) & WS_EX_LAYERED);
    // The colour-key style with magenta and another alpha value.
    ui::Form2->RadioGroup2->setItemIndex(0);
    ui::Form2->ColorBox->setColor(RGB(255, 0, 255));
    f().TrackBar1->setPosition(90);
    click(1);
    ASSERT_TRUE(GetLayeredWindowAttributes(target, &key, &alpha, &flags));
    EXPECT_EQ(key, RGB(255, 0, 255));
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));

    EXPECT_TRUE(rectOf(target) == place) << rectText(rectOf(target));
    EXPECT_TRUE(IsWindowVisible(target));
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0].text;
}

TEST_F(PropertyChangeUnderWine, AChildControlKeepsItsPlace) {
    HWND parent = make("Parent window", nullptr, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80,
                       400, 300);
    HWND child = make("Press", parent, "Button", WS_VISIBLE | BS_PUSHBUTTON, 30, 40, 120, 30);
    startProgram();
    select(child);
    const RECT place = rectOf(child);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    ASSERT_EQ(place.left, origin.x + 30);

    click(12); // "Static Edge"
    EXPECT_TRUE(exStyleOf(child) & WS_EX_STATICEDGE);
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));
    click(12);
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));
    EXPECT_EQ(f().Edit1->text(), std::to_string(place.left));

    // An unchanged apply right after the readout.
    f().BitBtn2->userClick();
    backend->pump(20);
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));

    // Typed screen coordinates land where typed.
    std::string x = std::to_string(origin.x + 70), y = std::to_string(origin.y + 90);
    type(x.c_str(), y.c_str(), "100", "25");
    f().BitBtn2->userClick();
    backend->pump(20);
    RECT moved = rectOf(child);
    EXPECT_EQ(moved.left, origin.x + 70);
    EXPECT_EQ(moved.top, origin.y + 90);
    EXPECT_EQ(moved.right - moved.left, 100);
    EXPECT_EQ(moved.bottom - moved.top, 25);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0].text;
}

// A mirrored window's client x-axis runs from its right edge, as in programs
// with a right-to-left interface.
TEST_F(PropertyChangeUnderWine, AChildOfAMirroredWindowKeepsItsPlace) {
    HWND parent = CreateWindowExA(WS_EX_LAYOUTRTL, plainWindowClass(), "Mirrored parent",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400, 300, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    windows.push_back(parent);
    HWND child = make("Press", parent, "Button", WS_VISIBLE | BS_PUSHBUTTON, 30, 40, 120, 26);
    startProgram();
    select(child);
    const RECT place = rectOf(child);
    RECT client{};
    GetClientRect(parent, &client);
    MapWindowPoints(parent, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    ASSERT_EQ(place.right, client.right - 30) << "placed from the right edge";

    click(12); // "Static Edge"
    EXPECT_TRUE(exStyleOf(child) & WS_EX_STATICEDGE);
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));
    click(12);
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));

    f().BitBtn2->userClick(); // unchanged, right after the readout
    backend->pump(20);
    EXPECT_TRUE(rectOf(child) == place) << rectText(rectOf(child));

    std::string x = std::to_string(client.left + 50), y = std::to_string(client.top + 60);
    type(x.c_str(), y.c_str(), "100", "25");
    f().BitBtn2->userClick();
    backend->pump(20);
    EXPECT_TRUE(rectOf(child) ==
                (RECT{client.left + 50, client.top + 60, client.left + 150, client.top + 85}))
        << rectText(rectOf(child));
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0].text;
}

TEST_F(PropertyChangeUnderWine, TypedBoundsAreAppliedExactlyAndEnterInWOrHOnlyResizes) {
    HWND target = make("Target");
    startProgram();
    select(target);

    type("123", "134", "321", "212");
    EXPECT_EQ(f().Edit1->text(), "123");
    f().BitBtn2->userClick();
    backend->pump(20);
    EXPECT_TRUE(rectOf(target) == (RECT{123, 134, 444, 346})) << rectText(rectOf(target));

    // Shift+Enter in W: the size alone, though X and Y were edited.
    type("600", "500", "0", "150");
    typeKeys(*f().Edit3, "250"); // typed keys keep their order in the field
    EXPECT_EQ(f().Edit3->text(), "250");
    pressEnter(*f().Edit3, VK_SHIFT);
    EXPECT_TRUE(rectOf(target) == (RECT{123, 134, 373, 284})) << rectText(rectOf(target));
    // Ctrl+Enter in X: moved and sized.
    pressEnter(*f().Edit1, VK_CONTROL);
    EXPECT_TRUE(rectOf(target) == (RECT{600, 500, 850, 650})) << rectText(rectOf(target));
    // Nothing was loaded again: the fields hold what was typed.
    EXPECT_EQ(f().Edit2->text(), "500");
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0].text;
}

TEST_F(PropertyChangeUnderWine, AnInvalidTextShowsTheErrorBoxAndAppliesNothing) {
    HWND target = make("Target");
    startProgram();
    select(target);
    const RECT place = rectOf(target);
    type("10", "12a", "300", "");
    f().BitBtn2->userClick();
    backend->pump(50);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "'12a' is not a valid integer value.");
    EXPECT_TRUE(g_boxes[0].errorIcon);
    EXPECT_TRUE(rectOf(target) == place);
    EXPECT_EQ(f().Edit2->text(), "12a");
}

// A window on a thread of its own that the test can block.
class ForeignWindow {
public:
    ForeignWindow() {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        block_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &ForeignWindow::run, this, 0, nullptr);
        WaitForSingleObject(ready_, 5000);
    }
    ~ForeignWindow() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(block_);
        CloseHandle(ready_);
    }
    HWND window() const { return window_; }
    // The thread handles no message for ms milliseconds from now.
    void blockFor(DWORD ms) {
        blockMs_ = ms;
        SetEvent(block_);
        Sleep(20); // it is asleep before the caller goes on
    }

private:
    static DWORD WINAPI run(void* self) {
        auto* me = static_cast<ForeignWindow*>(self);
        me->threadId_ = GetCurrentThreadId();
        me->window_ = CreateWindowExA(0, plainWindowClass(), "Foreign window",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 300, 200, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists
        SetEvent(me->ready_);
        for (;;) {
            DWORD woke = MsgWaitForMultipleObjects(1, &me->block_, FALSE, INFINITE, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0) Sleep(me->blockMs_);
            bool quit = false;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) quit = true;
                DispatchMessageA(&m);
            }
            if (quit) break;
        }
        DestroyWindow(me->window_);
        return 0;
    }

    HANDLE ready_, block_, thread_;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    std::atomic<DWORD> blockMs_{0};
};

TEST_F(PropertyChangeUnderWine, AWindowWhoseThreadIsBlockedNeverFreezesTheMainWindow) {
    ForeignWindow foreign;
    HWND hung = foreign.window();
    startProgram();
    select(hung); // reading its caption needs its thread: done while it answers
    f().Show();
    backend->pump(50);
    const LONG exBefore = exStyleOf(hung);
    const RECT place = rectOf(hung);

    // A timer of the program's loop: its ticks stop whenever the GUI thread is stuck
    // (a thread waiting in SendMessage still answers sent messages, so those prove nothing).
    std::vector<DWORD> ticks;
    forms::Timer ticker(*app, "Ticker", 25);
    ticker.OnTimer = [&](forms::Timer&) { ticks.push_back(GetTickCount()); };
    backend->pump(100);

    foreign.blockFor(4000);
    DWORD clicked = GetTickCount();
    f().CheckBox(3).userClick(); // "Tool window"
    DWORD handled = GetTickCount();
    backend->pump(100);
    // Enter in a field too: the move is refused the same way.
    type("5", "6", "200", "100");
    DWORD entered = GetTickCount();
    f().Edit1->userKeyDown(VK_RETURN);
    DWORD enterHandled = GetTickCount();
    backend->pump(100);
    ticker.setEnabled(false);
    // The longest time without a tick from just before the click to the end.
    DWORD longest = 0, previous = clicked;
    for (DWORD t : ticks)
        if (t >= clicked) {
            longest = std::max<DWORD>(longest, t - previous);
            previous = t;
        }

    std::printf("[ measure  ] click on a blocked window reported after %lu ms, handled in %lu ms;"
                " Enter reported after %lu ms; longest time without a timer tick %lu ms\n",
                static_cast<unsigned long>(g_boxes.empty() ? 0 : g_boxes[0].at - clicked),
                static_cast<unsigned long>(handled - clicked),
                static_cast<unsigned long>(g_boxes.size() < 2 ? 0 : g_boxes[1].at - entered),
                static_cast<unsigned long>(longest));
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>(2, "This window does not respond; nothing was changed.")));
    EXPECT_FALSE(g_boxes[0].errorIcon) << "the plain message box";
    DWORD toReport = g_boxes[0].at - clicked;
    EXPECT_LT(toReport, 1000u);
    EXPECT_LT(enterHandled - entered, 1000u);
    EXPECT_LT(longest, 500u) << "the loop went on within 500 ms throughout";
    // Nothing was changed, and the boxes and fields show the window as it is.
    EXPECT_EQ(exStyleOf(hung), exBefore);
    EXPECT_TRUE(rectOf(hung) == place);
    EXPECT_FALSE(f().CheckBox(3).checked());
    EXPECT_EQ(f().Edit1->text(), std::to_string(place.left));
}

// The program answers Veilon's check, then works 2 s before it takes the
// style change: the user is told the change may still come, never that nothing
// was changed, and the boxes show the window as it is once the change ends.
TEST_F(PropertyChangeUnderWine,
       AProgramThatAnswersAndThenWorksIsReportedPendingAndShownOnceChanged) {
    ForeignThreadWindow foreign;
    HWND target = foreign.window();
    startProgram();
    select(target);
    ASSERT_FALSE(exStyleOf(target) & WS_EX_TOOLWINDOW);
    foreign.workAtStyleChange(2000);
    const DWORD clicked = GetTickCount();
    f().CheckBox(3).userClick(); // "Tool window"
    EXPECT_LT(GetTickCount() - clicked, 1500u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text,
              "This window stopped responding during the change; it may still change when it "
              "answers.");
    EXPECT_FALSE(exStyleOf(target) & WS_EX_TOOLWINDOW) << "not yet";
    for (DWORD start = GetTickCount(); GetTickCount() - start < 3500;)
        backend->pump(50);
    EXPECT_TRUE(exStyleOf(target) & WS_EX_TOOLWINDOW) << "the call under way was made";
    EXPECT_TRUE(f().CheckBox(3).checked()) << "the boxes show what the change did";
    EXPECT_EQ(g_boxes.size(), 1u);
}

} // namespace
} // namespace veilon::test

// The chooser, the options dialog and the about box as real windows; a capture,
// a colour pick and the about box's links on the real window manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "forms/win32/win32_backend.h"
#include "inventory/capture.h"
#include "ui/Unit1.h"
#include "win32/wine_helpers.h"
#include "ui/about.h"
#include "ui/main.h"
#include "ui/nit3.h"
#include "ui/savewnd.h"
#include "winapi/win32/real_window_manager.h"

#include <windows.h>

namespace veilon::test {
namespace {

// Drives the program's dialogs as native windows and checks them through plain Win32 calls on
// their handles. The fixture builds a back end, an application on top of it and the forms, then
// starts the loop. A call that opens a modal dialog returns only once the dialog closes, so a test
// arms a timer first, and its callback inspects, clicks and closes the dialog from inside that
// call. Shell launches go to a recorder that the back end hands out as its window manager. The
// tests use the real pointer, foreground window and screen pixels, so window positions and pointer
// coordinates must be changed together.
LRESULT CALLBACK paintedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// A window class whose face is the given brush, registered once per colour.
const char* paintedClass(COLORREF colour) {
    // Static, so that the returned pointer outlives the local name.
    static std::vector<std::string> names;
    // The colour's number makes the class name unique: RGB(255, 0, 0) is 255 and gives
    // "VeilonWineTestPainted255".
    std::string name = "VeilonWineTestPainted" + std::to_string(colour);
    WNDCLASSA existing{};
    // A class name can be registered only once per module, so a second request for the same colour
    // skips to the lookup below.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), name.c_str(), &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = paintedProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = CreateSolidBrush(colour);
        names.push_back(name);
        wc.lpszClassName = names.back().c_str();
        RegisterClassA(&wc);
    }
    for (const std::string& n : names)
        if (n == name) return n.c_str();
    return "Static";
}

// Wraps the real window manager and records the shell calls instead of making them.
class NoShell : public winapi::RealWindowManager {
public:
    struct Call {
        winapi::WindowHandle owner;
        std::string operation, file;
        bool parameters, directory;
        int show;
    };
    std::vector<Call> calls;
    std::intptr_t ShellExecuteA(winapi::WindowHandle owner, const char* operation, const char* file,
                                const char* parameters, const char* directory,
                                int showCommand) override {
        // A null operation or file is stored as an empty string, since std::string cannot be built
        // from null. For parameters and directory only whether a pointer was passed is kept.
        calls.push_back({owner, operation ? operation : "", file ? file : "", parameters != nullptr,
                         directory != nullptr, showCommand});
        // ShellExecute reports success with a value above 32, so the caller sees a launch that
        // worked.
        return 42;
    }
};

// The win32 back end with the shell call recorded.
class RecordingBackend : public forms::Win32Backend {
public:
    NoShell shell;
    // Only ShellExecuteA is replaced; the other calls made through this reference still reach the
    // real window manager.
    winapi::WindowManager& windowManager() override { return shell; }
};

class DialogsUnderWine : public ::testing::Test {
protected:
    std::unique_ptr<RecordingBackend> backend;
    std::unique_ptr<forms::Application> app;
    // Top-level windows the test opened, destroyed in TearDown. Child windows are not listed,
    // because they go with their parent.
    std::vector<HWND> windows;

    void SetUp() override {
        backend = std::make_unique<RecordingBackend>();
        app = std::make_unique<forms::Application>(*backend);
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        app::createForms(*app, dir); // no rule file is written by these tests
        app->startLoop();
        backend->pump(100);
    }
    void TearDown() override {
        // Taken down in reverse order of construction: the timers were built on the application,
        // and the application on the back end.
        timers_.clear();
        app.reset();
        backend.reset();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            DestroyWindow(*it);
    }
    // A popup without a border has its client area at exactly x, y, so tests can turn client
    // positions into screen positions by adding. Topmost keeps it above ordinary windows for
    // pointer and pixel reads.
    HWND topWindow(const char* caption, const char* cls, int x, int y, int w, int h) {
        HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, cls, caption, WS_POPUP | WS_VISIBLE, x, y, w, h,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        windows.push_back(hwnd);
        backend->pump(50);
        return hwnd;
    }
    HWND nativeOf(const forms::Control& c) { return static_cast<HWND>(backend->nativeWindow(c)); }
    ui::TForm1& f() { return *ui::Form1; }
    std::string textOf(HWND h) {
        char text[256] = {};
        GetWindowTextA(h, text, sizeof(text));
        return text;
    }
    std::string classOf(HWND h) {
        char cls[64] = {};
        GetClassNameA(h, cls, sizeof(cls));
        return cls;
    }
    SIZE clientOf(HWND h) {
        RECT r{};
        GetClientRect(h, &r);
        return {r.right, r.bottom};
    }
    // Runs act from the loop once form is shown (the modal loop delivers the ticks).
    void whenShown(forms::Form& form, std::function<void()> act) {
        // Must be called before the form is opened. Each tick does nothing until the form is
        // visible; the timer is then switched off before act runs, so messages handled during act
        // cannot start it a second time. Whatever act captures by reference has to live until the
        // form has closed.
        auto timer = std::make_shared<forms::Timer>(*app, "WhenShown", 200);
        timer->OnTimer = [&form, act](forms::Timer& t) {
            if (!form.visible()) return;
            t.setEnabled(false);
            act();
        };
        // Without this reference the timer would be destroyed when the function returns, before
        // its first tick.
        timers_.push_back(timer);
    }

private:
    std::vector<std::shared_ptr<forms::Timer>> timers_;
};

TEST_F(DialogsUnderWine,
       TheChooserIsARealDialogAndOkCapturesTheActiveWindowOrTheOneUnderThePointer) {
    HWND target = topWindow("Capture me", paintedClass(RGB(0, 128, 0)), 40, 40, 300, 200);
    HWND button = CreateWindowExA(0, "Button", "Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20,
                                  20, 120, 40, target, nullptr, GetModuleHandleA(nullptr), nullptr);
    for (int item : {0, 1}) {
        SCOPED_TRACE(item);
        SetForegroundWindow(target);
        // The button covers 20 to 140 across and 20 to 60 down in the target, so client point (60,
        // 35), screen point (100, 75), falls on it.
        SetCursorPos(40 + 60, 40 + 35); // over the button
        // Set inside the callback and tested after the dialog closes, so a dialog that never
        // appeared fails the test instead of skipping its checks unnoticed.
        bool checked = false;
        whenShown(*ui::Form3, [&] {
            HWND dialog = native(ui::Form3->handle());
            EXPECT_EQ(textOf(dialog), "Choosing window by selecting it");
            SIZE client = clientOf(dialog);
            EXPECT_EQ(client.cx, 367);
            EXPECT_EQ(client.cy, 179);
            EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
            EXPECT_EQ(classOf(nativeOf(*ui::Form3->BitBtn1)), "Button");
            EXPECT_EQ(textOf(nativeOf(*ui::Form3->BitBtn1)), "Ok");
            EXPECT_EQ(textOf(nativeOf(*ui::Form3->BitBtn2)), "Cancel");
            EXPECT_EQ(textOf(nativeOf(*ui::Form3->RxLabel1)), "After 2 seconds ");
            // The radio items are real radio buttons; choose the item by clicking its button.
            HWND radio = nullptr;
            const std::string wanted =
                ui::Form3->RadioGroup1->items()[static_cast<std::size_t>(item)];
            // Only direct children of the dialog are walked. The button type is a number in the
            // low style bits, not a flag, so it is masked out and compared whole.
            for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                if ((GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                    textOf(h) == wanted)
                    radio = h;
            ASSERT_NE(radio, nullptr) << wanted;
            SendMessageA(radio, BM_CLICK, 0, 0);
            EXPECT_EQ(ui::Form3->RadioGroup1->itemIndex(), item);
            checked = true;
            SendMessageA(nativeOf(*ui::Form3->BitBtn1), BM_CLICK, 0, 0);
            // Whatever the loop did in between, the target is still the active window.
            SetForegroundWindow(target);
        });
        // The count before the capture is also the index of the root it adds: with 5 roots before,
        // the new one is root(5) and the count becomes 6.
        std::size_t roots = f().Tree->rootCount();
        DWORD start = GetTickCount();
        // Opens the chooser and returns after the capture; the callback above runs within this
        // call.
        f().RxTrayIcon1.userDoubleClickMessage();
        EXPECT_TRUE(checked);
        // The unsigned difference stays right if the tick count wraps. 1900 rather than 2000
        // leaves room for the coarse tick.
        EXPECT_GE(GetTickCount() - start, 1900u) << "the two-second wait";
        ASSERT_EQ(f().Tree->rootCount(), roots + 1);
        const forms::TreeNode* node = f().Tree->root(roots);
        EXPECT_EQ(node->text(), inventory::kPointedNodeText);
        HWND expected = item == 0 ? target : button;
        // WindowHandles runs parallel to the tree, indexed by a node's absolute index.
        EXPECT_EQ(native(f().WindowHandles[f().Tree->absoluteIndex(node)]), expected);
        EXPECT_EQ(node->childCount(), item == 0 ? 1u : 0u); // the button below the window
    }
}

TEST_F(DialogsUnderWine, OptionsDialogLayoutAndAColourPickedFromTheScreen) {
    HWND dialog = native(ui::Form2->handle());
    EXPECT_EQ(textOf(dialog), "Veilon options...");
    SIZE client = clientOf(dialog);
    EXPECT_EQ(client.cx, 369);
    EXPECT_EQ(client.cy, 252);
    struct Expected {
        const forms::Control* control;
        const char* cls;
        const char* text;
    };
    for (const Expected& e :
         {Expected{ui::Form2->CheckBox1, "Button", "Show child windows"},
          Expected{ui::Form2->CheckBox3, "Button", "Show windows without captions"},
          Expected{ui::Form2->ColorBox, "Static", "ColorKey"},
          Expected{ui::Form2->BitBtn1, "Button", "OK"},
          Expected{ui::Form2->Label2, "Static", "This color will be transparent:"}}) {
        EXPECT_EQ(classOf(nativeOf(*e.control)), e.cls) << e.text;
        EXPECT_EQ(textOf(nativeOf(*e.control)), e.text);
    }
    // The starting state of the two boxes, read from the native buttons rather than from the
    // form's fields.
    EXPECT_EQ(SendMessageA(nativeOf(*ui::Form2->CheckBox1), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(nativeOf(*ui::Form2->CheckBox2), BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // A red window under the pointer; the pick reads three pixels up and left of it.
    topWindow("Red", paintedClass(RGB(255, 0, 0)), 200, 200, 100, 100);
    // Paints the window now, since the pick reads what is actually on the screen.
    UpdateWindow(windows.back());
    // Three pixels up and left is (202, 202), inside the red square that starts at (200, 200).
    SetCursorPos(205, 205);
    DWORD start = GetTickCount();
    ui::Form2->ColorBox->userDblClick();
    EXPECT_GE(GetTickCount() - start, 1900u);
    // A COLORREF keeps red in its lowest byte, so pure red is 0x0000FF.
    EXPECT_EQ(ui::Form2->ColorKey(), 0x0000FFu);
    // Three pixels left of the window's edge is not red.
    SetCursorPos(202, 250);
    // The pick reads (199, 247): one pixel outside the left edge but still within the window's
    // height, so only the horizontal offset decides the result.
    ui::Form2->ColorBox->userDblClick();
    EXPECT_NE(ui::Form2->ColorKey(), 0x0000FFu);
}

TEST_F(DialogsUnderWine, AboutBoxIsCentredWithItsPictureAndItsLinksReachTheShell) {
    f().Show();
    forms::Form* shown = nullptr;
    // whenShown needs an existing form, but Form5 is null until the about box is created, so this
    // timer polls the pointer itself.
    auto watch = std::make_shared<forms::Timer>(*app, "Watch", 300);
    HWND first = nullptr;
    watch->OnTimer = [&](forms::Timer& t) {
        if (!ui::Form5) return;
        t.setEnabled(false);
        shown = ui::Form5;
        HWND box = native(ui::Form5->handle());
        first = box;
        EXPECT_EQ(textOf(box), "About Veilon");
        SIZE client = clientOf(box);
        EXPECT_EQ(client.cx, 678);
        EXPECT_EQ(client.cy, 304);
        EXPECT_EQ(GetWindow(box, GW_OWNER), native(f().handle()));
        RECT r, work;
        GetWindowRect(box, &r);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // Comparing sums of edges avoids halving. An odd leftover cannot be split evenly: a box
        // 681 wide in a 1024 work area sits at 171 to 852, sum 1023 against 1024, hence the
        // tolerance of 1.
        EXPECT_LE(std::abs((r.left + r.right) - (work.left + work.right)), 1);
        EXPECT_LE(std::abs((r.top + r.bottom) - (work.top + work.bottom)), 1);
        // The picture is drawn: a pixel of the window's face is the picture's dark sky,
        // not the grey of an empty face.
        HWND picture = nativeOf(*ui::Form5->Image1);
        UpdateWindow(box);
        HDC dc = GetDC(picture);
        COLORREF sky = GetPixel(dc, 600, 280);
        ReleaseDC(picture, dc);
        EXPECT_NE(sky, GetSysColor(COLOR_BTNFACE));
        // The three channels must average below 128. A failed GetPixel returns all bits set, which
        // sums to 765 and fails here too.
        EXPECT_LT(GetRValue(sky) + GetGValue(sky) + GetBValue(sky), 3 * 128) << std::hex << sky;
        // The links are clickable labels with the hand over them.
        HWND mail = nativeOf(*ui::Form5->RxLabel2);
        // Without SS_NOTIFY a static control sends its parent no click notifications.
        EXPECT_TRUE(GetWindowLongA(mail, GWL_STYLE) & SS_NOTIFY);
        EXPECT_EQ(textOf(mail), ui::kAuthorEmail);
        // The same message a static control sends its parent when clicked: the code in the high
        // word, the control's window in lParam.
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(0, STN_CLICKED), reinterpret_cast<LPARAM>(mail));
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(0, STN_CLICKED),
                     reinterpret_cast<LPARAM>(nativeOf(*ui::Form5->RxLabel3)));
        EXPECT_TRUE(IsWindowVisible(box)) << "the labels leave it open";
        // Has to be the last click, because the picture also closes the box, which lets userClick
        // below return.
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(0, STN_CLICKED),
                     reinterpret_cast<LPARAM>(nativeOf(*ui::Form5->Image1)));
    };
    f().About1->userClick(*app);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(ui::Form5, nullptr);
    EXPECT_FALSE(IsWindow(first)) << "freed when it closed";
    const std::string web = ui::kAuthorWebPage;
    // One entry per click, in order: the mail label, the web label, then the picture, which opens
    // the web page as well.
    const std::vector<std::string> files{std::string("mailto:") + ui::kAuthorEmail, web, web};
    // Stops here on a wrong count, so the loop cannot index past the recorded calls.
    ASSERT_EQ(backend->shell.calls.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const NoShell::Call& c = backend->shell.calls[i];
        EXPECT_EQ(c.file, files[i]);
        EXPECT_EQ(c.operation, "open");
        EXPECT_EQ(c.owner, app->handle()) << "the application window, not the main window";
        EXPECT_FALSE(c.parameters);
        EXPECT_FALSE(c.directory);
        EXPECT_EQ(c.show, SW_SHOWNORMAL);
    }
}

TEST_F(DialogsUnderWine, ACriterionsEditFieldLiesOverTheRestOfItsCheckBox) {
    // The check boxes run on under the edit fields; the later control is on top.
    ui::Form4->Show();
    backend->pump(100);
    struct Pair {
        const forms::Control* box;
        const forms::Control* field;
    };
    const Pair pairs[] = {{ui::Form4->CheckBox1, ui::Form4->Edit1},
                          {ui::Form4->CheckBox3, ui::Form4->Edit3},
                          {ui::Form4->CheckBox2, ui::Form4->Edit2}};
    for (const Pair& p : pairs) {
        HWND box = nativeOf(*p.box), field = nativeOf(*p.field);
        RECT b{}, e{};
        GetWindowRect(box, &b);
        GetWindowRect(field, &e);
        ASSERT_LT(e.left, b.right) << "they overlap";
        // Halfway between the field's left edge and the box's right edge, so inside both: a field
        // starting at 120 over a box ending at 200 gives 160. This holds only because the overlap
        // was asserted first.
        POINT overField{(e.left + b.right) / 2, (b.top + b.bottom) / 2};
        // Far enough in to be on the caption, and expected to be left of where the field begins.
        POINT onCaption{b.left + 30, (b.top + b.bottom) / 2};
        EXPECT_EQ(WindowFromPoint(overField), field) << textOf(box);
        EXPECT_EQ(WindowFromPoint(onCaption), box) << textOf(box);
    }
    ui::Form4->Hide();
}

} // namespace
} // namespace veilon::test

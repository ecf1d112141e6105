// The find dialog driven by the keyboard under Wine: Ctrl+F in the main
// window, typing, Enter selecting another program's window in the real tree,
// F3 from the dialog and from the main window going on; a title in Cyrillic
// typed into the wide field; the facts of another process's window.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "inventory/window_search.h"
#include "ui/findwnd.h"
#include "win32/program_under_wine.h"
#include "win32/wine_helpers.h"

#include <windows.h>
#include <commctrl.h>

namespace veilon::test {
namespace {

// Drives the find dialog with synthesised keys and checks each result twice, in the form's own
// state and in the native controls. Both tests create their target windows first, then call
// openMain, open the dialog with Ctrl+F and search from there. Keys go to whichever window has the
// foreground and the focus, so focus is set before typing, and nothing happens until the backend
// is pumped. The fixture's main and tree handles stay null until openMain has run.
class FindUnderWine : public ProgramUnderWine {
protected:
    HWND main = nullptr;
    HWND tree = nullptr;

    // The order matters: the handles are read once the program has started and been pumped, and
    // the tree gets the focus last, after the main window has come to the foreground, so that the
    // next key lands in it.
    void openMain() {
        startProgram();
        backend->pump(400);
        main = native(f().handle());
        tree = nativeOf(*f().Tree);
        f().RxTrayIcon1.userClick();
        SetForegroundWindow(main);
        backend->pump(100);
        SetFocus(tree);
        backend->pump(20);
    }
    // Only queues the key down and up; the caller has to pump before it looks at the effect.
    static void press(BYTE key) {
        keybd_event(key, 0, 0, 0);
        keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    }
    // The modifier is held around the whole key press and then let go, or it would alter every key
    // after it.
    static void chord(BYTE modifier, BYTE key) {
        keybd_event(modifier, 0, 0, 0);
        press(key);
        keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
    }
    // Letters, digits and blanks typed on the keyboard.
    void type(const char* text) {
        // Virtual-key codes of letters equal the capitals, so 'f' is sent as 'F' (0x46); digits
        // and the blank are their own codes. Without Shift the field still receives small letters.
        for (const char* c = text; *c; ++c)
            press(static_cast<BYTE>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c));
        backend->pump(50);
    }
    // Pumps in steps of 10 ms, at most 100 of them for 1000 ms, and stops as soon as the condition
    // holds.
    bool pumpUntil(const std::function<bool()>& done, int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (done()) return true;
            backend->pump(10);
        }
        // One more look, since the last pump may have fulfilled the condition.
        return done();
    }
    // The window of the node the native tree has selected.
    winapi::WindowHandle nativeSelection() {
        // Asks the control itself for its selected item, then finds the node whose peerData holds
        // that item; the node's index is also the index into WindowHandles.
        auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        for (std::size_t i = 0; i < f().Tree->count(); ++i)
            if (reinterpret_cast<HTREEITEM>(f().Tree->nodeAt(i)->peerData) == item)
                return f().WindowHandles[i];
        // No node matches the native selection, or nothing is selected.
        return 0;
    }
    ui::TFindForm* dialog() { return f().FindForm.get(); }
};

TEST_F(FindUnderWine, CtrlFTypingAndEnterSelectAnotherProgramsWindowAndF3GoesOn) {
    WindowFarm farm(3);
    ASSERT_TRUE(farm.started());
    openMain();
    HWND farmWindows[3];
    for (int i = 0; i < 3; ++i) {
        std::string caption = "Farm window " + std::to_string(i);
        farmWindows[i] = FindWindowA("VeilonFarmWindow", caption.c_str());
        ASSERT_NE(farmWindows[i], nullptr);
    }

    chord(VK_CONTROL, 'F');
    ASSERT_TRUE(pumpUntil([&] { return dialog() && dialog()->visible(); }, 1000));
    HWND find = native(dialog()->handle());
    EXPECT_EQ(GetForegroundWindow(), find);
    EXPECT_EQ(GetFocus(), nativeOf(*dialog()->SearchText));
    RECT beside = rectOf(find), mainRect = rectOf(main);
    // The dialog must lie wholly to the right or to the left of the main window, without covering
    // it.
    EXPECT_TRUE(beside.left >= mainRect.right || beside.right <= mainRect.left)
        << rectText(beside) << " beside " << rectText(mainRect);

    // Small letters on purpose: the caption is "Farm window 1", so the match must ignore case.
    type("farm window 1");
    EXPECT_EQ(dialog()->SearchText->text(), "farm window 1");
    press(VK_RETURN);
    ASSERT_TRUE(pumpUntil(
        [&] { return f().SelectedWindow() == winapi::toWindowHandle(farmWindows[1]); }, 1000));
    EXPECT_EQ(nativeSelection(), winapi::toWindowHandle(farmWindows[1]));
    EXPECT_EQ(dialog()->HandleValue->caption(), inventory::handleText(f().SelectedWindow()));
    DWORD farmProcess = 0;
    GetWindowThreadProcessId(farmWindows[1], &farmProcess);
    EXPECT_EQ(dialog()->ProcessValue->caption(), std::to_string(farmProcess));
    EXPECT_NE(dialog()->ProgramValue->caption().find("window_farm.exe"), std::string::npos)
        << dialog()->ProgramValue->caption();
    EXPECT_EQ(GetFocus(), nativeOf(*dialog()->SearchText)) << "the focus stays in the dialog";

    // Looking for the farm's windows by their program: F3 in the dialog, then
    // in the main window, goes on to the next one each time.
    press(VK_TAB);
    backend->pump(20);
    char focusClass[32] = {}, focusText[32] = {};
    GetClassNameA(GetFocus(), focusClass, sizeof focusClass);
    GetWindowTextA(GetFocus(), focusText, sizeof focusText);
    EXPECT_STREQ(focusText, "Title") << focusClass << " has the focus after Tab";
    // Three steps to the right from "Title", index 0, reach index 3.
    press(VK_RIGHT);
    press(VK_RIGHT);
    press(VK_RIGHT); // "Program"
    backend->pump(50);
    ASSERT_EQ(dialog()->LookIn->itemIndex(), 3);
    SetFocus(nativeOf(*dialog()->SearchText));
    // Selects the whole text, so that the typing replaces "farm window 1" instead of adding to it.
    SendMessageA(nativeOf(*dialog()->SearchText), EM_SETSEL, 0, -1);
    type("window");
    // Taken before F3, because the wait below ends when the selected index differs from it.
    std::size_t before = f().Tree->absoluteIndex(f().Tree->selected());
    press(VK_F3);
    ASSERT_TRUE(
        pumpUntil([&] { return f().Tree->absoluteIndex(f().Tree->selected()) != before; }, 1000));
    winapi::WindowHandle second = f().SelectedWindow();
    // The return value is the thread's id, so this compares the threads that own the two windows.
    EXPECT_EQ(GetWindowThreadProcessId(native(second), nullptr),
              GetWindowThreadProcessId(farmWindows[0], nullptr))
        << "a window of the farm";
    // With the foreground and the focus back in the main window, this F3 is handled there and not
    // by the dialog.
    SetForegroundWindow(main);
    backend->pump(50);
    SetFocus(tree);
    press(VK_F3);
    ASSERT_TRUE(pumpUntil([&] { return f().SelectedWindow() != second; }, 1000));
    DWORD process = 0;
    GetWindowThreadProcessId(native(f().SelectedWindow()), &process);
    EXPECT_EQ(process, farmProcess);
    EXPECT_EQ(nativeSelection(), f().SelectedWindow());

    // Esc closes the dialog.
    SetForegroundWindow(find);
    backend->pump(50);
    press(VK_ESCAPE);
    // Holds whether the dialog is hidden or destroyed, as IsWindowVisible is false for a handle
    // that no longer exists.
    EXPECT_TRUE(pumpUntil([&] { return !IsWindowVisible(find); }, 1000));
}

TEST_F(FindUnderWine, ACyrillicTitleTypedInLowerCaseIsFound) {
    // Static, so the class is registered once per process; a second registration under the same
    // name would fail.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VeilonWideFindWindow";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    HWND notepad = CreateWindowExW(0, L"VeilonWideFindWindow",
                                   L"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442 \u2014 "
                                   L"\u0411\u041b\u041e\u041a\u041d\u041e\u0422",
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    windows.push_back(notepad);
    openMain();
    chord(VK_CONTROL, 'F');
    ASSERT_TRUE(pumpUntil([&] { return dialog() && dialog()->visible(); }, 1000));
    // "блокнот" as a Cyrillic keyboard gives it, through the program's message loop.
    for (wchar_t c : std::wstring(L"\u0431\u043b\u043e\u043a\u043d\u043e\u0442"))
        PostMessageW(nativeOf(*dialog()->SearchText), WM_CHAR, c, 1);
    backend->pump(50);
    EXPECT_EQ(dialog()->SearchText->text(), "блокнот");
    press(VK_RETURN);
    ASSERT_TRUE(
        pumpUntil([&] { return f().SelectedWindow() == winapi::toWindowHandle(notepad); }, 1000));
    EXPECT_EQ(dialog()->TitleValue->caption(), "Документ — БЛОКНОТ");
    wchar_t shown[64] = {};
    // Read back through the wide call, to show that the native control holds the Cyrillic itself
    // and not question marks.
    GetWindowTextW(nativeOf(*dialog()->TitleValue), shown, 64);
    EXPECT_STREQ(shown, L"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442 \u2014 "
                        L"\u0411\u041b\u041e\u041a\u041d\u041e\u0422");
    // The program runs inside the test's process, so a window created here counts as its own.
    EXPECT_EQ(dialog()->ChangesValue->caption(), "Veilon's own window.");
}

} // namespace
} // namespace veilon::test

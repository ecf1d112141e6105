// The find dialog's finder under Wine, driven by synthesised mouse input: the
// button pressed on the target, the pointer moved over another program's
// window and onto its button, and let go; the real tree selects the button's
// node and the dialog shows its facts. Escape in the middle cancels.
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

class FinderUnderWine : public ProgramUnderWine {
protected:
    HWND main = nullptr;
    HWND tree = nullptr;

    void openFinder() {
        startProgram();
        backend->pump(400);
        main = native(f().handle());
        tree = nativeOf(*f().Tree);
        f().RxTrayIcon1.userClick();
        SetForegroundWindow(main);
        backend->pump(100);
        keybd_event(VK_CONTROL, 0, 0, 0);
        keybd_event('F', 0, 0, 0);
        keybd_event('F', 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
        ASSERT_TRUE(pumpUntil([&] { return dialog() && dialog()->visible(); }, 1000));
    }
    bool pumpUntil(const std::function<bool()>& done, int ms) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (done()) return true;
            backend->pump(10);
        }
        return done();
    }
    // Where the finder last heard the pointer move to while dragged.
    winapi::Point lastMove{-1, -1};
    void watchMoves() {
        auto inner = dialog()->Finder->OnDragMove;
        dialog()->Finder->OnDragMove = [this, inner](forms::DragPicture& s, winapi::Point at,
                                                     forms::ShiftState shift) {
            lastMove = at;
            inner(s, at, shift);
        };
    }
    // The pointer moved there as the mouse moves it: absolute input, in the
    // 0 to 65535 range across the screen. Wine's X pointer may report its old
    // place once more after a move; the move is made again until it holds.
    void moveMouse(POINT p) {
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        for (int attempt = 0; attempt < 5; ++attempt) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dx = static_cast<LONG>((p.x * 65535 + (w - 1) / 2) / (w - 1));
            input.mi.dy = static_cast<LONG>((p.y * 65535 + (h - 1) / 2) / (h - 1));
            input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            SendInput(1, &input, sizeof input);
            backend->pump(100);
            POINT now{};
            GetCursorPos(&now);
            const bool heard =
                !dialog()->Finder->dragging() || (lastMove.x == p.x && lastMove.y == p.y);
            if (now.x == p.x && now.y == p.y && heard) return;
        }
        ADD_FAILURE() << "the pointer did not stay at " << p.x << "," << p.y;
    }
    // The button goes down on the finder.
    void pressOnFinder() {
        watchMoves();
        moveMouse(centre(finder()));
        button(true);
    }
    void button(bool down) {
        mouse_event(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        backend->pump(60);
    }
    static POINT centre(HWND h) {
        RECT r = rectOf(h);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    HWND finder() { return nativeOf(*dialog()->Finder); }
    ui::TFindForm* dialog() { return f().FindForm.get(); }
    // The window of the node the native tree has selected.
    winapi::WindowHandle nativeSelection() {
        auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        for (std::size_t i = 0; i < f().Tree->count(); ++i)
            if (reinterpret_cast<HTREEITEM>(f().Tree->nodeAt(i)->peerData) == item)
                return f().WindowHandles[i];
        return 0;
    }
    HWND outline() { return native(backend->outlineWindow(f().Outline)); }
};

TEST_F(FinderUnderWine, DraggedOntoAnotherProgramsButtonOutlinesItAndSelectsItsNode) {
    WindowFarm farm(1);
    ASSERT_TRUE(farm.started());
    HWND farmWindow = FindWindowA("VeilonFarmWindow", "Farm window 0");
    ASSERT_NE(farmWindow, nullptr);
    HWND farmButton = FindWindowExA(farmWindow, nullptr, "Button", "Child 0");
    ASSERT_NE(farmButton, nullptr);
    openFinder();
    SetWindowPos(farmWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    pressOnFinder();
    ASSERT_TRUE(dialog()->Finder->dragging());
    EXPECT_EQ(GetCapture(), finder());
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_CROSS));

    // Over the farm's window, then onto its button, a few steps at a time.
    RECT frame = rectOf(farmWindow);
    POINT onWindow{frame.right - 20, frame.bottom - 20};
    moveMouse(onWindow);
    EXPECT_EQ(dialog()->TitleValue->caption(), "Farm window 0");
    ASSERT_NE(outline(), nullptr);
    EXPECT_TRUE(IsWindowVisible(outline()));
    EXPECT_TRUE(rectOf(outline()) == frame) << rectText(rectOf(outline()));
    POINT target = centre(farmButton);
    for (int step = 1; step <= 4; ++step)
        moveMouse({onWindow.x + (target.x - onWindow.x) * step / 4,
                   onWindow.y + (target.y - onWindow.y) * step / 4});
    EXPECT_EQ(dialog()->ClassValue->caption(), "Button");
    EXPECT_EQ(dialog()->TitleValue->caption(), "Child 0");
    EXPECT_TRUE(rectOf(outline()) == rectOf(farmButton))
        << "the frame followed the pointer: " << rectText(rectOf(outline()));
    EXPECT_TRUE(IsWindowVisible(outline()));

    button(false);
    EXPECT_FALSE(dialog()->Finder->dragging());
    EXPECT_NE(GetCapture(), finder());
    ASSERT_TRUE(pumpUntil(
        [&] { return f().SelectedWindow() == winapi::toWindowHandle(farmButton); }, 1000));
    EXPECT_EQ(nativeSelection(), winapi::toWindowHandle(farmButton));
    // The node's parent was opened to show it.
    auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    auto parent = reinterpret_cast<HTREEITEM>(
        SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(
        SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(parent), TVIS_EXPANDED) &
        TVIS_EXPANDED);
    EXPECT_EQ(dialog()->HandleValue->caption(),
              inventory::handleText(winapi::toWindowHandle(farmButton)));
    DWORD farmProcess = 0;
    GetWindowThreadProcessId(farmButton, &farmProcess);
    EXPECT_EQ(dialog()->ProcessValue->caption(), std::to_string(farmProcess));
    EXPECT_NE(dialog()->ProgramValue->caption().find("window_farm.exe"), std::string::npos)
        << dialog()->ProgramValue->caption();
    EXPECT_EQ(f().StatusBar1->panelText(0), "Button");
}

TEST_F(FinderUnderWine, EscapeInTheMiddleOfTheDragCancelsIt) {
    WindowFarm farm(1);
    ASSERT_TRUE(farm.started());
    HWND farmWindow = FindWindowA("VeilonFarmWindow", "Farm window 0");
    ASSERT_NE(farmWindow, nullptr);
    openFinder();
    SetWindowPos(farmWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const winapi::WindowHandle before = f().SelectedWindow();
    pressOnFinder();
    RECT frame = rectOf(farmWindow);
    moveMouse({frame.right - 20, frame.bottom - 20});
    ASSERT_EQ(dialog()->TitleValue->caption(), "Farm window 0");
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(pumpUntil([&] { return !dialog()->Finder->dragging(); }, 1000));
    EXPECT_NE(GetCapture(), finder());
    EXPECT_TRUE(outline() == nullptr || !IsWindowVisible(outline()));
    EXPECT_TRUE(dialog()->visible());
    button(false);
    EXPECT_EQ(f().SelectedWindow(), before);
    EXPECT_EQ(dialog()->ResultText->caption(), "Pointing cancelled: nothing selected.");
}

// A window of Veilon's own takes the pointer in the middle of the drag (as
// a menu or another program's window would): the finder hears it through
// WM_CAPTURECHANGED and ends the drag as cancelled, leaving the pointer to it.
TEST_F(FinderUnderWine, AnotherWindowTakingThePointerCancelsTheDrag) {
    WindowFarm farm(1);
    ASSERT_TRUE(farm.started());
    HWND farmWindow = FindWindowA("VeilonFarmWindow", "Farm window 0");
    ASSERT_NE(farmWindow, nullptr);
    openFinder();
    SetWindowPos(farmWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const winapi::WindowHandle before = f().SelectedWindow();
    pressOnFinder();
    RECT frame = rectOf(farmWindow);
    moveMouse({frame.right - 20, frame.bottom - 20});
    ASSERT_EQ(dialog()->TitleValue->caption(), "Farm window 0");
    ASSERT_EQ(GetCapture(), finder());

    HWND taker = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(taker, nullptr);
    SetCapture(taker);
    backend->pump(50);
    EXPECT_FALSE(dialog()->Finder->dragging());
    EXPECT_EQ(GetCapture(), taker) << "the finder did not take the pointer back";
    EXPECT_EQ(dialog()->ResultText->caption(), "Pointing cancelled: nothing selected.");
    EXPECT_TRUE(outline() == nullptr || !IsWindowVisible(outline()));
    ReleaseCapture();
    DestroyWindow(taker);
    button(false);
    EXPECT_EQ(f().SelectedWindow(), before);
}

// A closing form lets its controls' peers go before it destroys their
// windows, which still take messages meanwhile: the finder's window then
// drives nothing.
TEST_F(FinderUnderWine, TheFindersWindowOutlivingItsPeerDrivesNothing) {
    openFinder();
    HWND window = finder();
    const std::string said = dialog()->ResultText->caption();
    dialog()->Finder->detachPeer();
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
    EXPECT_FALSE(dialog()->Finder->dragging());
    EXPECT_NE(GetCapture(), window);
    EXPECT_EQ(dialog()->ResultText->caption(), said) << "no drag began";
    EXPECT_TRUE(DestroyWindow(window)) << "its last messages pass without its peer";
}

} // namespace
} // namespace veilon::test

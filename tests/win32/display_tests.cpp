// What the user sees under Wine: titles in their own script in the tree and
// the status bar, the program of another process's window, the visible frame,
// and the tray icon at version 4 with its keyboard and menu notifications.
#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <vector>

#include "inventory/window_facts.h"
#include "win32/program_under_wine.h"
#include "win32/wine_helpers.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

namespace veilon::test {
namespace {

const wchar_t kWideTitle[] = L"\u041f\u0440\u0438\u0432\u0435\u0442 \u03a9\u03bc\u03ad\u03b3\u03b1 "
                             L"\u65e5\u672c";
const char kWideTitleUtf8[] = "Привет Ωμέγα 日本";

HWND makeWide(const wchar_t* title) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"VeilonWideWindow";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"VeilonWideWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 90,
                           300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::wstring treeItemText(HWND tree, HTREEITEM item) {
    wchar_t text[256] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 256;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

TEST(RealWindowManagerDisplay, AWideTitleReadsWholeInUtf8AndTheAnsiReadLosesIt) {
    winapi::RealWindowManager wm;
    HWND w = makeWide(kWideTitle);
    ASSERT_NE(w, nullptr);
    const winapi::WindowHandle h = winapi::toWindowHandle(w);
    EXPECT_EQ(wm.GetWindowTextUtf8(h, 128), kWideTitleUtf8);
    // Cut in UTF-16 units: "Привет" and its blank are 7.
    EXPECT_EQ(wm.GetWindowTextUtf8(h, 8), "Привет ");
    char ansi[128];
    wm.GetWindowTextA(h, ansi, sizeof ansi);
    EXPECT_NE(wm.AnsiToUtf8(ansi), kWideTitleUtf8) << "the A function keeps the title";
    EXPECT_EQ(wm.AnsiToUtf8("Plain"), "Plain");
    EXPECT_EQ(wm.GetWindowTextUtf8(0, 128), "");
    DestroyWindow(w);
    EXPECT_EQ(wm.GetWindowTextUtf8(h, 128), "");
}

TEST(RealWindowManagerDisplay, TheVisibleFrameLiesWithinTheWindowRectangleAndNothingIsCloaked) {
    winapi::RealWindowManager wm;
    HWND w = makeWide(L"Frame");
    HWND child = CreateWindowExA(0, "Button", "Child", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, w,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    for (HWND h : {w, child}) {
        winapi::Rect frame, rect;
        ASSERT_TRUE(wm.GetVisibleFrame(winapi::toWindowHandle(h), frame));
        ASSERT_TRUE(wm.GetWindowRect(winapi::toWindowHandle(h), rect));
        EXPECT_GE(frame.Left, rect.Left);
        EXPECT_GE(frame.Top, rect.Top);
        EXPECT_LE(frame.Right, rect.Right);
        EXPECT_LE(frame.Bottom, rect.Bottom);
        EXPECT_GT(frame.width(), 0);
        // Wine has no virtual desktops of its own to cloak windows on.
        EXPECT_FALSE(wm.IsWindowCloaked(winapi::toWindowHandle(h)));
    }
    DestroyWindow(w);
    winapi::Rect frame;
    EXPECT_FALSE(wm.GetVisibleFrame(winapi::toWindowHandle(w), frame));
}

TEST(RealWindowManagerDisplay, AnotherProgramsWindowIsNamedByItsExecutable) {
    WindowFarm farm(1);
    ASSERT_TRUE(farm.started());
    HWND foreign = FindWindowA("VeilonFarmWindow", "Farm window 0");
    ASSERT_NE(foreign, nullptr);
    winapi::RealWindowManager wm;
    const winapi::WindowHandle h = winapi::toWindowHandle(foreign);
    ASSERT_NE(wm.GetWindowProcessId(h), wm.GetCurrentProcessId());
    std::string module = inventory::GetWModule(wm, h);
    const std::string exe = "window_farm.exe";
    ASSERT_GE(module.size(), exe.size()) << module;
    EXPECT_EQ(module.substr(module.size() - exe.size()), exe) << module;
    // The program's own window keeps what the module call answers.
    HWND own = makeWide(L"Own");
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_EQ(inventory::GetWModule(wm, winapi::toWindowHandle(own)),
              std::string(path).substr(0, 127));
    DestroyWindow(own);
}

TEST_F(ProgramUnderWine, AWideTitleShowsInItsOwnScriptInTheTreeAndTheStatusBar) {
    HWND wide = makeWide(kWideTitle);
    windows.push_back(wide);
    make("Plain ASCII window");
    startProgram();
    backend->pump(300);
    HWND tree = nativeOf(*f().Tree);
    std::vector<std::wstring> roots;
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
         item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
        roots.push_back(treeItemText(tree, item));
    EXPECT_NE(std::find(roots.begin(), roots.end(), std::wstring(kWideTitle)), roots.end());
    EXPECT_NE(std::find(roots.begin(), roots.end(), std::wstring(L"Plain ASCII window")),
              roots.end());

    forms::TreeNode* node = rootNamed(kWideTitleUtf8);
    ASSERT_NE(node, nullptr);
    f().Tree->userClickNode(node);
    wchar_t panel[256] = {};
    SendMessageW(nativeOf(*f().StatusBar1), SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(panel));
    EXPECT_EQ(std::wstring(panel), kWideTitle);
}

// A timer of this thread that closes every menu it finds open, noting where
// each stood: the program's tray menu runs a modal loop of its own.
struct MenuCloser {
    static inline std::vector<RECT> menus;
    static void CALLBACK close(HWND, UINT, UINT_PTR, DWORD) {
        HWND menu = FindWindowA("#32768", nullptr);
        if (menu && IsWindowVisible(menu)) {
            menus.push_back(rectOf(menu));
            EndMenu();
        }
    }
};

class TrayVersion4 : public ProgramUnderWine {
protected:
    HWND appWindow() { return static_cast<HWND>(backend->applicationNative()); }
    void SetUp() override {
        ProgramUnderWine::SetUp();
        MenuCloser::menus.clear();
        closer_ = SetTimer(nullptr, 0, 100, &MenuCloser::close);
    }
    void TearDown() override {
        KillTimer(nullptr, closer_);
        ProgramUnderWine::TearDown();
    }
    // The shell's notification as version 4 sends it: the place in wParam.
    void notify(UINT code, POINT at) {
        SendMessageA(appWindow(), forms::Win32Backend::kTrayCallbackMessage, MAKEWPARAM(at.x, at.y),
                     MAKELPARAM(code, 1));
    }

private:
    UINT_PTR closer_ = 0;
};

TEST_F(TrayVersion4, TheShellsRightClickOpensTheMenuOnceAtTheIconAndTheKeyboardActsOnIt) {
    startProgram();
    backend->pump(300);
    HWND main = native(f().handle());
    ASSERT_FALSE(IsWindowVisible(main));
    // A right click on the first icon of Wine's notification area, the
    // pointer far from it: the menu opens where the shell says, once.
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    ASSERT_NE(tray, nullptr);
    RECT r;
    GetClientRect(tray, &r);
    POINT icon{r.right - GetSystemMetrics(SM_CXSMICON) / 2 - 2, r.bottom / 2};
    SetCursorPos(5, 5);
    PostMessageA(tray, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(icon.x, icon.y));
    PostMessageA(tray, WM_RBUTTONUP, 0, MAKELPARAM(icon.x, icon.y));
    backend->pump(600);
    ClientToScreen(tray, &icon);
    ASSERT_EQ(MenuCloser::menus.size(), 1u);
    const RECT menu = MenuCloser::menus[0];
    EXPECT_TRUE(menu.left <= icon.x + 1 && icon.x - 1 <= menu.right) << rectText(menu);
    EXPECT_GT(menu.bottom, 100) << "not at the pointer: " << rectText(menu);
    EXPECT_FALSE(IsWindowVisible(main)) << "a right click is no click";

    // The menu key: the menu at the icon, and nothing else.
    notify(WM_CONTEXTMENU, {700, 900});
    ASSERT_EQ(MenuCloser::menus.size(), 2u);
    EXPECT_TRUE(MenuCloser::menus[1].left <= 701 && 699 <= MenuCloser::menus[1].right)
        << rectText(MenuCloser::menus[1]);
    EXPECT_FALSE(IsWindowVisible(main));
    // Enter or Space on the icon: what a left click does.
    notify(NIN_KEYSELECT, {700, 900});
    backend->pump(100);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(MenuCloser::menus.size(), 2u);
}

} // namespace
} // namespace veilon::test

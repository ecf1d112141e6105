// Under Wine: "Start with Windows" writing the real registry, and "Put back
// as it was" on real windows of another process changed by a box click and by
// a rule, with the tree's bold mark on the real tree view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rule_store.h"
#include "win32/program_under_wine.h"
// After the program's headers: <windows.h> defines the names of their constants.
#include "win32/piped_program.h"

#include <commctrl.h>
#include <windows.h>

namespace veilon::test {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Any message box the program shows is written down and closed, so a test
// can never hang on one.
std::vector<std::string> g_boxes;
void CALLBACK closeBoxes(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowA("#32770", "Veilon");
    if (!box || !IsWindowVisible(box)) return;
    char text[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    g_boxes.push_back(text);
    ShowWindow(box, SW_HIDE);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

std::wstring runValue() {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Veilon", RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return data;
}

void deleteValues() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"Veilon");
        RegCloseKey(key);
    }
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, L"Veilon");
        RegCloseKey(key);
    }
}

class PutBackUnderWine : public ProgramUnderWine {
protected:
    UINT_PTR closer = 0;
    void SetUp() override {
        ProgramUnderWine::SetUp();
        g_boxes.clear();
        closer = SetTimer(nullptr, 0, 100, closeBoxes);
    }
    void TearDown() override {
        KillTimer(nullptr, closer);
        ProgramUnderWine::TearDown();
    }
    // The native "Options" menu, told it opens as Windows tells a window.
    HMENU openOptionsMenu() {
        HWND main =
            reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(f().handle())));
        HMENU options = GetSubMenu(GetMenu(main), 1);
        SendMessageA(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(options), 1);
        return options;
    }
    std::wstring lastItemText(HMENU menu) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, GetMenuItemCount(menu) - 1, text, 128, MF_BYPOSITION);
        return text;
    }
    bool lastItemChecked(HMENU menu) {
        return (GetMenuState(menu, GetMenuItemCount(menu) - 1, MF_BYPOSITION) & MF_CHECKED) != 0;
    }
    // The node of a window, selected as a click selects it.
    forms::TreeNode* selectWindow(HWND window) {
        const auto handle = static_cast<winapi::WindowHandle>(reinterpret_cast<UINT_PTR>(window));
        for (std::size_t i = 0; i < f().WindowHandles.size(); ++i)
            if (f().WindowHandles[i] == handle) {
                forms::TreeNode* node = f().Tree->nodeAt(i);
                f().Tree->userClickNode(node);
                return node;
            }
        return nullptr;
    }
    // Whether the real tree view draws the node bold.
    bool drawnBold(const forms::TreeNode* node) {
        return (SendMessageA(static_cast<HWND>(nativeOf(*f().Tree)), TVM_GETITEMSTATE,
                             static_cast<WPARAM>(node->peerData), TVIS_BOLD) &
                TVIS_BOLD) != 0;
    }
    struct State {
        LONG exStyle, style;
        RECT rect;
        bool enabled, visible;
        bool operator==(const State& o) const {
            return exStyle == o.exStyle && style == o.style && EqualRect(&rect, &o.rect) &&
                   enabled == o.enabled && visible == o.visible;
        }
    };
    static State stateOf(HWND w) {
        State s{GetWindowLongA(w, GWL_EXSTYLE),
                GetWindowLongA(w, GWL_STYLE),
                {},
                IsWindowEnabled(w) != FALSE,
                IsWindowVisible(w) != FALSE};
        GetWindowRect(w, &s.rect);
        return s;
    }
};

TEST_F(PutBackUnderWine, TheOptionsItemWritesAndRemovesTheRunValueForTheRunningExe) {
    deleteValues();
    startProgram();
    backend->pump(50);
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const std::wstring entry = std::wstring(L"\"") + exe + L"\"";

    HMENU options = openOptionsMenu();
    EXPECT_EQ(lastItemText(options), L"Start with Windows");
    EXPECT_FALSE(lastItemChecked(options));

    f().StartWithWindows1->userClick(*app);
    EXPECT_EQ(runValue(), entry);
    options = openOptionsMenu();
    EXPECT_TRUE(lastItemChecked(options));

    // Switched off on the Startup apps page: said so, not checked.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kApprovedKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE off[12] = {3};
    RegSetValueExW(key, L"Veilon", 0, REG_BINARY, off, sizeof off);
    RegCloseKey(key);
    options = openOptionsMenu();
    EXPECT_EQ(lastItemText(options), L"Start with Windows (turned off in Settings)");
    EXPECT_FALSE(lastItemChecked(options));

    // A click switches it on again; the next one removes the entry.
    f().StartWithWindows1->userClick(*app);
    options = openOptionsMenu();
    EXPECT_EQ(lastItemText(options), L"Start with Windows");
    EXPECT_TRUE(lastItemChecked(options));
    f().StartWithWindows1->userClick(*app);
    EXPECT_EQ(runValue(), L"<none>");
    options = openOptionsMenu();
    EXPECT_FALSE(lastItemChecked(options));
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
    deleteValues();
}

// A window of another process, changed by box clicks and the position
// fields, is put back; the real tree view shows its node bold meanwhile.
TEST_F(PutBackUnderWine, ABoxClickOnAnotherProcesssWindowIsPutBack) {
    PipedProgram other("ruled_windows.exe", "VeilonPutBackClicked 1");
    ASSERT_EQ(other.readLine([] { Sleep(5); }), "ready");
    HWND w = FindWindowA("VeilonPutBackClicked", "Ruled 0");
    ASSERT_TRUE(w);
    const State before = stateOf(w);
    startProgram();
    backend->pump(100);
    forms::TreeNode* node = selectWindow(w);
    ASSERT_TRUE(node);
    f().CheckBox(3).userClick();  // tool window
    f().CheckBox(11).userClick(); // disabled
    f().Edit1->userSetText("5");
    f().BitBtn2->userClick();
    backend->pump(300);
    ASSERT_FALSE(stateOf(w) == before);
    EXPECT_TRUE(drawnBold(node));

    f().PutBack1->userClick(*app);
    backend->pump(300);
    EXPECT_EQ(stateOf(w), before);
    EXPECT_FALSE(drawnBold(node));
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
}

// A window a rule changed is put back, and stays so: its rule is not
// applied to it again.
TEST_F(PutBackUnderWine, ARulesChangeToAnotherProcesssWindowIsPutBackAndStays) {
    PipedProgram other("ruled_windows.exe", "VeilonPutBackRuled 1");
    ASSERT_EQ(other.readLine([] { Sleep(5); }), "ready");
    HWND w = FindWindowA("VeilonPutBackRuled", "Ruled 0");
    ASSERT_TRUE(w);
    const State before = stateOf(w);
    rules::RuleTable table;
    rules::TSavedWindow& r = table.SavedWindows[0];
    r.ClassName = "VeilonPutBackRuled";
    r.Style = static_cast<std::int32_t>(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    r.ExStyle = WS_EX_TOOLWINDOW;
    r.Disabled = true;
    r.StayOnTop = true;
    r.Bounds = {300, 200, 500, 400};
    table.SavedCount = 1;
    table.save(store);
    startProgram();
    for (int i = 0; i < 100 && IsWindowEnabled(w); ++i)
        backend->pump(100);
    ASSERT_FALSE(IsWindowEnabled(w)) << "treated";
    backend->pump(600);
    forms::TreeNode* node = selectWindow(w);
    ASSERT_TRUE(node);
    EXPECT_TRUE(drawnBold(node));

    f().PutBack1->userClick(*app);
    backend->pump(2000);
    EXPECT_EQ(stateOf(w), before);
    EXPECT_FALSE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(drawnBold(node));
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
}

} // namespace
} // namespace veilon::test

// Rules that know a window by its title as the user sees it, under Wine with
// a code page (1252) that lacks Cyrillic: two titles that read alike as ANSI
// text are two windows to a rule captured through the dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/savewnd.h"
#include "winapi/win32/real_window_manager.h"
#include "win32/program_under_wine.h"
#include "win32/wine_helpers.h"

#include <windows.h>

namespace veilon::test {
namespace {

// "Документ — Блокнот" and "Заметкии — Блокнот": both "???????? — ???????"
// as code page 1252 reads them.
const wchar_t kTarget[] = L"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442 \u2014 "
                          L"\u0411\u043b\u043e\u043a\u043d\u043e\u0442";
const char kTargetUtf8[] = "Документ — Блокнот";
const wchar_t kOther[] = L"\u0417\u0430\u043c\u0435\u0442\u043a\u0438\u0438 \u2014 "
                         L"\u0411\u043b\u043e\u043a\u043d\u043e\u0442";

HWND makeWide(const wchar_t* title) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"VeilonWideRuleWindow";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"VeilonWideRuleWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120,
                           130, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

std::string ansiTitle(HWND w) {
    char text[128] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the rule dialog takes a typed text for reads as the A function reads a
// title; a process's path reads whole wide.
TEST(RealWindowManagerWideRules, ATypedTextReadsAsATitleDoesAndAPathReadsWide) {
    winapi::RealWindowManager wm;
    HWND w = makeWide(kTarget);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(wm.Utf8ToAnsi(kTargetUtf8), ansiTitle(w));
    EXPECT_EQ(wm.Utf8ToAnsi("Plain"), "Plain");
    DestroyWindow(w);
    const std::string wide = wm.GetProcessImageFileNameUtf8(GetCurrentProcessId(), 128);
    const std::string tail = "win32_tests.exe";
    ASSERT_GE(wide.size(), tail.size()) << wide;
    EXPECT_EQ(wide.substr(wide.size() - tail.size()), tail);
    EXPECT_EQ(wm.GetProcessImageFileNameUtf8(GetCurrentProcessId(), 4).size(), 3u);
    EXPECT_EQ(wm.GetProcessImageFileNameUtf8(0, 128), "");
}

TEST_F(ProgramUnderWine, ARuleCapturedFromOneOfTwoTitlesThatReadAlikeTreatsThatOneOnly) {
    HWND target = makeWide(kTarget);
    HWND other = makeWide(kOther);
    windows.push_back(target);
    windows.push_back(other);
    ASSERT_EQ(ansiTitle(target), ansiTitle(other)) << "the code page reads the titles alike";
    ASSERT_NE(ansiTitle(target).find('?'), std::string::npos);

    startProgram();
    backend->pump(400);
    forms::TreeNode* node = rootNamed(kTargetUtf8);
    ASSERT_NE(node, nullptr);
    f().Tree->userClickNode(node);
    // What the main window shows for the rule: disabled.
    f().RefreshingBoxes = true;
    f().CheckBox(11).setChecked(true);
    f().RefreshingBoxes = false;

    std::wstring shownCaption;
    forms::Timer saver(*app, "Saver", 300);
    saver.OnTimer = [&](forms::Timer& t) {
        t.setEnabled(false);
        // The caption field shows the title in its script, natively too.
        wchar_t text[128] = {};
        GetWindowTextW(nativeOf(*ui::Form4->Edit1), text, 128);
        shownCaption = text;
        ui::Form4->CheckBox1->setChecked(true);  // by caption
        ui::Form4->CheckBox2->setChecked(false); // not by position
        ui::Form4->BitBtn1->userClick();
    };
    f().BitBtn1->userClick();
    EXPECT_EQ(shownCaption, kTarget);

    // The file holds the ANSI caption where the format has it.
    const std::string bytes = fileBytes(store + "savewnds.dat");
    ASSERT_EQ(bytes.size(), 432u);
    const std::string ansi = ansiTitle(target);
    EXPECT_EQ(bytes.substr(8, 1 + ansi.size()), char(ansi.size()) + ansi);

    backend->pump(4200); // armed after 3 s, then the next tick
    ASSERT_TRUE(f().AutoApplyArmed);
    EXPECT_FALSE(IsWindowEnabled(target));
    EXPECT_TRUE(IsWindowEnabled(other)) << "the same ANSI text, another title";

    // The list shows the rule's caption in its script.
    forms::Timer lister(*app, "Lister", 300);
    std::wstring listed;
    lister.OnTimer = [&](forms::Timer& t) {
        t.setEnabled(false);
        HWND list = nativeOf(*ui::Form4->ListBox1);
        wchar_t line[256] = {};
        if (SendMessageW(list, LB_GETCOUNT, 0, 0) == 1)
            SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
        listed = line;
        ui::Form4->Button1->userClick();
    };
    f().BitBtn1->userClick();
    EXPECT_EQ(listed, kTarget);
}

} // namespace
} // namespace veilon::test

// Start-up and the window tree under Wine with another program's windows on the
// desktop: the main window is hidden before the first scan, a shown and a hidden
// scan agree; key releases in the tree and the end of a session.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32/program_under_wine.h"

#include <windows.h>
#include <commctrl.h>

namespace veilon::test {
namespace {

TEST_F(ProgramUnderWine, AtStartTheMainWindowIsHiddenBeforeTheFirstScanBegins) {
    WindowFarm farm(100);
    ASSERT_TRUE(farm.started());
    app::createForms(*app, store);
    HWND main = native(f().handle());
    int scans = 0;
    bool visibleAtScan = true;
    auto scan = f().Button1->OnClick;
    f().Button1->OnClick = [&](forms::Control& s) {
        visibleAtScan = IsWindowVisible(main) != FALSE;
        ++scans;
        scan(s);
    };
    app->startLoop();
    backend->pump(400);
    ASSERT_EQ(scans, 1);
    EXPECT_FALSE(visibleAtScan);
    forms::TreeNode* first = rootNamed("Farm window 0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(childTexts(first), std::vector<std::string>{"Child 0"});
}

TEST_F(ProgramUnderWine, AScanWithTheMainWindowShownListsWhatAHiddenOneDoes) {
    WindowFarm farm(100);
    ASSERT_TRUE(farm.started());
    startProgram();
    backend->pump(400);
    HWND tree = nativeOf(*f().Tree);
    // The farm's part of the tree, in pre-order; the rest of the desktop may
    // change between the two scans (our own window shows).
    auto farmNodes = [&] {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < f().Tree->count(); ++i) {
            const std::string& text = f().Tree->nodeAt(i)->text();
            if (text.rfind("Farm window ", 0) == 0 || text.rfind("Child ", 0) == 0)
                out.push_back(text);
        }
        return out;
    };
    std::vector<std::string> hidden = farmNodes();
    EXPECT_EQ(hidden.size(), 200u);
    EXPECT_EQ(static_cast<std::size_t>(SendMessageA(tree, TVM_GETCOUNT, 0, 0)), f().Tree->count());

    f().Show();
    f().Button1->click();
    EXPECT_EQ(farmNodes(), hidden);
    // The native tree holds every item, and paints again after the batch.
    EXPECT_EQ(static_cast<std::size_t>(SendMessageA(tree, TVM_GETCOUNT, 0, 0)), f().Tree->count());
    RECT update;
    EXPECT_TRUE(GetUpdateRect(tree, &update, FALSE));
    backend->pump(100);
    EXPECT_FALSE(GetUpdateRect(tree, &update, FALSE));
}

TEST_F(ProgramUnderWine, ASystemKeyReleasedInTheTreeRaisesKeyUp) {
    make("Wine test window");
    startProgram();
    backend->pump(400);
    std::vector<std::uint16_t> keys;
    f().Tree->OnKeyUp = [&](forms::Control&, std::uint16_t& key, forms::ShiftState) {
        keys.push_back(key);
    };
    HWND tree = nativeOf(*f().Tree);
    SendMessageA(tree, WM_SYSKEYUP, VK_F10, 0xC0000001);
    SendMessageA(tree, WM_KEYUP, VK_DOWN, 0xC0000001);
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{VK_F10, VK_DOWN}));
}

TEST_F(ProgramUnderWine, AGrantedEndOfSessionEndsTheProgramTheNormalWay) {
    startProgram();
    backend->pump(400);
    HWND main = native(f().handle());
    bool destroyed = false;
    auto destroy = f().OnDestroy;
    f().OnDestroy = [&](forms::Control& s) {
        destroyed = true;
        destroy(s);
    };
    ASSERT_TRUE(SendMessageA(main, WM_QUERYENDSESSION, 0, 0)); // hidden: granted
    SendMessageA(main, WM_ENDSESSION, TRUE, 0);
    // The work stops and the loop ends; the forms go as the program unwinds.
    EXPECT_TRUE(app->terminated());
    EXPECT_TRUE(app->sessionEnded());
    EXPECT_FALSE(destroyed);
    app.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ui::Form1, nullptr);
    EXPECT_FALSE(IsWindow(main));
}

} // namespace
} // namespace veilon::test

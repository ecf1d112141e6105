// Find selects the very window that matched, among children that look alike:
// the tree's nodes are taken in the order of the list of windows, so the
// n-th of several "Page" children is the n-th found, and Find next goes on
// to the one after it, into a child's own children first.
#include "inventory/window_search.h"
#include "program_fixture.h"
#include "ui/findwnd.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

class FindOrderTest : public ProgramTest {
protected:
    ui::TFindForm& find() { return *form1().FindForm; }
    void search(const std::string& text, inventory::SearchIn in = inventory::SearchIn::Title) {
        ASSERT_TRUE(form1().userShortCut('F', forms::kCtrl));
        find().SearchText->userSetText(text);
        find().LookIn->userSelect(static_cast<int>(in));
        ASSERT_TRUE(find().userShortCut(winapi::VK_RETURN, 0, find().SearchText));
    }
    void findNext(forms::ShiftState shift = 0) {
        ASSERT_TRUE(find().userShortCut(winapi::VK_F3, shift));
    }
    WindowHandle selected() { return form1().SelectedWindow(); }
};

TEST_F(FindOrderTest, FindSelectsTheMatchingChildAmongAlikeSiblingsInTheOrderOfTheList) {
    WindowHandle tabs = window("Tabs");
    WindowHandle first = window("Page", "Window", tabs);
    WindowHandle field = window("Page field", "Edit", first);
    WindowHandle second = window("Page", "Window", tabs);
    WindowHandle third = window("Page", "Special", tabs);
    WindowHandle fourth = window("Page", "Window", tabs);
    WindowHandle after = window("After");
    startAndScan();
    form1().RxTrayIcon1.userClick();
    ASSERT_EQ(treeTexts(), (std::vector<std::string>{"Tabs", "  Page", "    Page field", "  Page",
                                                     "  Page", "  Page", "After"}));

    // Going forwards from the parent, and backwards from the window after them.
    select(tabs);
    search("page");
    EXPECT_EQ(selected(), first);
    const WindowHandle forwards[] = {field, second, third, fourth};
    for (WindowHandle expected : forwards) {
        findNext();
        EXPECT_EQ(selected(), expected);
    }
    select(after);
    const WindowHandle backwards[] = {fourth, third, second, field, first};
    for (WindowHandle expected : backwards) {
        findNext(forms::kShift);
        EXPECT_EQ(selected(), expected);
    }

    // A search that names one of them selects that one, whichever was selected.
    struct Case {
        std::string typed;
        inventory::SearchIn in;
        WindowHandle expected;
    };
    const Case cases[] = {
        {inventory::handleText(first), inventory::SearchIn::Handle, first},
        {inventory::handleText(second), inventory::SearchIn::Handle, second},
        {inventory::handleText(fourth), inventory::SearchIn::Handle, fourth},
        {"special", inventory::SearchIn::Class, third},
        {"edit", inventory::SearchIn::Class, field},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        select(tabs);
        search(c.typed, c.in);
        EXPECT_EQ(selected(), c.expected);
    }
}

} // namespace
} // namespace veilon::test

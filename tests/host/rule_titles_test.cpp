// Rules and the titles they were saved from, seen through what a user does:
// a window captured with "Save window settings", the rule dialog's boxes and
// "Save", and whether the armed rules then take the desktop's windows.
// Titles outside the code page read alike as ANSI text ('?'), so only the
// title as the user sees it tells such windows apart.
#include <string>

#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogAnswer;
using forms::DialogKind;
using forms::DialogRecord;

class RuleTitlesTest : public ProgramTest {
protected:
    // A window whose program has disabled it: a rule saved from it disables.
    WindowHandle disabledWindow(const std::string& wideTitle, const std::string& cls) {
        SimWindowSpec d;
        d.className = cls;
        d.wideCaption = wideTitle;
        d.rect = {10, 20, 410, 320};
        d.enabled = false;
        return desktop.create(d);
    }
    // Selects the window's node, opens the rule dialog from it and saves a
    // rule with the two boxes as given; the dialog is closed afterwards.
    void saveRule(WindowHandle w, bool byCaption, bool byPosition) {
        select(w);
        ASSERT_EQ(form1().SelectedWindow(), w);
        backend.answer([=](const DialogRecord&, forms::Form*) {
            ui::Form4->CheckBox1->setChecked(byCaption);
            ui::Form4->CheckBox2->setChecked(byPosition);
            ui::Form4->BitBtn1->userClick(); // "Save"
            return DialogAnswer{};
        });
        form1().BitBtn1->userClick();
    }
    // The windows' programs enable them again, and the rules are armed.
    void enableAndArm(std::initializer_list<WindowHandle> windows) {
        for (WindowHandle w : windows)
            desktop.setStyle(w, winapi::WS_VISIBLE);
        advance(3600);
        ASSERT_TRUE(form1().AutoApplyArmed);
    }
    bool taken(WindowHandle w) { return !desktop.IsWindowEnabled(w); }
};

// "By CAPTION:" clear: the rule knows the window by its class alone, whatever
// its title in whatever script.
TEST_F(RuleTitlesTest, ARuleSavedWithoutByCaptionTakesWindowsOfAnyTitle) {
    WindowHandle captured = disabledWindow("Документ — Блокнот", "Notepad");
    SimWindowSpec d;
    d.className = "Notepad";
    d.rect = {10, 20, 410, 320};
    d.wideCaption = "Заметки — Блокнот";
    WindowHandle otherScript = desktop.create(d);
    d.wideCaption.clear();
    d.caption = "Shopping list - Notepad";
    WindowHandle plain = desktop.create(d);
    startAndScan();
    saveRule(captured, false, false);
    ASSERT_TRUE(shown(DialogKind::Error).empty());
    enableAndArm({captured});
    EXPECT_TRUE(taken(captured));
    EXPECT_TRUE(taken(otherScript));
    EXPECT_TRUE(taken(plain));
}

// A title is kept to 127 characters: a rule by caption saved from a longer
// title takes the window by those 127, and a title of 126 by all of it.
TEST_F(RuleTitlesTest, ARuleByCaptionTakesItsWindowWhateverTheTitlesLength) {
    struct Case {
        const char* letter; // one character, ASCII or outside the code page
        std::size_t length;
    };
    const Case cases[] = {{"x", 126}, {"x", 127}, {"x", 128}, {"x", 200},
                          {"Ж", 126}, {"Ж", 127}, {"Ж", 128}, {"Ж", 200}};
    std::vector<WindowHandle> windows;
    for (const Case& c : cases) {
        std::string title;
        for (std::size_t i = 0; i < c.length; ++i)
            title += c.letter;
        // A class of its own for each: no rule can take another case's window.
        windows.push_back(disabledWindow(title, "Long" + std::to_string(windows.size())));
    }
    startAndScan();
    for (WindowHandle w : windows)
        saveRule(w, true, false);
    ASSERT_TRUE(shown(DialogKind::Confirm).empty());
    for (WindowHandle w : windows)
        desktop.setStyle(w, winapi::WS_VISIBLE);
    advance(3600);
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_TRUE(taken(windows[i])) << cases[i].letter << " x " << cases[i].length;
}

// Two titles that read alike as ANSI text are two windows to "Save": the
// second rule is stored beside the first, without asking to overwrite it.
TEST_F(RuleTitlesTest, SavingASecondTitleThatReadsAlikeAsAnsiStoresASecondRule) {
    WindowHandle first = disabledWindow("Документ — Блокнот", "Notepad");
    WindowHandle second = disabledWindow("Заметкии — Блокнот", "Notepad");
    startAndScan();
    saveRule(first, true, false);
    saveRule(second, true, false);
    EXPECT_TRUE(shown(DialogKind::Confirm).empty()) << shown(DialogKind::Confirm).front().text;
    enableAndArm({first, second});
    EXPECT_TRUE(taken(first)) << "the first rule is still there";
    EXPECT_TRUE(taken(second));

    // The same title saved again is the same window: asked, as always.
    saveRule(second, true, false);
    ASSERT_EQ(shown(DialogKind::Confirm).size(), 1u);
    EXPECT_EQ(shown(DialogKind::Confirm)[0].text, "Window was already saved. Owerwrite?");
}

} // namespace
} // namespace veilon::test

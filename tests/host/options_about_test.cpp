// The options dialog with its colour pick, and the about box with its links.
#include <algorithm>

#include "program_fixture.h"
#include "ui/about.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;

// Only start() runs here, with no scan and no click, so each value is what the dialog holds before
// a user touches it. The tests below that click a check box rely on these starting states.
TEST_F(ProgramTest, OptionsStartWithTheirDefaultsAndTheColourBoxHint) {
    start();
    const ui::TForm2& f = *ui::Form2;
    EXPECT_TRUE(f.ShowChildWindows());
    EXPECT_FALSE(f.ShowSelfWindows());
    EXPECT_TRUE(f.ShowCaptionlessWindows());
    EXPECT_FALSE(f.ShowInvisibleWindows());
    EXPECT_EQ(f.AlphaStyle(), 1);
    EXPECT_EQ(f.RadioGroup2->items(), (std::vector<std::string>{"ColorKey", "Alpha"}));
    EXPECT_EQ(f.ColorKey(), forms::kBlack);
    EXPECT_EQ(f.ColorBox->font().color, forms::kLime);
    EXPECT_EQ(f.ColorBox->hint(), "Here is displayed current ColorKey.\r\n"
                                  "Double Click here and after 2 seconds\r\n"
                                  "ColorKey will be assigned from your mouse poiner.");
    EXPECT_EQ(f.caption(), "Veilon options...");
    EXPECT_EQ(backend.clientSize(f), (winapi::Point{369, 252}));
}

// Three windows separate the two options: a visible parent, its child, and an invisible top-level
// window. With the defaults the tree lists the first two, the child indented by two spaces.
TEST_F(ProgramTest, ScannerOptionsTakeEffectAtTheNextScanNotWhenTheDialogCloses) {
    WindowHandle top = window("Top");
    window("Child", "Button", top);
    window("Invisible", "Window", 0, false);
    startAndScan();
    std::vector<std::string> before = treeTexts();
    ASSERT_EQ(before, (std::vector<std::string>{"Top", "  Child"}));
    // The answer has to be registered before the menu click, because it runs while that click
    // holds the modal dialog open.
    backend.answer([](const forms::DialogRecord&, forms::Form*) {
        // A click flips the box from its default, so child windows go from true to false and
        // invisible windows from false to true.
        ui::Form2->CheckBox1->userClick(); // child windows off
        ui::Form2->CheckBox4->userClick(); // invisible windows on
        ui::Form2->userClose();            // the frame's close button keeps them too
        return forms::DialogAnswer{};
    });
    form1().Options2->userClick(*app);
    EXPECT_EQ(treeTexts(), before);
    form1().ScanAll();
    std::vector<std::string> after = treeTexts();
    // Searching by text leaves the rest of the tree's order and content open. The child is looked
    // up with its indent, as it stood in the first scan.
    EXPECT_NE(std::find(after.begin(), after.end(), "Invisible"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "  Child"), after.end());
}

class ColorPickTest : public ProgramTest {
protected:
    void SetUp() override { startAndScan(); }
    // Clearing the recorded calls after placing the pointer leaves only those made by this double
    // click.
    void pickAt(winapi::Point pointer) {
        desktop.setCursorPos(pointer);
        desktop.clearCalls();
        ui::Form2->ColorBox->userDblClick();
    }
};

TEST_F(ColorPickTest, TakesThePixelThreeUpAndLeftOfThePointerTwoSecondsLater) {
    // The two pixels differ so that sampling the hot spot would give blue and fail: 400 - 3 = 397
    // and 300 - 3 = 297. Colours are written blue, green, red from the high byte down, so 0x0000FF
    // is red.
    desktop.setPixel(397, 297, 0x0000FF); // red
    desktop.setPixel(400, 300, 0xFF0000); // blue, under the hot spot itself
    std::uint64_t start = desktop.now();
    pickAt({400, 300});
    // The double click returns only after the wait, so the desktop clock has already moved by 2000
    // when pickAt is done.
    EXPECT_EQ(desktop.now() - start, 2000u);
    // The order matters: the pointer is read after the sleep, which gives the user those two
    // seconds to move it to the wanted colour.
    EXPECT_EQ(
        desktop.callTexts({"Sleep", "GetCursorPos", "GetScreenPixel"}),
        (std::vector<std::string>{"Sleep(2000)", "GetCursorPos()", "GetScreenPixel(397,297)"}));
    EXPECT_EQ(ui::Form2->ColorKey(), 0x0000FFu);
}

TEST_F(ColorPickTest, NoPixelAtTheSampledPointKeepsTheColourKey) {
    // Green differs from the black default, so a pick that fell back to black would show up.
    ui::Form2->ColorBox->setColor(0x00FF00);
    // Three up and left of these pointers is (-1,97) and (97,-3), past the left and the top edge.
    // The pixel is still asked for once in each case, and the second round also needs the first to
    // have kept green.
    for (winapi::Point pointer : {winapi::Point{2, 100}, winapi::Point{100, 0}}) {
        pickAt(pointer);
        EXPECT_EQ(desktop.callTexts({"GetScreenPixel"}).size(), 1u);
        EXPECT_EQ(ui::Form2->ColorKey(), 0x00FF00u) << pointer.x << "," << pointer.y;
    }
}

class AboutTest : public ProgramTest {
protected:
    void SetUp() override { startAndScan(); }
    // Opens "Help" > "About" and runs act on the box while it is shown.
    void about(const std::function<void(ui::TForm5&)>& act) {
        // Capturing act by reference is sound because the answer runs inside the menu click below,
        // before about() returns.
        backend.answer([&](const forms::DialogRecord& d, forms::Form* form) {
            EXPECT_EQ(d.kind, DialogKind::Modal);
            EXPECT_EQ(form, ui::Form5);
            if (ui::Form5) act(*ui::Form5);
            return forms::DialogAnswer{};
        });
        form1().About1->userClick(*app);
    }
    std::vector<std::string> shellCalls() { return desktop.callTexts({"ShellExecuteA"}); }
    // For a target T the expected text holds "open|T||", where the two empty fields at the end are
    // the parameters and the directory.
    std::string shellCall(const std::string& target) {
        // Owner the application window, "open", no parameters or directory, SW_SHOWNORMAL.
        return "ShellExecuteA(\"open|" + target + "||\"," + std::to_string(app->handle()) + ",1)";
    }
};

TEST_F(AboutTest, ANewBoxOwnedByTheMainWindowIsShownModallyAndFreedOnClose) {
    // The handles live outside the callbacks because the box is gone once about() returns. If act
    // never ran, second would stay 0 and the check on it would fail.
    WindowHandle first = 0, second = 0;
    about([&](ui::TForm5& box) {
        first = box.handle();
        EXPECT_EQ(box.owner(), &form1());
        EXPECT_EQ(box.caption(), "About Veilon");
        EXPECT_TRUE(box.centered);
        EXPECT_EQ(backend.clientSize(box), (winapi::Point{678, 304}));
        EXPECT_TRUE(desktop.IsWindowVisible(first));
    });
    EXPECT_EQ(ui::Form5, nullptr);
    EXPECT_FALSE(desktop.exists(first)) << "freed when it closed";
    about([&](ui::TForm5& box) { second = box.handle(); });
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
}

TEST_F(AboutTest, LabelsOpenTheirLinksAndStayOpenThePictureOpensTheWebPageAndCloses) {
    std::string mail = std::string("mailto:") + ui::kAuthorEmail;
    // The checks sit inside the callback since the box exists only while it is shown. The labels
    // come first because the picture's click ends the dialog.
    about([&](ui::TForm5& box) {
        EXPECT_EQ(box.RxLabel2->caption(), ui::kAuthorEmail);
        EXPECT_EQ(box.RxLabel3->caption(), ui::kAuthorWebPage);
        box.RxLabel2->userClick();
        box.RxLabel3->userClick();
        EXPECT_EQ(box.modalResult(), forms::ModalResult::None) << "still open";
        EXPECT_EQ(shellCalls(),
                  (std::vector<std::string>{shellCall(mail), shellCall(ui::kAuthorWebPage)}));
        // Dropping the two label calls lets the next check prove that the picture makes exactly
        // one call of its own.
        desktop.clearCalls();
        box.Image1->userClick();
        EXPECT_NE(box.modalResult(), forms::ModalResult::None) << "closed";
        EXPECT_EQ(shellCalls(), (std::vector<std::string>{shellCall(ui::kAuthorWebPage)}));
    });
    EXPECT_EQ(ui::Form5, nullptr);
}

} // namespace
} // namespace veilon::test

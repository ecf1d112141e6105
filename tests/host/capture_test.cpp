// Pointed-window capture: the tray double click, the chooser, the two-second wait
// and the node added at the end of the tree.
#include "inventory/capture.h"
#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;
using inventory::kPointedNodeText;
using inventory::picture::kChildWithCaption;
using inventory::picture::kNoCaption;

// The chooser's two items lead to different windows here: Target is in the foreground while the
// pointer is over its button. The helpers answer the modal chooser in advance, send the double
// click and then read the result from the last root of the tree.
class CaptureTest : public ProgramTest {
protected:
    WindowHandle target = 0, button = 0;
    std::vector<std::string> before;

    // A top-level window with a button, pointed at; another window on top of it.
    void SetUp() override {
        target = window("Target");
        desktop.setRect(target, {100, 100, 500, 400});
        button = window("Press", "Button", target);
        desktop.setRect(button, {110, 110, 210, 140});
        window("", "Edit", target);
        // Made invisible so that a filtered list of children differs from the full one; the Edit
        // above has no caption and is listed by its class.
        window("Hidden child", "Static", target, false);
        startAndScan();
        desktop.setForegroundWindow(target);
        desktop.setCursorPos({150, 120}); // over the button
        before = treeTexts();
    }

    // Answers the chooser: picks a radio item (or leaves it), then presses a button
    // (or the frame's close button).
    enum class Press { Ok, Cancel, Close };
    // Stores the answer before the chooser opens, so it must be called before the double click:
    // doubleClick returns with the chooser closed and the capture done. An item of -1 leaves the
    // radio group as the last opening left it.
    void answerChooser(Press press, int item = -1) {
        backend.answer([press, item](const forms::DialogRecord& d, forms::Form* form) {
            EXPECT_EQ(d.kind, DialogKind::Modal);
            EXPECT_EQ(form, ui::Form3);
            if (item >= 0) ui::Form3->RadioGroup1->userSelect(item);
            if (press == Press::Ok) ui::Form3->BitBtn1->userClick();
            if (press == Press::Cancel) ui::Form3->BitBtn2->userClick();
            if (press == Press::Close) ui::Form3->userClose();
            return forms::DialogAnswer{};
        });
    }
    // The double click message alone: without the two clicks around it, which show
    // the main window by themselves.
    void doubleClick() { form1().RxTrayIcon1.userDoubleClickMessage(); }

    // Needs a tree with at least one root, because the count is unsigned and 0 - 1 would wrap.
    std::size_t lastRoot() { return form1().Tree->rootCount() - 1; }
    const forms::TreeNode& pointedNode() { return *form1().Tree->root(lastRoot()); }
    // Relies on WindowHandles running parallel to the tree in depth-first order: with Target,
    // Press and Edit scanned, a captured node has index 3 and its handle is WindowHandles[3].
    WindowHandle pointedWindow() {
        return form1().WindowHandles[form1().Tree->absoluteIndex(&pointedNode())];
    }
    bool mainShown() { return desktop.IsWindowVisible(form1().handle()); }
};

TEST_F(CaptureTest, OkWaitsTwoSecondsAnimatedThenAddsTheChosenWindowAtTheEnd) {
    struct Case {
        const char* name;
        int item;
        const char* pointerCall;
        bool pickButton;
    };
    for (const Case& c : {Case{"active window", 0, "GetForegroundWindow", false},
                          Case{"window under the pointer", 1, "WindowFromPoint", true}}) {
        SCOPED_TRACE(c.name);
        // Drops the node that the case before added; the baselines below are read after it because
        // the scan changes the tree.
        form1().ScanAll();
        const forms::TreeNode* selected = form1().Tree->selected();
        std::int32_t count = form1().WindowCount;
        std::size_t roots = form1().Tree->rootCount();
        std::size_t popupItems = form1().Popup.count();
        bool animatedInWait = false;
        // The icon is animated just for the length of the wait, so its state is sampled from
        // inside the Sleep call. The hook refers to locals of this loop pass and is taken off
        // again before they go.
        desktop.setCallHook([&](const winapi::SimCall& call) {
            if (call.name == "Sleep") animatedInWait = backend.tray().animated;
        });
        desktop.clearCalls();
        std::uint64_t start = desktop.now();
        answerChooser(Press::Ok, c.item);
        doubleClick();
        desktop.setCallHook(nullptr);

        EXPECT_TRUE(ui::Form3->ChooserConfirmed);
        EXPECT_EQ(desktop.now() - start, 2000u);
        EXPECT_TRUE(animatedInWait);
        EXPECT_FALSE(backend.tray().animated);
        // The pointer is read after the wait, which gives the user two seconds to move it.
        // GetCursorPos is called for both items; the item decides just the last call,
        // WindowFromPoint with the point from SetUp or GetForegroundWindow.
        EXPECT_EQ(desktop.callTexts({"Sleep", "GetCursorPos", c.pointerCall}),
                  (std::vector<std::string>{"Sleep(2000)", "GetCursorPos()",
                                            std::string(c.pointerCall) +
                                                (c.item == 1 ? "(150,120)" : "()")}));

        WindowHandle expected = c.pickButton ? button : target;
        // Stops the test here on failure, since pointedNode would otherwise be an ordinary scanned
        // root.
        ASSERT_EQ(form1().Tree->rootCount(), roots + 1);
        EXPECT_EQ(pointedNode().text(), kPointedNodeText);
        EXPECT_EQ(pointedNode().imageIndex(), kChildWithCaption);
        // The node's absolute index is the old count: the list stays in step.
        EXPECT_EQ(form1().Tree->absoluteIndex(&pointedNode()), static_cast<std::size_t>(count));
        EXPECT_EQ(pointedWindow(), expected);
        // Target brings two listed children, so 3 entries become 6; the button brings none, so 3
        // become 4.
        EXPECT_EQ(form1().WindowCount, static_cast<std::int32_t>(form1().Tree->count()));
        EXPECT_EQ(form1().WindowHandles.size(), form1().Tree->count());
        // Its children went through the scan's filters: the hidden one is left out.
        std::vector<std::string> children;
        for (std::size_t i = 0; i < pointedNode().childCount(); ++i)
            children.push_back(pointedNode().child(i)->text());
        EXPECT_EQ(children, c.pickButton ? std::vector<std::string>{}
                                         : (std::vector<std::string>{"Press", "Edit"}));
        // The capture selects nothing, shows nothing, leaves the tray menu alone.
        EXPECT_EQ(form1().Tree->selected(), selected);
        EXPECT_FALSE(mainShown());
        EXPECT_EQ(form1().Popup.count(), popupItems);
    }
}

TEST_F(CaptureTest, CancelShowsTheMainWindowInsteadOfCapturing) {
    answerChooser(Press::Cancel);
    desktop.clearCalls();
    doubleClick();
    EXPECT_FALSE(ui::Form3->ChooserConfirmed);
    EXPECT_TRUE(mainShown());
    EXPECT_EQ(treeTexts(), before);
    EXPECT_TRUE(desktop.callTexts({"Sleep"}).empty());
}

// The steps share one chooser and depend on their order: the roots grow at Ok and at the Close
// after it, two in all, and the Close after Cancel adds none.
TEST_F(CaptureTest, TheFrameCloseButtonGoesByTheLastButtonPressed) {
    struct Step {
        Press press;
        bool captures;
    };
    // None pressed yet counts as "Cancel"; then each close repeats the last button.
    const Step steps[] = {{Press::Close, false},
                          {Press::Ok, true},
                          {Press::Close, true},
                          {Press::Cancel, false},
                          {Press::Close, false}};
    std::size_t roots = form1().Tree->rootCount();
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(step++);
        // A cancelled step shows the main window, which would still be visible in the next step
        // and spoil its check.
        form1().Hide();
        answerChooser(s.press);
        doubleClick();
        if (s.captures) ++roots;
        EXPECT_EQ(form1().Tree->rootCount(), roots);
        EXPECT_EQ(mainShown(), !s.captures);
        EXPECT_FALSE(ui::Form3->visible());
    }
}

TEST_F(CaptureTest, ADoubleClickWhileTheChooserIsOpenDoesNothing) {
    std::size_t roots = form1().Tree->rootCount();
    // Runs while the first chooser is open, so the second double click arrives inside the first.
    // Ok then lets the outer one finish its capture.
    backend.answer([this](const forms::DialogRecord&, forms::Form*) {
        form1().RxTrayIcon1.userDblClick(); // clicks and the double click, all inside
        ui::Form3->BitBtn1->userClick();
        return forms::DialogAnswer{};
    });
    doubleClick();
    EXPECT_EQ(shown(DialogKind::Modal).size(), 1u) << "no second chooser";
    EXPECT_EQ(form1().Tree->rootCount(), roots + 1) << "one capture";
}

TEST_F(CaptureTest, TwoCapturesAddTwoNodesAndTheNextScanRemovesBoth) {
    answerChooser(Press::Ok);
    doubleClick();
    // The radio item stays on the first, the active window, so the second capture takes the button
    // by way of the foreground.
    desktop.setForegroundWindow(button);
    answerChooser(Press::Ok);
    doubleClick();
    std::vector<std::string> expected = before;
    for (const char* line : {kPointedNodeText, "  Press", "  Edit", kPointedNodeText})
        expected.push_back(line);
    EXPECT_EQ(treeTexts(), expected);
    EXPECT_EQ(form1().WindowHandles.back(), button);
    form1().ScanAll();
    EXPECT_EQ(treeTexts(), before);
}

TEST_F(CaptureTest, ChildWindowsOptionOffAddsTheNodeAlone) {
    // No new scan follows: the capture reads the option itself.
    ui::Form2->CheckBox1->setChecked(false);
    answerChooser(Press::Ok);
    doubleClick();
    EXPECT_EQ(pointedWindow(), target);
    EXPECT_EQ(pointedNode().childCount(), 0u);
}

TEST_F(CaptureTest, WindowsTheScanLeavesOutAreAddedAndNoWindowIsStoredAsZero) {
    struct Case {
        const char* name;
        WindowHandle window;
        int picture;
    };
    WindowHandle hiddenCaptionless = window("", "Hidden", 0, false);
    for (const Case& c : {Case{"own window", ui::Form2->handle(), kChildWithCaption},
                          Case{"invisible, no caption", hiddenCaptionless, kNoCaption},
                          Case{"no window", 0, kNoCaption}}) {
        SCOPED_TRACE(c.name);
        // With 0 there is no foreground window; a node is still added and 0 stored for it, which
        // keeps handles and nodes in step.
        desktop.setForegroundWindow(c.window);
        desktop.clearCalls();
        answerChooser(Press::Ok);
        doubleClick();
        EXPECT_EQ(pointedNode().text(), kPointedNodeText); // never the caption
        EXPECT_EQ(pointedWindow(), c.window);
        EXPECT_EQ(pointedNode().imageIndex(), c.picture);
        EXPECT_EQ(pointedNode().childCount(), 0u);
    }
}

TEST_F(CaptureTest, TheChooserKeepsItsLastItemAndStartsOnTheFirst) {
    EXPECT_EQ(ui::Form3->RadioGroup1->itemIndex(), 0);
    answerChooser(Press::Ok, 1);
    doubleClick();
    int seen = -1;
    // The item is read while the chooser is open for the second time; Cancel then ends it without
    // a capture.
    backend.answer([&](const forms::DialogRecord&, forms::Form*) {
        seen = ui::Form3->RadioGroup1->itemIndex();
        ui::Form3->BitBtn2->userClick();
        return forms::DialogAnswer{};
    });
    doubleClick();
    EXPECT_EQ(seen, 1);
}

} // namespace
} // namespace veilon::test

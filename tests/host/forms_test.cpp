// The forms toolkit on the headless back end: check boxes, timers on the
// virtual clock, the error box of the event dispatch, forms and modal display,
// the tree view's absolute index, menus, the tray icon, aligned layout and dialogs.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/components.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/headless/headless_backend.h"
#include "forms/tray_notices.h"
#include "forms/tree_view.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::test {
namespace {

using forms::Application;
using forms::Button;
using forms::CheckBox;
using forms::Control;
using forms::DialogAnswer;
using forms::DialogKind;
using forms::DialogRecord;
using forms::Form;
using forms::HeadlessBackend;
using forms::ModalResult;
using forms::Timer;
using forms::TreeNode;
using forms::TreeView;
using winapi::SimDesktop;

// A form whose content a test builds in its constructor, before the window exists.
struct TestForm : Form {
    // createForm raises OnCreate before its caller can use the new form's pointer, so a handler
    // for it has to be set here, by build, as do bounds and controls that must be there from the
    // start.
    TestForm(Application& a, std::string name = "TestForm",
             const std::function<void(TestForm&)>& build = {})
        : Form(a, std::move(name)) {
        // Most tests pass no build function, and calling an empty std::function would throw.
        if (build) build(*this);
    }
};

// One application on a fresh simulated desktop. The form pointers outlive the
// application, which clears them when it ends.
struct Harness {
    // The members are built in this order and destroyed in reverse. The back end refers to the
    // desktop and the application to the back end, so neither may be moved below what uses it.
    SimDesktop desktop;
    HeadlessBackend backend{desktop};
    TestForm* mainForm = nullptr;
    TestForm* otherForm = nullptr;
    Application app{backend};
    // Declared after the application and so destroyed before it: a handler that could run while
    // the application is torn down must not write here.
    std::vector<std::string> log;

    Harness() {
        app.setTitle("Veilon");
        app.startLoop(); // timers tick only once the loop runs
    }
    // The order matters: the form created first becomes the application's main form, and closing
    // that one ends the program while closing the other only hides it.
    void createBoth() {
        app.createForm(mainForm, "MainForm");
        app.createForm(otherForm, "OtherForm");
    }
    // Each tick is logged as name@time.
    void logTicks(Timer& timer) {
        // Replaces whatever handler the timer had. It captures the harness, which outlives the
        // timers because the tests declare them as locals.
        timer.OnTimer = [this](Timer& t) {
            log.push_back(t.name() + "@" + std::to_string(backend.now()));
        };
    }
    // Returns copies in the order the dialogs came up, so a test can index the result of a call
    // directly and a later dialog does not alter a list already taken.
    std::vector<DialogRecord> shown(DialogKind kind) const {
        std::vector<DialogRecord> out;
        for (const DialogRecord& d : backend.dialogs())
            if (d.kind == kind) out.push_back(d);
        return out;
    }
};

// GoogleTest builds a new fixture object for each test, so each starts with an empty desktop, a
// clock at zero and no forms. The aliases further down, such as FormsCheckBox, give the sections
// suite names of their own on this same class.
class FormsTest : public ::testing::Test, public Harness {};

TEST(FormsTimerStart, NoTickIsDeliveredBeforeTheLoopRuns) {
    // A message box during start-up runs a nested loop before all forms exist.
    SimDesktop desktop;
    HeadlessBackend backend{desktop};
    Application app{backend};
    Timer timer(app, "Early", 10);
    int ticks = 0;
    timer.OnTimer = [&](Timer&) { ++ticks; };
    backend.advance(55);
    // The timer came due at 10, 20, 30, 40 and 50, and none of these ticks was delivered.
    EXPECT_EQ(ticks, 0);
    app.startLoop();
    // This takes the clock from 55 to 65, where only the tick of 60 is due. The five missed before
    // are dropped; one made up for on starting the loop would raise the count to 2.
    backend.advance(10);
    EXPECT_EQ(ticks, 1) << "the timer kept counting: its next tick comes as usual";
}

using Log = std::vector<std::string>;

// Tests put a log entry after the call; its absence from the log shows that the exception really
// left the handler at this point.
void failWith(const std::string& text) {
    throw std::runtime_error(text);
}

// --- check box

using FormsCheckBox = FormsTest;

TEST_F(FormsCheckBox, OnClickFollowsEveryChangeOfStateByUserOrProgramAndNoOther) {
    createBoth();
    CheckBox& box = mainForm->add<CheckBox>("CheckBox1", nullptr);
    std::vector<bool> seen; // the state each OnClick found
    box.OnClick = [&](Control& sender) {
        EXPECT_EQ(&sender, &box);
        // Reading the state inside the handler checks that the box has already changed when
        // OnClick is raised.
        seen.push_back(box.checked());
    };
    enum Action { User, SetOn, SetOff };
    struct Step {
        Action action;
        bool checked;
        // Cumulative since the first step, so a step that raises no OnClick repeats the list of
        // the step above it.
        std::vector<bool> seen;
    };
    // A new box is off, so the first SetOff is silent. SetOn then raises one event and its repeat
    // none; two user clicks toggle off and on; the last SetOff is again a repeat. Seven steps thus
    // give four events.
    const Step steps[] = {
        {SetOff, false, {}},
        {SetOn, true, {true}},
        {SetOn, true, {true}},
        {User, false, {true, false}},
        {User, true, {true, false, true}},
        {SetOff, false, {true, false, true, false}},
        {SetOff, false, {true, false, true, false}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        if (s.action == User)
            box.userClick();
        else
            box.setChecked(s.action == SetOn);
        EXPECT_EQ(box.checked(), s.checked);
        EXPECT_EQ(seen, s.seen);
    }
}

// Disabling blocks only the user's path. The count goes 0 after the ignored click, 1 after
// setChecked on the disabled box, and 2 after the click on the enabled box, which turns it off
// again.
TEST_F(FormsCheckBox, DisabledBoxIgnoresTheUserButNotTheProgram) {
    createBoth();
    CheckBox& box = mainForm->add<CheckBox>("CheckBox1", nullptr);
    int clicks = 0;
    box.OnClick = [&](Control&) { ++clicks; };
    box.setEnabled(false);
    box.userClick();
    EXPECT_FALSE(box.checked());
    EXPECT_EQ(clicks, 0);
    box.setChecked(true);
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(clicks, 1);
    box.setEnabled(true);
    box.userClick();
    EXPECT_FALSE(box.checked());
    EXPECT_EQ(clicks, 2);
}

// --- timers on the virtual clock

using FormsTimer = FormsTest;

TEST_F(FormsTimer, FiresEveryInterval) {
    Timer t(app, "T", 100);
    logTicks(t);
    backend.advance(350);
    EXPECT_EQ(log, (Log{"T@100", "T@200", "T@300"}));
    EXPECT_EQ(backend.now(), 350u);
    // The first advance stopped at 350, half way through an interval. These 50 ms complete it, so
    // the tick comes at 400: the part already counted survives between calls of advance.
    backend.advance(50);
    EXPECT_EQ(log, (Log{"T@100", "T@200", "T@300", "T@400"}));
}

TEST_F(FormsTimer, IntervalZeroNeverFires) {
    Timer zero(app, "Zero", 0);
    Timer t(app, "T", 100);
    logTicks(zero);
    logTicks(t);
    backend.advance(250);
    // Two ticks have passed at 250 and the next would be due at 300. An interval of zero takes it
    // away, and the long advance below shows it does not come back.
    t.setInterval(0);
    backend.advance(10000);
    EXPECT_EQ(log, (Log{"T@100", "T@200"}));
    // Never disabled, yet not running: an interval of zero is enough for that.
    EXPECT_FALSE(zero.running());
}

TEST_F(FormsTimer, NewIntervalRestartsTheCountFromNow) {
    Timer t(app, "T", 100);
    logTicks(t);
    backend.advance(80);
    // At 80, with the tick due at 100. Had this restarted the count, the first tick would be at
    // 180 and T@100 would be missing.
    t.setInterval(100); // the same interval is no change
    backend.advance(50);
    // The tick due at 200 is dropped and the count starts over: 130 + 50 gives 180, then 230. The
    // clock ends at 240, before the one at 280.
    t.setInterval(50); // at 130
    backend.advance(110);
    EXPECT_EQ(log, (Log{"T@100", "T@180", "T@230"}));
}

TEST_F(FormsTimer, DisablingStopsItAndEnablingRestartsTheCount) {
    Timer t(app, "T", 100);
    logTicks(t);
    // The start-up pattern: a timer that switches itself off in its handler ticks once.
    Timer once(app, "Once", 10);
    // The handler stops the very timer that is ticking. The dispatch must not arm it again
    // afterwards, or Once would be logged every 10 ms.
    once.OnTimer = [&](Timer& sender) {
        log.push_back("Once@" + std::to_string(backend.now()));
        sender.setEnabled(false);
    };
    backend.advance(150);
    t.setEnabled(false);
    backend.advance(500);
    t.setEnabled(true); // at 650
    // Reaches 749, one short of a full interval from 650. The 50 ms counted before the timer was
    // disabled at 150 are not kept, otherwise the tick would have come at 700.
    backend.advance(99);
    EXPECT_EQ(log, (Log{"Once@10", "T@100"}));
    backend.advance(1);
    EXPECT_EQ(log, (Log{"Once@10", "T@100", "T@750"}));
}

TEST_F(FormsTimer, BlockingHandlerDelaysTheOthersAndEachOverdueTimerFiresOnce) {
    Timer a(app, "A", 100);
    Timer b(app, "B", 250);
    logTicks(a);
    bool blocked = false;
    b.OnTimer = [&](Timer& t) {
        log.push_back(t.name() + "@" + std::to_string(backend.now()));
        // Only B's first tick blocks. Without the flag its later ticks would sleep too and the
        // times below would shift.
        if (!blocked) {
            blocked = true;
            app.windowManager().Sleep(2000); // no tick is delivered meanwhile
        }
    };
    backend.advance(2500);
    // B blocks from 250 to 2250. A, due since 300, and B, due since 500, then tick once each
    // instead of catching up on what they missed, and count on from 2250: A at 2350 and 2450, B at
    // 2500. The 2000 ms slept are part of the 2500 asked for, so A's tick at 2550 is not reached.
    EXPECT_EQ(log,
              (Log{"A@100", "A@200", "B@250", "A@2250", "B@2250", "A@2350", "A@2450", "B@2500"}));
}

TEST_F(FormsTimer, TicksStopOnceTheApplicationIsTerminated) {
    Timer a(app, "A", 100);
    Timer b(app, "B", 100);
    logTicks(b);
    int ticks = 0;
    a.OnTimer = [&](Timer& t) {
        log.push_back(t.name() + "@" + std::to_string(backend.now()));
        // Called from A's tick at 300, when B is due at the same moment. B@300 is missing from the
        // log: termination also holds back ticks already due, not just those of later times.
        if (++ticks == 3) app.terminate();
    };
    backend.advance(1000);
    // A second advance on the ended application must stay without ticks as well.
    backend.advance(1000);
    EXPECT_EQ(log, (Log{"A@100", "B@100", "A@200", "B@200", "A@300"}));
}

TEST_F(FormsTimer, TimersDueTogetherFireInTheOrderTheyWereArmed) {
    Timer x(app, "X", 100);
    Timer y(app, "Y", 100);
    Timer z(app, "Z", 100);
    for (Timer* t : {&x, &y, &z})
        logTicks(*t);
    backend.advance(50);
    x.setInterval(50); // re-armed last, due at 100 with the others
    backend.advance(150);
    // At 100 Y and Z come before X, whose new interval armed it at 50. Each tick arms its timer
    // again, so X, armed last at 150, follows Y and Z, armed at 100, when all three are due at
    // 200.
    EXPECT_EQ(log, (Log{"Y@100", "Z@100", "X@100", "X@150", "Y@200", "Z@200", "X@200"}));
}

TEST_F(FormsTimer, AShortTimerArmedAfterALongerOneStillTicksFirst) {
    // As at start-up: the 10 ms timer is created before the 1 ms one.
    Timer down(app, "Down", 10);
    Timer start(app, "Start", 1);
    for (Timer* t : {&down, &start})
        logTicks(*t);
    backend.advance(10);
    // At 10 both are due. Down was armed at 0 and Start last at 9, so Down goes first: among
    // timers due together the arming order decides, not the interval.
    EXPECT_EQ(log, (Log{"Start@1", "Start@2", "Start@3", "Start@4", "Start@5", "Start@6", "Start@7",
                        "Start@8", "Start@9", "Down@10", "Start@10"}));
}

// --- the event dispatch and the standard error box

using FormsDispatch = FormsTest;

TEST_F(FormsDispatch, UncaughtErrorEndsTheHandlerAndIsShownWithAFullStop) {
    createBoth();
    Button& failing = mainForm->add<Button>("Button1", nullptr);
    Button& other = mainForm->add<Button>("Button2", nullptr);
    other.OnClick = [&](Control&) { log.push_back("other"); };
    struct Case {
        const char* thrown;
        const char* shown;
    };
    // A full stop is added only where the text has none at its end, so the third message is shown
    // unchanged.
    const Case cases[] = {
        {"Disk full", "Disk full."},
        {"'12a' is not a valid integer value", "'12a' is not a valid integer value."},
        {"Cannot open file C:\\Veilon\\savewnds.dat.",
         "Cannot open file C:\\Veilon\\savewnds.dat."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown);
        log.clear();
        backend.clearDialogs();
        failing.OnClick = [&](Control&) {
            log.push_back("start");
            failWith(c.thrown);
            log.push_back("after the error");
        };
        // Returns normally although the handler throws: the exception is caught by the dispatch
        // and turned into the error box.
        failing.userClick();
        other.userClick(); // the program goes on
        EXPECT_EQ(log, (Log{"start", "other"}));
        ASSERT_EQ(backend.dialogs().size(), 1u);
        EXPECT_EQ(backend.dialogs()[0].kind, DialogKind::Error);
        // The box carries the application's title, set in the harness, and not the name of the
        // button or form.
        EXPECT_EQ(backend.dialogs()[0].title, "Veilon");
        EXPECT_EQ(backend.dialogs()[0].text, c.shown);
    }
}

TEST_F(FormsDispatch, ErrorInATimerTickIsShownAndLaterTicksStillRun) {
    Timer t(app, "T", 100);
    t.OnTimer = [&](Timer&) {
        log.push_back("tick@" + std::to_string(backend.now()));
        // Only the first tick throws. The entries at 200 and 300 show that the timer is armed
        // again even when its handler ended in an error.
        if (backend.now() == 100) failWith("Access violation");
    };
    backend.advance(300);
    EXPECT_EQ(log, (Log{"tick@100", "tick@200", "tick@300"}));
    ASSERT_EQ(shown(DialogKind::Error).size(), 1u);
    EXPECT_EQ(shown(DialogKind::Error)[0].text, "Access violation.");
}

TEST_F(FormsDispatch, ErrorInOnCreateIsShownAndTheFormStillExists) {
    app.createForm(mainForm, "MainForm", [&](TestForm& f) {
        f.OnCreate = [&](Control&) {
            log.push_back("create");
            failWith("Read error");
            log.push_back("after the error");
        };
    });
    // createForm sets the pointer and registers the form although OnCreate threw; the checks below
    // go through the registration, the window and its later use.
    ASSERT_NE(mainForm, nullptr);
    EXPECT_EQ(log, (Log{"create"}));
    EXPECT_EQ(app.mainForm(), mainForm);
    EXPECT_EQ(app.forms(), (std::vector<Form*>{mainForm}));
    EXPECT_TRUE(desktop.exists(mainForm->handle()));
    ASSERT_EQ(backend.dialogs().size(), 1u);
    EXPECT_EQ(backend.dialogs()[0].kind, DialogKind::Error);
    EXPECT_EQ(backend.dialogs()[0].title, "Veilon");
    EXPECT_EQ(backend.dialogs()[0].text, "Read error.");
    mainForm->Show();
    EXPECT_TRUE(desktop.IsWindowVisible(mainForm->handle()));
}

// --- forms

using FormsForm = FormsTest;

TEST_F(FormsForm, ShowAndHideAreMirroredOnTheDesktop) {
    int shows = 0;
    app.createForm(mainForm, "MainForm",
                   [&](TestForm& f) { f.OnShow = [&](Control&) { ++shows; }; });
    const winapi::WindowHandle h = mainForm->handle();
    ASSERT_TRUE(desktop.exists(h));
    EXPECT_FALSE(mainForm->visible());
    EXPECT_FALSE(desktop.IsWindowVisible(h));

    mainForm->Show();
    EXPECT_TRUE(mainForm->visible());
    EXPECT_TRUE(desktop.IsWindowVisible(h));
    // Showing a visible form changes nothing, so OnShow is not raised again and the count stays at
    // 1.
    mainForm->Show();
    EXPECT_EQ(shows, 1);

    mainForm->Hide();
    EXPECT_FALSE(mainForm->visible());
    EXPECT_FALSE(desktop.IsWindowVisible(h));

    // Goes the same way as Show: the window appears and OnShow is raised, the second time in this
    // test.
    mainForm->setVisible(true);
    EXPECT_TRUE(desktop.IsWindowVisible(h));
    EXPECT_EQ(shows, 2);
}

TEST_F(FormsForm, FormMadeVisibleBeforeItsWindowExistsIsShownOnTheDesktop) {
    // Show runs inside the constructor, when there is no window to show yet. The form has to
    // remember the state and apply it once its window is created.
    app.createForm(mainForm, "MainForm", [](TestForm& f) { f.Show(); });
    EXPECT_TRUE(mainForm->visible());
    EXPECT_TRUE(desktop.IsWindowVisible(mainForm->handle()));
}

// A plain TEST with a harness for each case: the third case terminates its application, which
// would spoil the cases after it on a shared fixture.
TEST(FormsFormClose, CloseAsksTheCloseQueryThenHidesOrEndsTheProgram) {
    struct Case {
        const char* what;
        bool closeMain;
        bool allow;
        std::optional<bool> visibleAfter; // none: not the point of the case
        bool terminated;
    };
    const Case cases[] = {
        {"other form, allowed: hidden", false, true, false, false},
        {"other form, refused: stays", false, false, true, false},
        {"main form, allowed: the program ends", true, true, std::nullopt, true},
        {"main form, refused: stays", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.createBoth();
        TestForm& form = c.closeMain ? *h.mainForm : *h.otherForm;
        int asked = 0;
        // The handler answers through canClose. Close reads it after the call and goes on only if
        // it is true.
        form.OnCloseQuery = [&](Control& sender, bool& canClose) {
            EXPECT_EQ(&sender, &form);
            ++asked;
            canClose = c.allow;
        };
        // In the main form cases this and the next call show the same form, and the second has no
        // effect.
        h.mainForm->Show();
        form.Show();
        form.Close();
        EXPECT_EQ(asked, 1);
        if (c.visibleAfter) {
            EXPECT_EQ(form.visible(), *c.visibleAfter);
            EXPECT_EQ(h.desktop.IsWindowVisible(form.handle()), *c.visibleAfter);
        }
        EXPECT_EQ(h.app.terminated(), c.terminated);
    }
}

TEST_F(FormsForm, ShowModalRunsTheScriptWhileTheFormIsShownAndTimersTick) {
    createBoth();
    otherForm->setCaption("Save window settings...");
    Button& ok = otherForm->add<Button>("OkButton", nullptr);
    ok.OnClick = [&](Control&) { otherForm->setModalResult(ModalResult::Ok); };
    Timer enforce(app, "Enforce", 100);
    logTicks(enforce);

    // The script has to be queued before ShowModal, which returns only when the display is over.
    // It runs inside that call and plays the user.
    backend.answer([&](const DialogRecord& record, Form* form) {
        EXPECT_EQ(record.kind, DialogKind::Modal);
        EXPECT_EQ(form, otherForm);
        EXPECT_TRUE(form->modal());
        EXPECT_TRUE(desktop.IsWindowVisible(form->handle()));
        // The clock moves while the form is up, and Enforce ticks at 100 and 200: a modal display
        // does not hold back timers.
        backend.advance(250);
        // Its handler only sets the modal result. That result is what ends the display and what
        // ShowModal returns.
        form->get<Button>("OkButton").userClick();
        return DialogAnswer{};
    });
    EXPECT_EQ(otherForm->ShowModal(), ModalResult::Ok);

    EXPECT_EQ(log, (Log{"Enforce@100", "Enforce@200"}));
    EXPECT_FALSE(otherForm->modal());
    EXPECT_FALSE(otherForm->visible());
    EXPECT_FALSE(desktop.IsWindowVisible(otherForm->handle()));
    ASSERT_EQ(shown(DialogKind::Modal).size(), 1u);
    // For a modal form the record's text is the form's name and its title the caption.
    EXPECT_EQ(shown(DialogKind::Modal)[0].text, "OtherForm");
    EXPECT_EQ(shown(DialogKind::Modal)[0].title, "Save window settings...");
    EXPECT_EQ(backend.pendingAnswers(), 0u);
}

TEST_F(FormsForm, ShowModalReturnsTheResultTheDisplayEndedWith) {
    createBoth();
    Button& ok = otherForm->add<Button>("OkButton", nullptr);
    ok.OnClick = [&](Control&) { otherForm->setModalResult(ModalResult::Ok); };
    Timer t(app, "T", 10);
    logTicks(t);
    enum Script { ClickOk, Close, NoScript };
    struct Case {
        const char* what;
        Script script;
        ModalResult expected;
    };
    // In sequence on one form: a result never carries over to the next display.
    const Case cases[] = {
        {"OK button", ClickOk, ModalResult::Ok},
        {"no script: closed at once", NoScript, ModalResult::Cancel},
        {"Close", Close, ModalResult::Cancel},
        {"OK button again", ClickOk, ModalResult::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing may be queued for the case without a script, since ShowModal would take it. With
        // no script waiting it returns Cancel at once instead of blocking the test.
        if (c.script != NoScript) {
            // Capturing the loop's case by reference is sound here, because the script is used up
            // by the ShowModal call of the same round.
            backend.answer([&](const DialogRecord&, Form* form) {
                if (c.script == ClickOk)
                    form->get<Button>("OkButton").userClick();
                else
                    form->Close();
                return DialogAnswer{};
            });
        }
        EXPECT_EQ(otherForm->ShowModal(), c.expected);
        EXPECT_FALSE(desktop.IsWindowVisible(otherForm->handle()));
    }
    // Each display is recorded, including the one that had no script.
    EXPECT_EQ(shown(DialogKind::Modal).size(), std::size(cases));
    EXPECT_TRUE(log.empty()); // no clock passed
    EXPECT_FALSE(app.terminated());
}

// --- tree view

// The nodes in pre-order, found by walking them one by one.
void preOrder(const TreeNode* node, std::vector<const TreeNode*>& out) {
    // The node goes in before its children, which is what makes the order pre-order.
    out.push_back(node);
    for (std::size_t i = 0; i < node->childCount(); ++i)
        preOrder(node->child(i), out);
}

// Built from root and child access alone, without nodeAt or absoluteIndex, so it can serve as the
// yardstick for both.
std::vector<const TreeNode*> preOrder(const TreeView& tree) {
    std::vector<const TreeNode*> out;
    for (std::size_t i = 0; i < tree.rootCount(); ++i)
        preOrder(tree.root(i), out);
    return out;
}

// Adding a node shifts those after it. B has index 1 when it is added, 2 after A1, 3 after A2 and
// 4 after A1x, so an index is good only until the next change of the tree.
TEST(FormsTreeView, AbsoluteIndexCountsNodesInPreOrderAcrossRoots) {
    TreeView tree("Tree", nullptr);
    TreeNode* a = tree.addRoot("A");
    TreeNode* b = tree.addRoot("B");
    TreeNode* a1 = tree.addChild(a, "A1");
    TreeNode* c = tree.addRoot("C");
    TreeNode* a2 = tree.addChild(a, "A2");
    TreeNode* a1x = tree.addChild(a1, "A1x");
    TreeNode* c1 = tree.addChild(c, "C1");
    // A, A1, A1x, A2, B, C, C1 whatever the order of adding.
    const TreeNode* expected[] = {a, a1, a1x, a2, b, c, c1};
    ASSERT_EQ(tree.count(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(tree.absoluteIndex(expected[i]), i) << expected[i]->text();
        EXPECT_EQ(tree.nodeAt(i), expected[i]) << i;
    }
    // One past the last node is an allowed argument and gives null, not an error.
    EXPECT_EQ(tree.nodeAt(std::size(expected)), nullptr);
}

TEST(FormsTreeView, NodeAtIsTheInverseOfAbsoluteIndexOverVariedTrees) {
    struct Shape {
        const char* what;
        // Both are compared with one random number r from 0 up to but not including 1. For the
        // mixed shape r below 0.1 adds a root, r below 0.5 a child of the newest node, and the
        // rest a child of any node.
        double rootShare, deepenShare; // the rest: a child of a random node
    };
    const Shape shapes[] = {
        {"only roots", 1.0, 0.0},
        {"one long chain", 0.0, 1.0},
        {"bushy", 0.02, 0.0},
        {"mixed", 0.1, 0.4},
    };
    for (const Shape& shape : shapes) {
        for (unsigned seed : {1u, 7u, 42u}) {
            SCOPED_TRACE(::testing::Message() << shape.what << ", seed " << seed);
            // A fixed seed makes a failing tree come back on the next run. The standard leaves the
            // algorithms of the distributions open, so another standard library may build other
            // trees from the same seeds.
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> choice(0.0, 1.0);
            TreeView tree("Tree", nullptr);
            // Keeps pointers to the nodes while up to 300 are added, so the tree must not move its
            // nodes in memory as it grows.
            std::vector<TreeNode*> added;
            for (int i = 0; i < 300; ++i) {
                double r = choice(rng);
                std::string text = "n" + std::to_string(i);
                TreeNode* node;
                // The first node has to be a root whatever r says. The chain shape depends on
                // this: its root share is 0, and all later nodes go under the newest one.
                if (added.empty() || r < shape.rootShare)
                    node = tree.addRoot(text);
                else if (r < shape.rootShare + shape.deepenShare)
                    node = tree.addChild(added.back(), text);
                else
                    node = tree.addChild(
                        added[std::uniform_int_distribution<std::size_t>(0, added.size() - 1)(rng)],
                        text);
                added.push_back(node);
            }
            std::vector<const TreeNode*> order = preOrder(tree);
            ASSERT_EQ(tree.count(), order.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                // ASSERT ends the whole test at the first wrong node, since one misplaced subtree
                // would otherwise report nearly every index after it.
                ASSERT_EQ(tree.nodeAt(i), order[i]) << i;
                ASSERT_EQ(tree.absoluteIndex(order[i]), i) << order[i]->text();
            }
            EXPECT_EQ(tree.nodeAt(order.size()), nullptr);
        }
    }
}

TEST(FormsTreeView, ClearEmptiesTheTreeAndDeselects) {
    TreeView tree("Tree", nullptr);
    TreeNode* a = tree.addRoot("A");
    tree.addChild(a, "A1");
    tree.select(a);
    tree.clear();
    EXPECT_EQ(tree.count(), 0u);
    EXPECT_EQ(tree.rootCount(), 0u);
    // The selected node went with the tree, so the selection has to be dropped rather than left
    // pointing at it.
    EXPECT_EQ(tree.selected(), nullptr);
    EXPECT_EQ(tree.nodeAt(0), nullptr);
    // Counting starts from 0 again: nothing of the old tree remains in the index.
    TreeNode* b = tree.addRoot("B");
    EXPECT_EQ(tree.absoluteIndex(b), 0u);
    EXPECT_EQ(tree.nodeAt(0), b);
}

// What a back end is told while a tree is filled.
struct RecordingTreePeer : forms::ControlPeer {
    // A reference, because the tree takes ownership of the peer while the test goes on reading the
    // log.
    std::vector<std::string>& log;
    explicit RecordingTreePeer(std::vector<std::string>& l) : log(l) {}
    void changed(forms::Change) override {}
    void treeNodeAdded(TreeNode& n) override {
        // The picture's number is part of this entry, so the log shows whether the node already
        // had it on arrival. A picture set afterwards would appear as a separate entry from
        // treeNodeChanged.
        log.push_back("add " + n.text() + " " + std::to_string(n.imageIndex()));
    }
    void treeNodeChanged(TreeNode& n) override { log.push_back("picture " + n.text()); }
    void treeCleared() override { log.push_back("clear"); }
    void treeUpdating(bool on) override { log.push_back(on ? "begin" : "end"); }
};

TEST(FormsTreeView, NodesArriveWithTheirPictureAndNestedUpdatesReachTheBackEndOnce) {
    TreeView tree("Tree", nullptr);
    std::vector<std::string> log;
    tree.attachPeer(std::make_unique<RecordingTreePeer>(log));
    {
        TreeView::Update outer(tree);
        tree.clear();
        TreeNode* a = tree.addRoot("A", 6);
        {
            // An update within an update: leaving this scope only undoes its own level, so the
            // tree is still updating until the outer one ends.
            TreeView::Update inner(tree);
            tree.addChild(a, "A1", 8);
            EXPECT_TRUE(tree.updating());
        }
        EXPECT_TRUE(tree.updating());
    }
    EXPECT_FALSE(tree.updating());
    tree.endUpdate(); // unbalanced: ignored
    // One begin and one end for two nested scopes and a surplus endUpdate. No picture entries
    // appear, as both nodes came with theirs.
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "clear", "add A 6", "add A1 8", "end"}));
}

using FormsTreeViewEvents = FormsTest;

TEST_F(FormsTreeViewEvents, UserClickSelectsTheNodeBeforeOnClick) {
    createBoth();
    TreeView& tree = mainForm->add<TreeView>("Tree", nullptr);
    TreeNode* a = tree.addRoot("A");
    TreeNode* a1 = tree.addChild(a, "A1");
    // Logs what is selected at the time of the event; A1 in the log means the selection moved
    // first.
    tree.OnClick = [&](Control&) {
        log.push_back(tree.selected() ? tree.selected()->text() : "none");
    };
    tree.select(a); // from the program: no click
    EXPECT_TRUE(log.empty());
    tree.userClickNode(a1);
    EXPECT_EQ(tree.selected(), a1);
    EXPECT_EQ(log, (Log{"A1"}));
}

TEST_F(FormsTreeViewEvents, UserKeyMovesTheSelectionBeforeOnKeyUp) {
    createBoth();
    TreeView& tree = mainForm->add<TreeView>("Tree", nullptr);
    TreeNode* a = tree.addRoot("A");
    TreeNode* b = tree.addRoot("B");
    tree.select(a);
    tree.OnKeyUp = [&](Control&, std::uint16_t& key, forms::ShiftState) {
        log.push_back(tree.selected()->text() + " key " + std::to_string(key));
    };
    const std::uint16_t down = 0x28, shift = 0x10;
    // The simulated key does not work out where the selection goes; the test names the node.
    // Without one, as in the next call, the selection stays and only OnKeyUp is raised.
    tree.userKey(down, b);
    tree.userKey(shift); // the selection does not move
    EXPECT_EQ(tree.selected(), b);
    EXPECT_EQ(log, (Log{"B key 40", "B key 16"}));
}

// --- menus and the tray icon

using FormsMenu = FormsTest;

TEST_F(FormsMenu, ItemsKeepTheirOrderAndClearEmptiesTheMenu) {
    forms::PopupMenu menu("TrayMenu");
    // The revision is compared only as greater than before. How far one change raises it is left
    // open.
    std::uint64_t revision = menu.revision();
    menu.add("Show", "Show");
    // The caption of a single dash is what makes this item a separator, as checked below.
    menu.add("N1", "-");
    forms::MenuItem* windows = menu.add("Windows", "Windows");
    menu.add("Exit", "Exit", [&](forms::MenuItem& sender) { log.push_back(sender.name()); });
    EXPECT_GT(menu.revision(), revision);

    ASSERT_EQ(menu.count(), 4u);
    std::vector<std::string> captions;
    for (const auto& item : menu.items())
        captions.push_back(item->caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"Show", "-", "Windows", "Exit"}));
    EXPECT_TRUE(menu.item(1)->isSeparator());
    EXPECT_EQ(menu.item(2)->parent(), &menu);

    // A change deep in the menu marks the whole menu as changed.
    revision = menu.revision();
    windows->add("W1", "Notepad");
    EXPECT_GT(menu.revision(), revision);

    menu.item(3)->userClick(app);
    EXPECT_EQ(log, (Log{"Exit"}));

    // Clearing must raise the revision too and not reset it, or a menu emptied and filled again
    // could look unchanged.
    revision = menu.revision();
    menu.clear();
    EXPECT_EQ(menu.count(), 0u);
    EXPECT_GT(menu.revision(), revision);
}

using FormsTray = FormsTest;

TEST_F(FormsTray, RightClickRunsOnPopupBeforeTheMenuOpens) {
    forms::TrayIcon tray(app, "RxTrayIcon1");
    forms::PopupMenu menu("TrayMenu");
    tray.popupMenu = &menu;
    menu.add("Stale", "Stale");
    menu.OnPopup = [&](forms::PopupMenu& m) {
        log.push_back("popup");
        // The old items are dropped while the menu is about to open. The record must list only the
        // two new ones, which shows that the items are read after OnPopup has returned.
        m.clear();
        m.add("W1", "Notepad", [&](forms::MenuItem&) { log.push_back("Notepad"); });
        m.add("W2", "Calculator", [&](forms::MenuItem&) { log.push_back("Calculator"); });
    };
    std::vector<std::string> itemsShown;
    backend.answer([&](const DialogRecord& record, Form*) {
        EXPECT_EQ(record.kind, DialogKind::Popup);
        EXPECT_EQ(record.text, "TrayMenu");
        itemsShown = record.items;
        log.push_back("menu open");
        DialogAnswer a;
        // Counts from 0 over the items shown, so 1 picks Calculator.
        a.choose = 1;
        return a;
    });
    tray.userRightClick({1200, 1000});
    EXPECT_EQ(itemsShown, (std::vector<std::string>{"Notepad", "Calculator"}));
    EXPECT_EQ(log, (Log{"popup", "menu open", "Calculator"}));
}

TEST_F(FormsTray, ClicksAndDoubleClicksRaiseTheirEventsInOrder) {
    forms::TrayIcon tray(app, "RxTrayIcon1");
    tray.OnClick = [&](forms::TrayIcon&, forms::MouseButton button) {
        log.push_back(button == forms::MouseButton::Left ? "click" : "other click");
    };
    tray.OnDblClick = [&](forms::TrayIcon&) { log.push_back("double click"); };
    tray.userClick();
    EXPECT_EQ(log, (Log{"click"}));
    log.clear();
    tray.userDblClick();
    // A double click arrives as a complete click, the double click, and one more click for the
    // second release. A handler for OnClick therefore runs twice around OnDblClick.
    EXPECT_EQ(log, (Log{"click", "double click", "click"}));
    log.clear();
    tray.userRightClick({0, 0}); // no popup menu: nothing happens
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(backend.dialogs().empty());
}

TEST_F(FormsTray, StateAndAnimationSwitchesAreReportedToTheBackEnd) {
    {
        // Lives in a block of its own so that its destruction can be checked: the last line
        // expects the icon to be gone without a call of setPresent(false).
        forms::TrayIcon tray(app, "RxTrayIcon1");
        tray.setPresent(true);
        tray.setHint("...Veilon...");
        EXPECT_TRUE(backend.tray().present);
        EXPECT_EQ(backend.tray().hint, "...Veilon...");
        EXPECT_FALSE(backend.tray().animated);

        struct Step {
            bool animate;
            bool animated;
            int switches;
        };
        // Only real changes count as switches: the repeated true leaves the number at 1, then off
        // makes 2 and on again 3.
        const Step steps[] = {{true, true, 1}, {true, true, 1}, {false, false, 2}, {true, true, 3}};
        for (const Step& s : steps) {
            tray.setAnimated(s.animate);
            EXPECT_EQ(backend.tray().animated, s.animated);
            EXPECT_EQ(backend.tray().animationSwitches, s.switches);
        }
    }
    EXPECT_FALSE(backend.tray().present);
}

TEST_F(FormsTray, AnIconPutBackShowsTheTipOfItsMomentAndAnIconNoLongerWantedStaysAway) {
    forms::TrayIcon tray(app, "RxTrayIcon1");
    tray.iconId = 7;
    tray.setHint("first");
    // From here the shell refuses icons, so setPresent(true) below leaves the icon wanted but not
    // in the area, with a retry to come.
    backend.setShellReady(false);
    tray.setPresent(true);
    tray.setHint("second"); // changed while the shell refuses the icon
    backend.setShellReady(true);
    backend.advance(2000);
    ASSERT_TRUE(backend.trayInArea());
    // The retry has to read the icon and tip when it succeeds. A look saved at the first attempt
    // would still say "first".
    EXPECT_EQ(*backend.trayInArea(), (forms::TrayKeeper::Look{7, "second"}));
    tray.setPresent(false);
    EXPECT_FALSE(backend.trayInArea());

    // Switched off while a retry is pending: the retry adds nothing.
    backend.setShellReady(false);
    tray.setPresent(true);
    tray.setPresent(false);
    backend.setShellReady(true);
    // Three times the wait that was enough above, so a retry that had survived would have put the
    // icon back by now.
    backend.advance(6000);
    EXPECT_FALSE(backend.trayInArea());
}

// --- layout

using FormsLayout = FormsTest;

using Box = std::array<int, 4>; // left, top, width, height

Box boxOf(const Control& c) {
    return {c.left(), c.top(), c.width(), c.height()};
}

TEST_F(FormsLayout, AlignedChildrenTakeTheirEdgesInCreationOrderAndFollowAResize) {
    app.createForm(mainForm, "MainForm", [](TestForm& f) {
        f.setClientSize(525, 451);
        auto& status = f.add<forms::StatusBar>("StatusBar1", nullptr);
        // Of these bounds only the height of 19 survives: a control aligned to the bottom gets its
        // position and width from the form. In the same way the left panel keeps only its width.
        status.setBounds(0, 0, 100, 19);
        status.setAlign(forms::Align::Bottom);
        auto& track = f.add<forms::TrackBar>("TrackBar1", nullptr);
        track.setBounds(0, 0, 100, 25);
        track.setAlign(forms::Align::Bottom);
        auto& left = f.add<forms::Panel>("LeftPanel", nullptr);
        left.setBounds(0, 0, 185, 10);
        left.setAlign(forms::Align::Left);
        auto& tree = f.add<TreeView>("Tree", nullptr);
        // Needs no bounds, since Client takes whatever the edge-aligned controls leave over.
        tree.setAlign(forms::Align::Client);
        // Inside the panel: a heading on top, a list filling the rest.
        auto& heading = f.add<forms::Panel>("Heading", &left);
        heading.setBounds(0, 0, 10, 30);
        heading.setAlign(forms::Align::Top);
        f.add<forms::ListBox>("List", &left).setAlign(forms::Align::Client);
    });
    struct Expected {
        const char* control;
        Box at525, at392;
    };
    // Worked out at 525 x 451: the status bar takes 19 from the bottom, top 432; the track bar 25
    // above it, top 407; the panel 185 from the left; the tree the other 340 x 407. In the panel
    // the heading takes 30 and the list 377. Swapping the creation of the two bars would swap
    // their places.
    const Expected expected[] = {
        {"StatusBar1", {0, 432, 525, 19}, {0, 432, 392, 19}},
        {"TrackBar1", {0, 407, 525, 25}, {0, 407, 392, 25}},
        {"LeftPanel", {0, 0, 185, 407}, {0, 0, 185, 407}},
        {"Tree", {185, 0, 340, 407}, {185, 0, 207, 407}},
        {"Heading", {0, 0, 185, 30}, {0, 0, 185, 30}},
        {"List", {0, 30, 185, 377}, {0, 30, 185, 377}},
    };
    // Created with its design client size of 525 x 451.
    for (const Expected& e : expected)
        EXPECT_EQ(boxOf(*mainForm->find(e.control)), e.at525) << e.control;
    // Only the width changes, so the tree alone takes the loss, 392 - 185 = 207, and the two bars
    // get narrower. The panel and the controls in it stay as they were.
    mainForm->relayout(392, 451);
    for (const Expected& e : expected)
        EXPECT_EQ(boxOf(*mainForm->find(e.control)), e.at392) << e.control;
}

// --- dialogs

using FormsDialogs = FormsTest;

TEST_F(FormsDialogs, DialogsAreRecordedAndAnsweredByTheScriptsInOrder) {
    std::vector<DialogKind> asked;
    // The four scripts are taken in the order they were queued, one for each dialog, so they must
    // match the order of the calls below: message, confirm, input, colour.
    backend.answer([&](const DialogRecord& r, Form*) {
        asked.push_back(r.kind);
        return DialogAnswer{};
    });
    backend.answer([&](const DialogRecord& r, Form*) {
        asked.push_back(r.kind);
        DialogAnswer a;
        a.ok = true;
        return a;
    });
    backend.answer([&](const DialogRecord& r, Form*) {
        asked.push_back(r.kind);
        DialogAnswer a;
        a.value = "250";
        return a;
    });
    backend.answer([&](const DialogRecord& r, Form*) {
        asked.push_back(r.kind);
        DialogAnswer a;
        a.color = 0x00FF00;
        return a;
    });

    app.messageBox("Window settings saved");
    EXPECT_TRUE(app.confirm("Delete the rule?"));
    // The default of 500 is only offered; the script's value is what comes back.
    EXPECT_EQ(app.inputBox("Timer", "Interval (ms):", "500"), std::optional<std::string>("250"));
    forms::ColorDialog dialog;
    dialog.color = 0x123456;
    EXPECT_TRUE(app.runColorDialog(dialog));
    // The chosen colour is written back into the dialog object, while the return value only says
    // whether it was accepted.
    EXPECT_EQ(dialog.color, 0x00FF00u);

    EXPECT_EQ(asked, (std::vector<DialogKind>{DialogKind::Message, DialogKind::Confirm,
                                              DialogKind::Input, DialogKind::Color}));
    EXPECT_EQ(backend.pendingAnswers(), 0u);
    const std::vector<DialogRecord>& d = backend.dialogs();
    ASSERT_EQ(d.size(), 4u);
    // A message box has no title of its own and takes the application's. The confirmation uses a
    // fixed one and the input box the title it was given.
    EXPECT_EQ(d[0].title, "Veilon");
    EXPECT_EQ(d[0].text, "Window settings saved");
    EXPECT_EQ(d[1].title, "Confirm");
    EXPECT_EQ(d[1].text, "Delete the rule?");
    EXPECT_EQ(d[2].title, "Timer");
    EXPECT_EQ(d[2].text, "Interval (ms):");
}

TEST_F(FormsDialogs, WithoutScriptsConfirmSaysNoAndInputAndColourAreCancelled) {
    app.messageBox("Hello");
    EXPECT_FALSE(app.confirm("Delete the rule?"));
    EXPECT_FALSE(app.inputBox("Timer", "Interval (ms):", "500").has_value());
    forms::ColorDialog dialog;
    dialog.color = 0x123456;
    EXPECT_FALSE(app.runColorDialog(dialog));
    // A cancelled dialog leaves the colour it was opened with.
    EXPECT_EQ(dialog.color, 0x123456u);
    // Dialogs are recorded even when no script answers them, so a test can still see that one came
    // up.
    EXPECT_EQ(backend.dialogs().size(), 4u);

    // A refusal from a script is a No / a cancel too.
    backend.answerOk(false);
    EXPECT_FALSE(app.confirm("Delete the rule?"));
    backend.answerOk(false);
    EXPECT_FALSE(app.inputBox("Timer", "Interval (ms):", "500").has_value());
    backend.answerOk();
    EXPECT_TRUE(app.confirm("Delete the rule?"));
}

} // namespace
} // namespace veilon::test

namespace veilon::test {
namespace {

// The tray icon's notifications, in the sequences a shell sends them.
TEST(TrayNotices, Version4AddsTheKeyboardAndKeepsEveryMouseReaction) {
    using forms::TrayAction;
    using N = forms::TrayNotices;
    struct Case {
        const char* name;
        // Tells take which reactions apply: a right click opens the menu on the button's release
        // for an old shell, but on kContextMenu with version 4, which sends both codes. Reacting
        // to both would open the menu twice.
        bool version4;
        std::vector<std::uint16_t> codes;
        std::vector<TrayAction> actions; // what is not None, in order
    };
    const std::vector<Case> cases = {
        {"left click, old shell", false, {0x0201, N::kLeftButtonUp}, {TrayAction::Click}},
        {"left click, version 4: NIN_SELECT is the same click",
         true,
         {0x0201, N::kLeftButtonUp, N::kSelect},
         {TrayAction::Click}},
        {"double click, version 4",
         true,
         {0x0201, N::kLeftButtonUp, N::kSelect, N::kLeftDoubleClick, N::kLeftButtonUp, N::kSelect},
         {TrayAction::Click, TrayAction::DoubleClick, TrayAction::Click}},
        {"double click, old shell",
         false,
         {0x0201, N::kLeftButtonUp, N::kLeftDoubleClick, N::kLeftButtonUp},
         {TrayAction::Click, TrayAction::DoubleClick, TrayAction::Click}},
        {"right click, old shell: the menu on release",
         false,
         {0x0204, N::kRightButtonUp},
         {TrayAction::Menu}},
        {"right click, version 4: the menu once, by WM_CONTEXTMENU",
         true,
         {0x0204, N::kRightButtonUp, N::kContextMenu},
         {TrayAction::Menu}},
        {"Enter or Space on the icon", true, {N::kKeySelect}, {TrayAction::Click}},
        {"Enter on the icon the mouse selected",
         true,
         {N::kMouseMove, N::kSelect},
         {TrayAction::Click}},
        {"the menu key", true, {N::kContextMenu}, {TrayAction::Menu}},
        {"a click, the pointer moving, then Enter",
         true,
         {N::kLeftButtonUp, N::kSelect, N::kMouseMove, N::kSelect},
         {TrayAction::Click, TrayAction::Click}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each case, because take remembers what came before: kSelect directly
        // after kLeftButtonUp belongs to the click already reported and gives None, while after
        // kMouseMove it is a click of its own.
        forms::TrayNotices notices;
        std::vector<TrayAction> actions;
        for (std::uint16_t code : c.codes)
            if (TrayAction a = notices.take(code, c.version4); a != TrayAction::None)
                actions.push_back(a);
        EXPECT_EQ(actions, c.actions);
    }
}

} // namespace
} // namespace veilon::test

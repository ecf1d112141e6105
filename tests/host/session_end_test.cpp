// The session ends while Veilon is inside one of its nested loops: a message
// box, the chooser, the tray menu, a change's wait. The work stops, every
// loop ends, and the forms go only once the outermost loop has unwound.
#include <functional>
#include <string>

#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogAnswer;
using forms::DialogKind;
using forms::DialogRecord;

class SessionEndTest : public ProgramTest {
protected:
    bool destroyed = false;
    std::uint64_t signedOutAt = 0;

    void startWatched() {
        startAndScan();
        advance(2); // hidden
        auto destroy = form1().OnDestroy;
        form1().OnDestroy = [this, destroy](forms::Control& s) {
            destroyed = true;
            destroy(s);
        };
    }
    // The system's word, twice, as when the user signs out again.
    void signOut() {
        signedOutAt = desktop.now();
        backend.signOut();
        backend.signOut();
    }
    DialogAnswer signOutIn(const DialogRecord&, forms::Form*) {
        signOut();
        EXPECT_NE(ui::Form1, nullptr) << "the forms outlive the loop the session ended in";
        return {};
    }
};

class SessionEndInLoop;
struct LoopCase {
    const char* name;
    std::function<void(SessionEndInLoop&)> enter;
};

class SessionEndInLoop : public SessionEndTest, public ::testing::WithParamInterface<LoopCase> {
public:
    // Reached by the cases, which are plain data.
    WindowHandle selectBusyWindow(std::uint32_t workAfterMessages) {
        WindowHandle w = window("Busy");
        advance(0);
        form1().ScanAll();
        select(w);
        desktop.setWorkAfterMessages(w, workAfterMessages);
        return w;
    }
    void answerBySigningOut() {
        backend.answer([this](const DialogRecord& r, forms::Form* f) { return signOutIn(r, f); });
    }
    forms::HeadlessBackend& headless() { return backend; }
    SimDesktop& sim() { return desktop; }
    void signOutNow() { signOut(); }
};

const LoopCase kLoops[] = {
    {"MessageBox",
     [](SessionEndInLoop& s) {
         WindowHandle w = s.selectBusyWindow(0);
         s.sim().setHung(w, true); // "does not respond"
         s.answerBySigningOut();
         ui::Form1->CheckBox(3).userClick();
     }},
    {"Chooser",
     [](SessionEndInLoop& s) {
         s.answerBySigningOut();
         ui::Form1->RxTrayIcon1.userDblClick();
     }},
    {"TrayMenu",
     [](SessionEndInLoop& s) {
         s.answerBySigningOut();
         ui::Form1->RxTrayIcon1.userRightClick({300, 300});
     }},
    {"ChangeWait",
     [](SessionEndInLoop& s) {
         s.selectBusyWindow(5000); // answers the check, then works
         s.sim().sendToProgram(s.sim().now() + 300, [&s] { s.signOutNow(); });
         ui::Form1->CheckBox(3).userClick();
     }},
};

TEST_P(SessionEndInLoop, StopsTheWorkEndsTheLoopAndDestroysTheFormsOnlyAfterwards) {
    startWatched();
    const std::size_t dialogsBefore = backend.dialogs().size();
    GetParam().enter(*this);
    ASSERT_NE(signedOutAt, 0u) << "the session ended inside the loop";
    EXPECT_TRUE(app->sessionEnded());
    EXPECT_TRUE(app->terminated());
    EXPECT_NE(ui::Form1, nullptr);
    EXPECT_FALSE(destroyed);
    // No change is started, no handler runs: a click on the tray icon shows
    // nothing, and the loop has ended.
    EXPECT_EQ(desktop.StartChanges(form1().handle(), [](winapi::WindowManager&) {}), 0u);
    desktop.clearCalls();
    form1().RxTrayIcon1.userClick();
    form1().Timer.fire();
    advance(1000);
    EXPECT_FALSE(form1().visible());
    EXPECT_TRUE(desktop.callTexts({"SetWindowPos", "ShowWindow", "SetWindowLongA"}).empty());
    EXPECT_LE(backend.dialogs().size(), dialogsBefore + 2) << "no further dialogs";
    app.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ui::Form1, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Loops, SessionEndInLoop, ::testing::ValuesIn(kLoops),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             return std::string(info.param.name);
                         });

// The close rule still answers the system's question: refused once while the
// main window is shown (which hides it), granted when hidden.
TEST_F(SessionEndTest, TheQueryIsRefusedOnceWhileTheMainWindowIsShown) {
    startWatched();
    form1().Show();
    EXPECT_FALSE(backend.signOut());
    EXPECT_FALSE(form1().visible());
    EXPECT_FALSE(app->sessionEnded());
    EXPECT_TRUE(backend.signOut());
    EXPECT_TRUE(app->sessionEnded());
}

// What the user does while a change waits for its worker (under Wine the
// notification area's messages are sent, and so is a WM_CLOSE from another
// program, so they arrive inside the wait) takes effect after the click,
// not inside it.
TEST_F(SessionEndTest, UserInputDuringAChangesWaitRunsAfterTheChange) {
    struct Case {
        const char* name;
        bool shownBefore; // the main window
        std::function<void(ui::TForm1&)> input;
        bool shownAfter;
    };
    const Case cases[] = {
        {"a click on the tray icon opens the main window", false,
         [](ui::TForm1& f) { f.RxTrayIcon1.userClick(); }, true},
        {"the shown main window is closed", true, [](ui::TForm1& f) { f.userClose(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        startWatched();
        WindowHandle w = window("Busy");
        form1().ScanAll();
        select(w);
        if (c.shownBefore) form1().Show();
        desktop.setWorkAfterMessages(w, 300); // each part waits 300 ms
        bool shownDuringTheClick = c.shownBefore;
        desktop.sendToProgram(desktop.now() + 100, [&] {
            c.input(form1());
            shownDuringTheClick = form1().visible();
        });
        form1().CheckBox(3).userClick();
        EXPECT_EQ(shownDuringTheClick, c.shownBefore);
        EXPECT_EQ(form1().visible(), c.shownBefore) << "not yet: at the loop's next turn";
        EXPECT_TRUE(desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE) & winapi::WS_EX_TOOLWINDOW);
        advance(0);
        EXPECT_EQ(form1().visible(), c.shownAfter);
        EXPECT_FALSE(app->terminated());
    }
}

} // namespace
} // namespace veilon::test

// veilon.exe started again while a copy runs in the same session: the copy
// that runs brings its main window up as a click on its tray icon does, and
// the later start makes nothing and ends with 0. Another user's start, or a
// start after the first copy has ended, runs the program.
#include <memory>

#include "program_fixture.h"
#include "winapi/constants.h"
#include "winapi/session_instance.h"

namespace veilon::test {
namespace {

class SecondStartTest : public ProgramTest {
protected:
    winapi::SimSession session;
    std::unique_ptr<winapi::SessionInstance> first = session.start("ann");

    // The first copy: it holds the place, runs, and has hidden its main window.
    void startFirst() {
        ASSERT_TRUE(first->claim());
        startAndScan();
        app::answerLaterStarts(*first);
        ASSERT_FALSE(form1().visible());
    }
    // Another start of veilon.exe by `user`; whether it ran the program.
    struct Start {
        int exitCode;
        bool ran;
    };
    Start startAgain(const std::string& user = "ann") {
        auto copy = session.start(user);
        bool ran = false;
        int code = app::startInSession(*copy, [&] {
            ran = true;
            return 7;
        });
        return {code, ran};
    }
    WindowHandle topWindow() { return desktop.children(0).front(); }
};

TEST_F(SecondStartTest, ASecondStartBringsTheRunningCopysWindowUpAndEndsAtOnce) {
    window("Notepad");
    startFirst();
    const std::size_t nodes = form1().Tree->count();

    Start second = startAgain();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_FALSE(second.ran) << "no forms, no rule file: nothing of the program ran";
    EXPECT_EQ(session.wakesDelivered(), 1);
    EXPECT_TRUE(desktop.IsWindowVisible(form1().handle()));
    EXPECT_EQ(topWindow(), form1().handle()) << "brought to the front, as a tray click does";
    EXPECT_EQ(form1().Tree->count(), nodes) << "the tree as it was";

    // Shown already and covered by another program's stay-on-top window:
    // brought to the front again.
    SimWindowSpec onTop;
    onTop.caption = "Calculator";
    onTop.className = "CalcFrame";
    onTop.exStyle = winapi::WS_EX_TOPMOST;
    onTop.rect = {0, 0, 300, 300};
    WindowHandle other = desktop.create(onTop);
    desktop.bringToTop(other);
    ASSERT_NE(topWindow(), form1().handle());
    Start third = startAgain();
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_FALSE(third.ran);
    EXPECT_EQ(topWindow(), form1().handle());
    EXPECT_FALSE(app->terminated()) << "the first copy goes on";
}

TEST_F(SecondStartTest, AnotherUsersStartOrOneAfterTheFirstCopyEndedRunsTheProgram) {
    startFirst();
    Start otherUser = startAgain("bob");
    EXPECT_TRUE(otherUser.ran);
    EXPECT_EQ(otherUser.exitCode, 7) << "the program's own exit code";
    EXPECT_FALSE(form1().visible()) << "the first copy was not asked";

    // The first copy's "Exit": its place goes with it.
    form1().Exit1->userClick(*app);
    ASSERT_TRUE(app->terminated());
    first->listen(nullptr);
    first.reset();
    Start afterIt = startAgain();
    EXPECT_TRUE(afterIt.ran);
    EXPECT_EQ(session.wakesDelivered(), 0);
}

// A start that finds the place taken but nobody listening yet (the first
// copy is still creating its forms) does not run a second copy either.
TEST_F(SecondStartTest, AStartWhileTheFirstCopyIsStillStartingEndsWithoutRunning) {
    ASSERT_TRUE(first->claim());
    Start second = startAgain();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_FALSE(second.ran);
}

} // namespace
} // namespace veilon::test

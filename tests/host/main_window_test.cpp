// The main window's frame: the close rule, the tray icon, the menus.
#include "program_fixture.h"
#include "res/resource_ids.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;
using TrayLook = forms::TrayKeeper::Look;

class MainWindowTest : public ProgramTest {
protected:
    bool shownOnDesktop() { return desktop.IsWindowVisible(form1().handle()); }
};

TEST_F(MainWindowTest, CloseHidesAVisibleWindowAndEndsAHiddenOne) {
    window("Notepad");
    startAndScan();
    form1().RxTrayIcon1.userClick();
    EXPECT_TRUE(shownOnDesktop());
    form1().userClose();
    EXPECT_FALSE(shownOnDesktop());
    EXPECT_FALSE(app->terminated());
    // Rules go on: the loop still ticks.
    std::size_t ticks = backend.firedTimers().size();
    advance(1000);
    EXPECT_GT(backend.firedTimers().size(), ticks);
    // A left click brings it back with the tree as it was.
    std::size_t nodes = form1().Tree->count();
    form1().RxTrayIcon1.userClick();
    EXPECT_TRUE(shownOnDesktop());
    EXPECT_EQ(form1().Tree->count(), nodes);
    // Hidden again, a close request ends the program.
    form1().userClose();
    form1().userClose();
    EXPECT_TRUE(app->terminated());
}

TEST_F(MainWindowTest, TheCloseRuleReadsTheWindowManagersVisibility) {
    startAndScan();
    form1().RxTrayIcon1.userClick();
    // Something else hides the main window behind the program's back.
    desktop.ShowWindow(form1().handle(), winapi::SW_HIDE);
    EXPECT_FALSE(form1().visible());
    // A tray click shows it again.
    form1().RxTrayIcon1.userClick();
    EXPECT_TRUE(shownOnDesktop());
    desktop.ShowWindow(form1().handle(), winapi::SW_HIDE);
    // And a close request on the hidden window ends the program.
    form1().userClose();
    EXPECT_TRUE(app->terminated());
}

TEST_F(MainWindowTest, ExitEndsTheProgramFromEitherMenuInEitherState) {
    for (bool visible : {true, false}) {
        for (bool fromTray : {false, true}) {
            SCOPED_TRACE(std::string(visible ? "visible" : "hidden") +
                         (fromTray ? ", tray" : ", File"));
            app.reset();
            startAndScan();
            if (visible) form1().RxTrayIcon1.userClick();
            if (fromTray)
                form1().Popup.item(form1().Popup.count() - 1)->userClick(*app);
            else
                form1().Exit1->userClick(*app);
            EXPECT_TRUE(form1().ExitAllowed);
            EXPECT_TRUE(app->terminated());
        }
    }
}

TEST_F(MainWindowTest, MenusInOrder) {
    startAndScan();
    std::vector<std::string> bar;
    for (const auto& menu : form1().MainMenu1.items()) {
        std::string line = menu->caption() + ":";
        for (const auto& item : menu->items())
            line += " [" + item->caption() + "]";
        bar.push_back(line);
    }
    EXPECT_EQ(bar,
              (std::vector<std::string>{
                  "File: [Exit]",
                  "Options: [Options ...] [Select colorKey...] [-] [Select timer frequency...] "
                  "[-] [Start with Windows]",
                  "Window: [Find a window...] [Find next] [Find previous] [-] [Put back as it "
                  "was] [Put back every window Veilon changed] [-] [Copy window facts] [Save "
                  "window settings...]",
                  "Help: [About]",
              }));
}

TEST_F(MainWindowTest, MinimumTrackingSizeIsSetAndTheRestLeftAlone) {
    startAndScan();
    forms::MinMaxInfo info{{112, 27}, {1290, 1034}};
    form1().OnGetMinMaxInfo(info);
    EXPECT_EQ(info.minTrackSize, (winapi::Point{400, 497}));
    EXPECT_EQ(info.maxTrackSize, (winapi::Point{1290, 1034}));
}

TEST_F(MainWindowTest, OptionsDialogIsShownModallyAndKeepsWhatWasSetInIt) {
    startAndScan();
    advance(3500); // enforcement armed; ticks go on inside the dialog
    std::size_t ticksBefore = backend.firedTimers().size();
    backend.answer([this](const forms::DialogRecord& d, forms::Form* form) {
        EXPECT_EQ(d.kind, DialogKind::Modal);
        EXPECT_EQ(form, ui::Form2);
        EXPECT_TRUE(ui::Form2->visible());
        ui::Form2->CheckBox1->userClick(); // "Show child windows" off
        advance(1000);
        ui::Form2->BitBtn1->userClick(); // "OK"
        return forms::DialogAnswer{};
    });
    form1().Options2->userClick(*app);
    EXPECT_FALSE(ui::Form2->visible());
    EXPECT_FALSE(ui::Form2->ShowChildWindows());
    EXPECT_GE(backend.firedTimers().size(), ticksBefore + 2);
    // "OK" faded the dialog out: 500 ms, blend and hide.
    EXPECT_EQ(desktop.callTexts({"AnimateWindow"}),
              std::vector<std::string>{"AnimateWindow(" + std::to_string(ui::Form2->handle()) +
                                       ",500,589824)"});
}

TEST_F(MainWindowTest, SelectColorKeySetsTheColourOnlyWhenConfirmedAndReopensOnItsOwnLastColour) {
    startAndScan();
    backend.answer([](const forms::DialogRecord&, forms::Form*) {
        forms::DialogAnswer a;
        a.color = 0x0000FF;
        return a;
    });
    form1().SelectcolorKey1->userClick(*app);
    EXPECT_EQ(ui::Form2->ColorKey(), 0x0000FFu);
    // A colour picked elsewhere does not move the dialog's own starting colour.
    ui::Form2->ColorBox->setColor(0x00FF00);
    winapi::Color openedOn = 1;
    backend.answer([&](const forms::DialogRecord&, forms::Form*) {
        openedOn = form1().ColorDialog1.color;
        forms::DialogAnswer a;
        a.ok = false;
        return a;
    });
    form1().SelectcolorKey1->userClick(*app);
    EXPECT_EQ(openedOn, 0x0000FFu);
    EXPECT_EQ(ui::Form2->ColorKey(), 0x00FF00u);
}

// --- the tray icon in the notification area

const TrayLook kTrayIcon{IDI_VEILON, "...Veilon..."};

TEST_F(MainWindowTest, TrayIconIsAddedOnceWhenTheShellTakesItAtOnce) {
    start();
    advance(10000);
    ASSERT_TRUE(backend.trayInArea());
    EXPECT_EQ(*backend.trayInArea(), kTrayIcon);
    EXPECT_EQ(backend.shellCalls(), (std::vector<std::string>{"add"}));
}

TEST_F(MainWindowTest, TrayIconRefusedAtStartIsAddedByTheRetryWithNoErrorShown) {
    backend.setShellReady(false); // started at log-on, before the notification area
    start();
    advance(20);
    EXPECT_FALSE(backend.trayInArea());
    advance(4000); // still not ready at the first retries
    EXPECT_FALSE(backend.trayInArea());
    backend.setShellReady(true);
    EXPECT_FALSE(backend.trayInArea());
    advance(forms::TrayKeeper::kRetryInterval);
    ASSERT_TRUE(backend.trayInArea());
    EXPECT_EQ(*backend.trayInArea(), kTrayIcon);
    EXPECT_TRUE(backend.dialogs().empty());
    // Reachable: a click on the icon shows the main window.
    form1().RxTrayIcon1.userClick();
    EXPECT_TRUE(shownOnDesktop());
    // Once it is there, the retries stop.
    std::size_t calls = backend.shellCalls().size();
    advance(10000);
    EXPECT_EQ(backend.shellCalls().size(), calls);
}

TEST_F(MainWindowTest, TaskbarCreatedAfterAFailedAddBringsTheIconAtOnce) {
    backend.refuseShellCalls(2); // the add timed out, and so did the look for it
    start();
    advance(500);
    EXPECT_FALSE(backend.trayInArea());
    backend.broadcastTaskbarCreated();
    ASSERT_TRUE(backend.trayInArea());
    EXPECT_EQ(*backend.trayInArea(), kTrayIcon);
    EXPECT_TRUE(backend.dialogs().empty());
    std::size_t calls = backend.shellCalls().size();
    advance(6000);
    EXPECT_EQ(backend.shellCalls().size(), calls) << "no retry left running";
}

TEST_F(MainWindowTest, TrayIconTheSystemRemovedComesBackWithItsTipAndPictureAlsoWhileAnimating) {
    startAndScan();
    ASSERT_TRUE(backend.trayInArea());

    // The shell crashed and started again.
    backend.removeTrayIconBySystem();
    backend.broadcastTaskbarCreated();
    ASSERT_TRUE(backend.trayInArea());
    EXPECT_EQ(*backend.trayInArea(), kTrayIcon);

    // The same while a window is being pointed at: the frame of the moment comes
    // back, and the animation goes on from it.
    forms::TrayIcon& tray = form1().RxTrayIcon1;
    tray.setAnimated(true);
    EXPECT_EQ(backend.trayInArea()->picture, IDI_ANIM1);
    backend.stepTrayAnimation();
    backend.removeTrayIconBySystem();
    backend.broadcastTaskbarCreated();
    ASSERT_TRUE(backend.trayInArea());
    EXPECT_EQ(*backend.trayInArea(), (TrayLook{IDI_ANIM2, "...Veilon..."}));
    backend.stepTrayAnimation();
    EXPECT_EQ(backend.trayInArea()->picture, IDI_ANIM3);

    // Removed with no word from the shell: the next frame finds it gone and the
    // retry puts it back with the frame of its moment.
    backend.removeTrayIconBySystem();
    backend.stepTrayAnimation();
    backend.stepTrayAnimation();
    EXPECT_FALSE(backend.trayInArea());
    advance(2000);
    ASSERT_TRUE(backend.trayInArea());
    EXPECT_EQ(*backend.trayInArea(), (TrayLook{IDI_ANIM2, "...Veilon..."}));

    tray.setAnimated(false);
    EXPECT_EQ(*backend.trayInArea(), kTrayIcon);
    EXPECT_TRUE(backend.dialogs().empty());
}

} // namespace
} // namespace veilon::test

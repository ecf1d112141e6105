// The main window's frame: the close rule, the tray icon, the menus.
#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;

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
                  "Options: [Options ...] [Select colorKey...] [-] [Select timer frequency...]",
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

} // namespace
} // namespace veilon::test

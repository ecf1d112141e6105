// Start-up: the order of the forms, the main window's creation, the timeline of
// the two start-up timers.
#include <fstream>

#include "program_fixture.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogKind;

TEST_F(ProgramTest, FormsAreCreatedInOrderAndEachIsStoredBeforeItsCreationHandler) {
    create();
    std::vector<forms::Form*> forms = app->forms();
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[0], ui::Form1);
    EXPECT_EQ(forms[1], ui::Form2);
    EXPECT_EQ(forms[2], ui::Form3);
    EXPECT_EQ(forms[3], ui::Form4);
    EXPECT_EQ(app->mainForm(), ui::Form1);
    EXPECT_EQ(app->title(), "Veilon");
    // FormCreate of Form1 found its own global set: it reached the application window
    // and resolved the layered function.
    EXPECT_EQ(ui::Form1->SetLayeredProc, SimDesktop::kSetLayeredProc);
    EXPECT_EQ(ui::Form1->User32Module, SimDesktop::kUser32);
}

TEST_F(ProgramTest, CreationRemovesTheTaskbarButtonAndHidesTheMainWindow) {
    // The application window starts with some extended bits that must survive.
    create();
    WindowHandle appWindow = app->handle();
    EXPECT_EQ(desktop.callTexts({"GetWindowLongA", "SetWindowLongA"}),
              (std::vector<std::string>{
                  "GetWindowLongA(" + std::to_string(appWindow) + ",-20)",
                  "SetWindowLongA(" + std::to_string(appWindow) + ",-20,128)",
              }));
    EXPECT_TRUE(desktop.GetWindowLongA(appWindow, winapi::GWL_EXSTYLE) & winapi::WS_EX_TOOLWINDOW);
    EXPECT_TRUE(backend.tray().present);
    EXPECT_EQ(backend.tray().hint, "...Veilon...");
    EXPECT_FALSE(ui::Form1->AutoApplyArmed);
    EXPECT_FALSE(ui::Form1->ExitAllowed);
    for (const editor::PropertyBox& box : editor::kPropertyBoxes) {
        EXPECT_FALSE(ui::Form1->CheckBox(box.code).checked()) << box.control;
        EXPECT_EQ(ui::Form1->CheckBox(box.code).enabled(), box.tab != editor::BoxTab::ReadOnly)
            << box.control;
    }
}

TEST_F(ProgramTest, StartUpTimeline) {
    window("Notepad");
    start();
    ui::TForm1& f = form1();
    // The loop's start shows the main window; nothing has ticked yet.
    EXPECT_TRUE(f.visible());
    EXPECT_EQ(f.Tree->count(), 0u);

    struct Moment {
        std::uint64_t at;
        bool visible, scanned, armed;
    };
    const Moment timeline[] = {
        {1, false, false, false},   // StartTimer: hidden, now counting 3000 ms
        {9, false, false, false},   //
        {10, false, true, false},   // DownTimer: the first full scan
        {3000, false, true, false}, //
        {3001, false, true, true},  // StartTimer again: enforcement armed
        {20000, false, true, true}, // and nothing starts again
    };
    for (const Moment& m : timeline) {
        advance(m.at - backend.now());
        SCOPED_TRACE("t=" + std::to_string(m.at));
        EXPECT_EQ(f.visible(), m.visible);
        EXPECT_EQ(f.Tree->count() > 0, m.scanned);
        EXPECT_EQ(f.AutoApplyArmed, m.armed);
    }
    EXPECT_FALSE(f.StartTimer.enabled());
    EXPECT_FALSE(f.DownTimer.enabled());
    // StartTimer ticked twice, DownTimer once, Timer every 500 ms throughout.
    std::vector<std::string> fired = backend.firedTimers();
    auto count = [&](const std::string& prefix) {
        return std::count_if(fired.begin(), fired.end(),
                             [&](const std::string& s) { return s.rfind(prefix + "@", 0) == 0; });
    };
    EXPECT_EQ(count("StartTimer"), 2);
    EXPECT_EQ(count("DownTimer"), 1);
    EXPECT_EQ(count("Timer"), 40);
    EXPECT_NE(std::find(fired.begin(), fired.end(), "StartTimer@3001"), fired.end());
}

TEST_F(ProgramTest, TheFirstScanSelectsTheFirstNodeAndLoadsItsBoxes) {
    WindowHandle top = window("Top window");
    desktop.SetWindowPos(top, winapi::HWND_TOPMOST, 0, 0, 0, 0,
                         winapi::SWP_NOMOVE | winapi::SWP_NOSIZE);
    startAndScan();
    ASSERT_NE(form1().Tree->selected(), nullptr);
    EXPECT_EQ(form1().Tree->absoluteIndex(form1().Tree->selected()), 0u);
    EXPECT_EQ(form1().SelectedWindow(), top);
    EXPECT_TRUE(form1().CheckBox(2).checked()); // "Stay on the top"
    EXPECT_EQ(form1().Edit3->text(), "400");
}

struct LayeredCase {
    const char* name;
    bool functionMissing;
    bool lookupThrows;
    bool boxesEnabled;
};

class LayeredFunction : public ProgramTest, public ::testing::WithParamInterface<LayeredCase> {};

TEST_P(LayeredFunction, DecidesWhetherTheThreeTransparencyBoxesCanBeUsed) {
    const LayeredCase& c = GetParam();
    desktop.setLayeredFunctionMissing(c.functionMissing);
    if (c.lookupThrows) desktop.failCall("GetProcAddress", 1);
    window("Notepad");
    startAndScan();
    for (int code : {1, 4, 6})
        EXPECT_EQ(form1().CheckBox(code).enabled(), c.boxesEnabled) << "box " << code;
    for (int code : {2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 23, 32})
        EXPECT_TRUE(form1().CheckBox(code).enabled()) << "box " << code;
    // Nothing is reported and the program goes on: scanned, readout done.
    EXPECT_TRUE(backend.dialogs().empty());
    EXPECT_GT(form1().Tree->count(), 0u);
    EXPECT_FALSE(form1().ExitAllowed);
    // The boxes stay as they are for the whole run, whatever is selected.
    advance(5000);
    EXPECT_EQ(form1().CheckBox(1).enabled(), c.boxesEnabled);
}

INSTANTIATE_TEST_SUITE_P(, LayeredFunction,
                         ::testing::Values(LayeredCase{"Present", false, false, true},
                                           LayeredCase{"Missing", true, false, false},
                                           LayeredCase{"LookupRaises", false, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ProgramTest, MissingUser32IsReportedOnlyForDllNotFoundAndTheNextCloseEndsTheProgram) {
    window("Notepad");
    for (std::uint32_t error : {1157u, 5u}) {
        SCOPED_TRACE(error);
        app.reset();
        backend.clearDialogs();
        desktop.setUser32Missing(error);
        start();
        std::vector<forms::DialogRecord> messages = shown(DialogKind::Message);
        if (error == 1157) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "User32.dll not found!");
            EXPECT_EQ(messages[0].title, "Veilon");
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // Start-up went on: the boxes are disabled, the forms exist, the loop runs.
        EXPECT_TRUE(form1().ExitAllowed);
        EXPECT_FALSE(form1().CheckBox(1).enabled());
        EXPECT_NE(ui::Form4, nullptr);
        EXPECT_FALSE(app->terminated());
        advance(20);
        EXPECT_GT(form1().Tree->count(), 0u);
        // A close request on the visible main window now ends the program.
        form1().Show();
        form1().userClose();
        EXPECT_TRUE(app->terminated());
    }
}

TEST_F(ProgramTest, RuleFileErrorAtStartUpIsShownAndStartUpGoesOn) {
    {
        std::ofstream file(store.path() + "savewnds.dat", std::ios::binary);
        file << std::string(432 * 2 + 100, '\0');
    }
    window("Notepad");
    startAndScan();
    std::vector<forms::DialogRecord> errors = shown(DialogKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Read beyond end of file.");
    EXPECT_EQ(errors[0].title, "Veilon");
    EXPECT_EQ(ui::Form4->Rules.SavedCount, 2);
    EXPECT_GT(form1().Tree->count(), 0u);
    EXPECT_EQ(std::filesystem::file_size(store.path() + "savewnds.dat"), 432u * 2 + 100);
}

TEST_F(ProgramTest, ExitEndsTheLoopAndReleasesTheWindowList) {
    window("Notepad");
    startAndScan();
    EXPECT_FALSE(form1().WindowHandles.empty());
    form1().Exit1->userClick(*app);
    EXPECT_TRUE(app->terminated());
    // Ticks stop with the loop.
    std::size_t ticks = backend.firedTimers().size();
    advance(2000);
    EXPECT_EQ(backend.firedTimers().size(), ticks);
    // Ending the application destroys the forms, the main window releasing its list.
    app.reset();
    EXPECT_EQ(ui::Form1, nullptr);
    EXPECT_EQ(ui::Form4, nullptr);
}

} // namespace
} // namespace veilon::test

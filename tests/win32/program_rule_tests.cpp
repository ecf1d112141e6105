// Rules by program and by part of the title under Wine: two programs (one
// helper copied under two names) show windows of one class, as every
// Chromium-based program does; rules are saved through the dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/savewnd.h"
#include "win32/program_under_wine.h"
#include "win32/wine_helpers.h"
// Includes <windows.h>: after the program's headers.
#include "win32/piped_program.h"

#include <windows.h>

namespace veilon::test {
namespace {

constexpr const char* kSharedClass = "VeilonSharedClass";

// The helper beside the test binary, copied under `name`: another program.
std::string copyOfHelper(const std::string& name) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    dir = dir.substr(0, dir.find_last_of('\\') + 1);
    CopyFileA((dir + "titled_windows.exe").c_str(), (dir + name).c_str(), FALSE);
    return name;
}

class ProgramRulesUnderWine : public ProgramUnderWine {
protected:
    void pumpAlittle() { backend->pump(5); }
    HWND makeIn(PipedProgram& program, const std::string& title) {
        const std::string made = program.ask("make " + title, [this] { pumpAlittle(); });
        EXPECT_EQ(made.rfind("made ", 0), 0u) << made;
        return reinterpret_cast<HWND>(
            static_cast<UINT_PTR>(std::strtoul(made.c_str() + 5, nullptr, 16)));
    }
    // Saves the selected window through the dialog, as `fill` sets it up; the
    // rule disables its windows.
    void saveThroughTheDialog(HWND window, const std::function<void(ui::TForm4&)>& fill) {
        f().ScanAll(); // the tree lists the windows made since
        forms::TreeNode* node = nullptr;
        for (std::size_t i = 0; i < f().WindowHandles.size(); ++i)
            if (HWND(static_cast<UINT_PTR>(f().WindowHandles[i])) == window)
                node = f().Tree->nodeAt(i);
        ASSERT_NE(node, nullptr);
        f().Tree->userClickNode(node);
        f().RefreshingBoxes = true;
        f().CheckBox(11).setChecked(true);
        f().RefreshingBoxes = false;
        forms::Timer saver(*app, "Saver", 300);
        int before = ui::Form4->Rules.SavedCount;
        saver.OnTimer = [&](forms::Timer& t) {
            t.setEnabled(false);
            fill(*ui::Form4);
            ui::Form4->BitBtn1->userClick();
        };
        f().BitBtn1->userClick();
        ASSERT_EQ(ui::Form4->Rules.SavedCount, before + 1);
    }
};

TEST_F(ProgramRulesUnderWine, ARuleByProgramAndAContainsRuleTakeTheirWindowsOnly) {
    PipedProgram player(copyOfHelper("tune_player.exe"), std::string(kSharedClass) + " 40");
    PipedProgram notes(copyOfHelper("note_taker.exe"), std::string(kSharedClass) + " 520");
    ASSERT_EQ(player.readLine([] { Sleep(5); }), "ready");
    ASSERT_EQ(notes.readLine([] { Sleep(5); }), "ready");
    startProgram();
    HWND song = makeIn(player, "Song one - Tune Player");
    HWND note = makeIn(notes, "Shopping list");
    backend->pump(400);

    // By program: the caption left out, "By Module :" checked.
    std::string shownProgram;
    saveThroughTheDialog(song, [&](ui::TForm4& d) {
        shownProgram = d.Edit4->text();
        d.CheckBox1->setChecked(false);
        d.CheckBox2->setChecked(false);
        d.CheckBox4->setChecked(true);
    });
    EXPECT_NE(shownProgram.find("tune_player.exe"), std::string::npos) << shownProgram;
    // By a part of the title, of the other program.
    saveThroughTheDialog(note, [&](ui::TForm4& d) {
        d.CheckBox1->setChecked(true);
        d.Edit1->userSetText("draft");
        d.ComboBox1->userSelect(1); // contains
        d.CheckBox4->setChecked(true);
    });
    EXPECT_EQ(ui::Form4->Rules.SavedWindows[1].Match, rules::CaptionMatch::Contains);

    backend->pump(4200); // armed after 3 s, then the next tick
    ASSERT_TRUE(f().AutoApplyArmed);
    EXPECT_FALSE(IsWindowEnabled(song));
    EXPECT_TRUE(IsWindowEnabled(note)) << "not a draft yet";

    // A new window of the player, titled otherwise, and one of the other
    // program: of the same class, both.
    HWND later = makeIn(player, "Radio - Tune Player");
    HWND otherNote = makeIn(notes, "Tune Player notes");
    backend->pump(1500);
    EXPECT_FALSE(IsWindowEnabled(later));
    EXPECT_TRUE(IsWindowEnabled(otherNote)) << "another program";

    // Renamed to contain the text, in another case.
    char handle[32];
    std::snprintf(handle, sizeof handle, "%lX",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(note)));
    ASSERT_EQ(notes.ask(std::string("rename ") + handle + " Shopping list (DRAFT)",
                        [this] { pumpAlittle(); }),
              "renamed");
    backend->pump(1500);
    EXPECT_FALSE(IsWindowEnabled(note));
    EXPECT_TRUE(IsWindowEnabled(otherNote));
}

} // namespace
} // namespace veilon::test

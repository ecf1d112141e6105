// The rule dialog and the enforcement timer in the whole program on the
// simulated desktop: capture, storing with its search for the same window,
// the list, deletion, the timer interval box, arming and the own forms.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "inventory/window_facts.h"
#include "rules/saved_window.h"
#include "winapi/constants.h"

namespace veilon::test {
namespace {

using forms::DialogAnswer;
using forms::DialogKind;
using forms::DialogRecord;
using rules::TSavedWindow;

class RuleDialogTest : public ProgramTest {
protected:
    ui::TForm4& f4() { return *ui::Form4; }
    std::string file() const { return store.path() + "savewnds.dat"; }

    // Answers the next confirmation boxes in order.
    void answerConfirms(std::vector<bool> answers) {
        for (bool yes : answers)
            backend.answer([yes](const DialogRecord& d, forms::Form*) {
                EXPECT_EQ(d.kind, DialogKind::Confirm);
                EXPECT_EQ(d.title, "Confirm");
                EXPECT_EQ(d.text, "Window was already saved. Owerwrite?");
                DialogAnswer answer;
                answer.ok = yes;
                return answer;
            });
    }
    TSavedWindow stored(std::string caption, std::string cls, rules::TRect bounds,
                        std::string module) {
        TSavedWindow r;
        r.Caption = std::move(caption);
        r.ClassName = std::move(cls);
        r.Bounds = bounds;
        r.Module = std::move(module);
        return r;
    }
    // The dialog as a capture leaves it, without showing it.
    void fillDialog(std::string caption, std::string cls, rules::TRect rect, std::string module) {
        f4().Edit1->userSetText(std::move(caption));
        f4().Edit3->userSetText(std::move(cls));
        f4().Edit4->userSetText(std::move(module));
        f4().WndRect = rect;
    }
};

TEST_F(RuleDialogTest, SaveWindowSettingsCapturesTheSelectedWindowAndShowsTheDialog) {
    SimWindowSpec d;
    d.caption = "Untitled - Notepad";
    d.className = "Notepad";
    d.module = "C:\\Windows\\notepad.exe";
    d.rect = {-5, 20, 395, 320};
    d.style = winapi::WS_CAPTION | winapi::WS_SYSMENU;
    d.exStyle = winapi::WS_EX_TOPMOST | winapi::WS_EX_LAYERED;
    desktop.create(d);
    startAndScan();
    selectNode("Untitled - Notepad");
    form1().TrackBar1->setPosition(77);
    ui::Form2->RadioGroup2->setItemIndex(0);
    ui::Form2->ColorBox->setColor(0x00FF00);
    bool shown = false;
    backend.answer([&](const DialogRecord& r, forms::Form* form) {
        shown = true;
        EXPECT_EQ(form, ui::Form4);
        EXPECT_EQ(r.title, "Save window settings...");
        EXPECT_EQ(f4().Edit1->text(), "Untitled - Notepad");
        EXPECT_EQ(f4().Edit2->text(), " Window info: Left: -5 Top: 20 Right: 395 Bottom: 320");
        EXPECT_EQ(f4().Edit3->text(), "Notepad");
        EXPECT_EQ(f4().Edit4->text(), "C:\\Windows\\notepad.exe");
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(f4().WndRect, (rules::TRect{-5, 20, 395, 320}));
    EXPECT_EQ(f4().WndStyle, winapi::WS_CAPTION | winapi::WS_SYSMENU | winapi::WS_VISIBLE);
    EXPECT_EQ(f4().WndExStyle, winapi::WS_EX_TOPMOST | winapi::WS_EX_LAYERED);
    EXPECT_EQ(f4().WndAlpha, 77);
    EXPECT_EQ(f4().WndColorKey, 0x00FF00u);
    EXPECT_EQ(f4().WndLayeredFlags, 1);
    // The property boxes as they show the window: topmost and layered set.
    EXPECT_TRUE(f4().WndStayOnTop);
    EXPECT_TRUE(f4().WndLayered);
    EXPECT_FALSE(f4().WndInvisible);
    EXPECT_FALSE(f4().WndDisabled);
    // The dialog's boxes start as the layout says.
    EXPECT_TRUE(f4().CheckBox1->checked());
    EXPECT_TRUE(f4().CheckBox4->enabled());
    EXPECT_FALSE(f4().CheckBox4->checked());
    EXPECT_EQ(f4().ComboBox1->items(), (std::vector<std::string>{"is", "contains", "begins with",
                                                                 "ends with", "matches pattern"}));
    EXPECT_EQ(f4().ComboBox1->itemIndex(), 0);
}

// A title outside the code page: the caption field shows it in its own
// script, and the rule keeps it so beside the ANSI bytes, which read as '?'.
TEST_F(RuleDialogTest, TheCaptionAndModuleFieldsShowTheTextsInTheirOwnScript) {
    SimWindowSpec d;
    d.wideCaption = "Привет Ωμέγα 日本";
    d.className = "Wide";
    d.module = "C:\\Программы\\wide.exe";
    desktop.create(d);
    d.wideCaption.clear();
    d.caption = "Caf\xE9"; // in the code page: the same text either way
    d.module = "C:\\Program Files\\Wide\\wide.exe";
    desktop.create(d);
    startAndScan();
    std::vector<std::pair<std::string, std::string>> seen; // caption field, module field
    backend.answer([&](const DialogRecord&, forms::Form*) {
        seen.emplace_back(f4().Edit1->text(), f4().Edit4->text());
        return DialogAnswer{};
    });
    selectNode("Привет Ωμέγα 日本");
    form1().BitBtn1->userClick();
    backend.answer([&](const DialogRecord&, forms::Form*) {
        seen.emplace_back(f4().Edit1->text(), f4().Edit4->text());
        return DialogAnswer{};
    });
    selectNode("Caf\u00e9");
    form1().BitBtn1->userClick();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"Привет Ωμέγα 日本",
                                                            "C:\\Программы\\wide.exe"}));
    EXPECT_EQ(seen[1], (std::pair<std::string, std::string>{"Caf\u00e9",
                                                            "C:\\Program Files\\Wide\\wide.exe"}));
    EXPECT_TRUE(f4().Edit1->wideText && f4().Edit4->wideText && f4().ListBox1->wideText);

    // The rule stores the ANSI bytes, as every stored rule has, and the texts as seen.
    selectNode("Привет Ωμέγα 日本");
    backend.answer([&](const DialogRecord&, forms::Form*) {
        f4().BitBtn1->userClick();
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    const TSavedWindow& rule = f4().Rules.SavedWindows[0];
    EXPECT_EQ(rule.Caption, "?????? O\xB5??a ??");
    EXPECT_EQ(rule.CaptionWide, rules::WideText::of("Привет Ωμέγα 日本"));
    EXPECT_EQ(rule.Module, "C:\\?????????\\wide.exe");
    EXPECT_EQ(rule.ModuleWide, rules::WideText::of("C:\\Программы\\wide.exe"));

    // So they stay in the file, and the list shows the caption in its script.
    f4().load();
    EXPECT_EQ(f4().Rules.SavedWindows[0], rule);
    f4().RefreshList();
    EXPECT_EQ(f4().ListBox1->items(), std::vector<std::string>{"Привет Ωμέγα 日本"});
}

// What the user types into the caption field is kept as typed: the rule
// matches that title, and its ANSI bytes are the typed text as code page 1252
// reads it.
TEST_F(RuleDialogTest, ACaptionTypedInAnotherScriptIsKeptAsTyped) {
    SimWindowSpec d;
    d.className = "Wide";
    d.wideCaption = "Документ — Блокнот";
    WindowHandle source = desktop.create(d);
    startAndScan();
    selectNode("Документ — Блокнот");
    backend.answer([&](const DialogRecord&, forms::Form*) {
        f4().Edit1->userSetText("Заметки — Блокнот");
        f4().BitBtn1->userClick();
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    EXPECT_EQ(f4().Rules.SavedWindows[0].Caption, "??????? \x97 ???????");
    EXPECT_EQ(f4().Rules.SavedWindows[0].CaptionWide, rules::WideText::of("Заметки — Блокнот"));

    // The window renamed to what was typed is the one treated.
    d.wideCaption = "Заметки — Блокнот";
    WindowHandle typed = desktop.create(d);
    d.wideCaption = "Заметкы — Блокнот"; // the same '?' in ANSI
    WindowHandle alike = desktop.create(d);
    for (WindowHandle w : {source, typed, alike})
        desktop.setStyle(w, winapi::WS_VISIBLE | winapi::WS_DISABLED);
    EXPECT_FALSE(f4().Rules.SavedWindows[0].Disabled); // the rule enables its window
    advance(3600);
    ASSERT_TRUE(form1().AutoApplyArmed);
    EXPECT_TRUE(desktop.IsWindowEnabled(typed));
    EXPECT_FALSE(desktop.IsWindowEnabled(alike));
    EXPECT_FALSE(desktop.IsWindowEnabled(source));
}

// The fault of ANSI rules: two titles that code page 1252 reads alike
// ("???????? — ???????") are one window to a rule that knows only the ANSI
// text. A rule captured now knows the title and treats its window alone; the
// same rule as an older file holds it (ANSI alone) still treats both, as it
// always did.
TEST_F(RuleDialogTest, ARuleCapturedFromATitleOutsideTheCodePageTreatsThatTitleOnly) {
    SimWindowSpec d;
    d.className = "Notepad";
    d.wideCaption = "Документ — Блокнот";
    WindowHandle target = desktop.create(d);
    d.wideCaption = "Заметкии — Блокнот";
    WindowHandle other = desktop.create(d);
    ASSERT_EQ(inventory::GetWText(desktop, target), inventory::GetWText(desktop, other));
    startAndScan();
    selectNode("Документ — Блокнот");
    ASSERT_EQ(form1().SelectedWindow(), target);
    form1().RefreshingBoxes = true;
    form1().CheckBox(11).setChecked(true); // the rule disables its window
    form1().RefreshingBoxes = false;
    backend.answer([&](const DialogRecord&, forms::Form*) {
        f4().CheckBox1->setChecked(true);  // by caption
        f4().CheckBox2->setChecked(false); // not by position
        f4().BitBtn1->userClick();
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    EXPECT_EQ(f4().Rules.SavedWindows[0].Caption, "???????? \x97 ???????");
    advance(3600);
    ASSERT_TRUE(form1().AutoApplyArmed);
    EXPECT_FALSE(desktop.IsWindowEnabled(target));
    EXPECT_TRUE(desktop.IsWindowEnabled(other)) << "the same '?' but another title";
}

TEST_F(RuleDialogTest, AnOldFilesRuleMatchesByItsAnsiTextAsBefore) {
    SimWindowSpec d;
    d.className = "Notepad";
    d.wideCaption = "Документ — Блокнот";
    WindowHandle first = desktop.create(d);
    d.wideCaption = "Заметкии — Блокнот";
    WindowHandle second = desktop.create(d);
    d.wideCaption = "Notes — Блокнот";
    WindowHandle third = desktop.create(d);
    // A record as the format has always been written: ANSI texts, zeros behind them.
    TSavedWindow rule;
    rule.Caption = "???????? \x97 ???????";
    rule.ClassName = "Notepad";
    rule.ByCaption = true;
    rule.Disabled = true;
    const rules::SavedWindowRecord record = rules::encode_saved_window(rule);
    for (std::size_t i = 9 + rule.Caption.size(); i < 392; ++i)
        if (i < 136 || i > 136 + rule.ClassName.size()) {
            ASSERT_EQ(record[i], 0) << i;
        }
    {
        std::ofstream out(file(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(record.data()),
                  static_cast<std::streamsize>(record.size()));
    }
    start();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    EXPECT_FALSE(f4().Rules.SavedWindows[0].CaptionWide.known());
    advance(3600);
    EXPECT_FALSE(desktop.IsWindowEnabled(first));
    EXPECT_FALSE(desktop.IsWindowEnabled(second));
    EXPECT_TRUE(desktop.IsWindowEnabled(third));
}

// A rule captured from a node keeps the ANSI bytes of the title (code-page
// bytes above 0x7F, '?' for what the code page lacks) and enforcement matches
// them: the window is treated, and a window whose title differs only in one
// of those bytes is not.
TEST_F(RuleDialogTest, ARuleCapturedFromAWideTitleStoresAndMatchesItsAnsiBytes) {
    SimWindowSpec d;
    d.className = "Wide";
    d.wideCaption = "Caf\u00e9 \u2013 \u65e5\u672c"; // é and – in code page 1252, 日本 not
    WindowHandle target = desktop.create(d);
    d.wideCaption = "Caf\u00e9 \u2014 \u65e5\u672c"; // — instead of –
    WindowHandle other = desktop.create(d);
    desktop.setStyle(target, winapi::WS_VISIBLE | winapi::WS_DISABLED);
    startAndScan();
    selectNode("Caf\u00e9 \u2013 \u65e5\u672c");
    ASSERT_EQ(form1().SelectedWindow(), target);
    backend.answer([&](const DialogRecord&, forms::Form*) {
        f4().CheckBox1->setChecked(true);  // by caption
        f4().CheckBox2->setChecked(false); // not by position
        f4().BitBtn1->userClick();
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    EXPECT_EQ(f4().Rules.SavedWindows[0].Caption, "Caf\xE9 \x96 ??");
    EXPECT_TRUE(f4().Rules.SavedWindows[0].Disabled);

    // The program enables its window again; the armed rule disables it once more.
    desktop.setStyle(target, winapi::WS_VISIBLE);
    advance(3600);
    ASSERT_TRUE(form1().AutoApplyArmed);
    EXPECT_FALSE(desktop.IsWindowEnabled(target));
    EXPECT_TRUE(desktop.IsWindowEnabled(other));
}

TEST_F(RuleDialogTest, SaveStoresEveryFieldAndSavingTheSameWindowAsksBeforeOverwriting) {
    start();
    fillDialog("Calc", "SciCalc", {1, 2, 3, 4}, "calc.exe");
    f4().CheckBox5->setChecked(true);
    f4().WndExStyle = 8;
    f4().WndStyle = 0x10CF0000;
    f4().WndAlpha = 128;
    f4().WndColorKey = 0xABCDEF;
    f4().WndLayeredFlags = 2;
    f4().WndInvisible = f4().WndStayOnTop = f4().WndLayered = f4().WndDisabled = true;
    f4().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    TSavedWindow want = stored("Calc", "SciCalc", {1, 2, 3, 4}, "calc.exe");
    want.ExStyle = 8;
    want.Style = 0x10CF0000;
    want.Alpha = 128;
    want.KeyColor = 0xABCDEF;
    want.LayeredFlags = 2;
    want.Invisible = want.StayOnTop = want.Layered = want.Disabled = true;
    want.ByCaption = true;
    want.SaveVisibility = true;
    // The caption and module as typed, beside their ANSI forms.
    want.CaptionWide = rules::WideText::of("Calc");
    want.ModuleWide = rules::WideText::of("calc.exe");
    EXPECT_EQ(f4().Rules.SavedWindows[0], want);
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(std::filesystem::file_size(file()), 432u);
    EXPECT_TRUE(shown(DialogKind::Confirm).empty()); // an empty table asks nothing

    // Again, unchanged: asked; No stores nothing, Yes overwrites in place.
    f4().WndAlpha = 5;
    answerConfirms({false});
    f4().BitBtn1->userClick();
    EXPECT_EQ(f4().Rules.SavedWindows[0].Alpha, 128);
    answerConfirms({true});
    f4().BitBtn1->userClick();
    EXPECT_EQ(f4().Rules.SavedCount, 1);
    EXPECT_EQ(f4().Rules.SavedWindows[0].Alpha, 5);
    EXPECT_EQ(shown(DialogKind::Confirm).size(), 2u);
}

TEST_F(RuleDialogTest, TheSearchRulesARuleOutOnlyWhereValuesDifferAndBoxEqualsFlag) {
    start();
    struct Case {
        const char* name;
        std::string caption, cls, module;
        rules::TRect rect;
        bool boxCaption, boxClass, boxPosition;
        bool flagCaption, flagClass, flagPosition;
        bool same;
    };
    const rules::TRect at{10, 20, 30, 40};
    for (const Case& c : {
             Case{"all equal", "A", "C", "m", at, true, false, false, true, false, false, true},
             Case{"caption differs, both checked", "B", "C", "m", at, true, false, false, true,
                  false, false, false},
             Case{"caption differs, box clear, flag set", "B", "C", "m", at, false, false, false,
                  true, false, false, true},
             Case{"caption differs in case", "a", "C", "m", at, true, false, false, true, false,
                  false, false},
             Case{"class differs, both clear", "A", "D", "m", at, false, false, false, false, false,
                  false, false},
             Case{"class differs, box set, flag clear", "A", "D", "m", at, false, true, false,
                  false, false, false, true},
             Case{"rectangle moved, both clear",
                  "A",
                  "C",
                  "m",
                  {10, 20, 30, 41},
                  false,
                  false,
                  false,
                  false,
                  false,
                  false,
                  false},
             Case{"rectangle moved, box set, flag clear",
                  "A",
                  "C",
                  "m",
                  {11, 20, 30, 40},
                  false,
                  false,
                  true,
                  false,
                  false,
                  false,
                  true},
             Case{"module differs, both clear", "A", "C", "n", at, false, false, false, false,
                  false, false, false},
         }) {
        SCOPED_TRACE(c.name);
        f4().Rules.SavedCount = 1;
        TSavedWindow r = stored("A", "C", at, "m");
        r.ByCaption = c.flagCaption;
        r.ByClass = c.flagClass;
        r.ByPosition = c.flagPosition;
        f4().Rules.SavedWindows[0] = r;
        fillDialog(c.caption, c.cls, c.rect, c.module);
        f4().CheckBox1->setChecked(c.boxCaption);
        f4().CheckBox3->setChecked(c.boxClass);
        f4().CheckBox2->setChecked(c.boxPosition);
        backend.clearDialogs();
        if (c.same) answerConfirms({true});
        f4().add(); // an unexpected question would be answered No and store nothing
        EXPECT_EQ(shown(DialogKind::Confirm).size(), c.same ? 1u : 0u);
        EXPECT_EQ(f4().Rules.SavedCount, c.same ? 1 : 2);
    }
}

TEST_F(RuleDialogTest, TwoRulesOfTheSameWindowAskTwiceAndTheLastYesIsOverwritten) {
    start();
    struct Case {
        std::vector<bool> answers;
        int overwritten; // -1: nothing stored
    };
    for (const Case& c : {Case{{true, true}, 1}, Case{{true, false}, -1}, Case{{false}, -1}}) {
        f4().Rules.SavedCount = 2;
        f4().Rules.SavedWindows[0] = stored("A", "C", {}, "m");
        f4().Rules.SavedWindows[1] = stored("A", "C", {}, "m");
        f4().Rules.SavedWindows[0].ByCaption = f4().Rules.SavedWindows[1].ByCaption = true;
        fillDialog("A", "C", {}, "m");
        f4().CheckBox1->setChecked(true);
        f4().WndAlpha = 99;
        backend.clearDialogs();
        answerConfirms(c.answers);
        f4().add();
        // "No" ends the search at once: the second question never comes.
        EXPECT_EQ(shown(DialogKind::Confirm).size(), c.answers.size());
        EXPECT_EQ(f4().Rules.SavedCount, 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(f4().Rules.SavedWindows[static_cast<std::size_t>(i)].Alpha,
                      i == c.overwritten ? 99 : 0);
        EXPECT_EQ(backend.pendingAnswers(), 0u);
    }
}

TEST_F(RuleDialogTest, LongTextsAreCutTo127AndTheCutRuleIsNotTheSameByCaption) {
    start();
    std::string longText(200, 'x');
    fillDialog(longText, "C", {}, "m");
    f4().add();
    EXPECT_EQ(f4().Rules.SavedWindows[0].Caption, std::string(127, 'x'));
    f4().add(); // the same 200 characters differ from the stored 127: a new rule
    EXPECT_TRUE(shown(DialogKind::Confirm).empty());
    EXPECT_EQ(f4().Rules.SavedCount, 2);
    // Edit2 is display only: the bounds come from the capture.
    f4().Edit2->userSetText("anything");
    f4().WndRect = {1, 1, 2, 2};
    fillDialog("other", "C", {1, 1, 2, 2}, "m");
    f4().add();
    EXPECT_EQ(f4().Rules.SavedWindows[2].Bounds, (rules::TRect{1, 1, 2, 2}));
}

TEST_F(RuleDialogTest, TheListShowsClassCaptionOrPositionAndDeleteRemovesTheSelectedRule) {
    start();
    TSavedWindow byClass = stored("Has caption", "ClassShown", {}, "");
    byClass.ByClass = true;
    TSavedWindow byCaption = stored("Caption shown", "C", {}, "");
    TSavedWindow byPos = stored("", "C", {10, 20, 110, 220}, "");
    TSavedWindow negative = stored("", "C", {-5, -6, 7, 8}, "");
    f4().Rules.SavedCount = 4;
    f4().Rules.SavedWindows[0] = byClass;
    f4().Rules.SavedWindows[1] = byCaption;
    f4().Rules.SavedWindows[2] = byPos;
    f4().Rules.SavedWindows[3] = negative;
    f4().save();
    f4().RefreshList();
    EXPECT_EQ(f4().ListBox1->items(),
              (std::vector<std::string>{"ClassShown", "Caption shown",
                                        " Window pos: Left: 10 Top: 20 Right: 110 Bottom: 220",
                                        " Window pos: Left: -5 Top: -6 Right: 7 Bottom: 8"}));

    f4().BitBtn3->userClick(); // no line selected: nothing
    EXPECT_EQ(f4().Rules.SavedCount, 4);
    f4().ListBox1->userSelect(1);
    f4().BitBtn3->userClick();
    EXPECT_EQ(f4().Rules.SavedCount, 3);
    EXPECT_EQ(f4().Rules.SavedWindows[1], byPos);
    EXPECT_EQ(f4().ListBox1->items().size(), 3u);
    EXPECT_EQ(f4().ListBox1->itemIndex(), -1);
    EXPECT_EQ(std::filesystem::file_size(file()), 3u * 432u);
    for (int left = 3; left > 0; --left) {
        f4().ListBox1->userSelect(0);
        f4().BitBtn3->userClick();
    }
    EXPECT_TRUE(f4().ListBox1->items().empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(RuleDialogTest, AFailedSaveShowsItsErrorKeepsTheRuleAndTheDialogOpen) {
    start();
    std::filesystem::remove_all(store.path()); // nowhere to write
    fillDialog("A", "C", {}, "m");
    backend.answer([&](const DialogRecord&, forms::Form*) {
        f4().BitBtn1->userClick();
        EXPECT_EQ(f4().modalResult(), forms::ModalResult::None) << "the dialog stays open";
        return DialogAnswer{};
    });
    f4().ShowModal();
    std::vector<DialogRecord> errors = shown(DialogKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.back(), '.');
    EXPECT_EQ(f4().Rules.SavedCount, 1); // enforced while the program runs
    std::filesystem::create_directories(store.path());
}

TEST_F(RuleDialogTest, CancelAndCloseCloseTheDialogAndShowingItRebuildsTheList) {
    start();
    f4().Rules.SavedCount = 1;
    f4().Rules.SavedWindows[0] = stored("Shown", "C", {}, "");
    for (forms::Button* button : {f4().BitBtn2, f4().Button1}) {
        backend.answer([&](const DialogRecord&, forms::Form*) {
            EXPECT_EQ(f4().ListBox1->items(), std::vector<std::string>{"Shown"});
            button->userClick();
            EXPECT_EQ(f4().modalResult(), forms::ModalResult::Cancel) << "closed";
            return DialogAnswer{};
        });
        f4().ShowModal();
    }
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// --- enforcement in the program

TEST_F(RuleDialogTest, RulesApplyOnlyOnceArmedAndNeverToTheProgramsOwnForms) {
    WindowHandle target = window("Target", "Foreign");
    start();
    for (const char* cls : {"Foreign", "TForm1", "TForm2", "TForm4", "TApplication"}) {
        TSavedWindow r = stored("", cls, {}, "");
        r.Style = winapi::WS_VISIBLE;
        r.Disabled = true;
        f4().Rules.SavedWindows[static_cast<std::size_t>(f4().Rules.SavedCount++)] = r;
    }
    advance(2900);
    EXPECT_TRUE(form1().Enforcement.applied().size() == 0) << "not armed yet";
    EXPECT_TRUE(desktop.IsWindowEnabled(target));
    advance(700);
    ASSERT_TRUE(form1().AutoApplyArmed);
    EXPECT_FALSE(desktop.IsWindowEnabled(target));
    EXPECT_EQ(form1().Enforcement.applied().size(), 1u);
    EXPECT_TRUE(form1().Enforcement.applied().contains(target));
}

TEST_F(RuleDialogTest, TheTimerIntervalBoxTakesIntegersAndShowsTheConversionError) {
    start();
    struct Case {
        const char* entry;
        bool ok;
        std::uint32_t interval;
    };
    for (Case c : {Case{"1000", true, 1000}, Case{"0", true, 0}, Case{"-1", true, 0xFFFFFFFFu},
                   Case{"abc", true, 0xFFFFFFFFu}, Case{"5", false, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.entry);
        backend.clearDialogs();
        backend.answer([&](const DialogRecord& d, forms::Form*) {
            EXPECT_EQ(d.kind, DialogKind::Input);
            EXPECT_EQ(d.title, "Select timer frequency...");
            EXPECT_EQ(d.text, "Enter integer value in milliseconds:");
            return DialogAnswer{c.ok, c.entry};
        });
        form1().Timeroptions1->userClick(*app);
        EXPECT_EQ(form1().Timer.interval(), c.interval);
        std::vector<DialogRecord> errors = shown(DialogKind::Error);
        if (std::string(c.entry) == "abc") {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].text, "'abc' is not a valid integer value.");
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
    // What the entries do to the ticks: 1000 ms apart, none at all with 0.
    auto ticksAfterEntering = [&](const char* entry, std::uint64_t ms) {
        backend.clearDialogs();
        backend.answer([&](const DialogRecord&, forms::Form*) {
            return DialogAnswer{true, entry};
        });
        form1().Timeroptions1->userClick(*app);
        std::size_t before = backend.firedTimers().size();
        advance(ms);
        std::vector<std::string> fired = backend.firedTimers();
        return std::count_if(fired.begin() + static_cast<std::ptrdiff_t>(before), fired.end(),
                             [](const std::string& t) { return t.rfind("Timer@", 0) == 0; });
    };
    EXPECT_EQ(ticksAfterEntering("1000", 2000), 2);
    EXPECT_EQ(ticksAfterEntering("0", 5000), 0);
    EXPECT_EQ(ticksAfterEntering("500", 2000), 4);
}

// --- rules by program and by part of the title

// The program's rule through the dialog: "By Module :" checked, the caption
// criterion left out; a new window of the program titled otherwise is
// treated, the other program's window of the same class is not.
TEST_F(RuleDialogTest, ARuleByProgramTakesItsProgramsWindowsOfTheClassOnly) {
    SimWindowSpec d;
    d.className = "Chrome_WidgetWin_1";
    d.module = "C:\\Apps\\Player\\Player.exe";
    d.caption = "Song one - Player";
    desktop.create(d);
    startAndScan();
    selectNode("Song one - Player");
    backend.answer([&](const DialogRecord&, forms::Form*) {
        EXPECT_EQ(f4().Edit4->text(), "C:\\Apps\\Player\\Player.exe");
        f4().CheckBox1->setChecked(false);
        f4().CheckBox4->setChecked(true);
        f4().Edit4->userSetText("player.exe"); // any folder
        f4().BitBtn1->userClick();
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    EXPECT_TRUE(f4().Rules.SavedWindows[0].ByModule);
    EXPECT_EQ(f4().Rules.SavedWindows[0].Module, "player.exe");
    d.caption = "Song two - Player";
    d.module = "D:\\Portable\\PLAYER.EXE";
    WindowHandle later = desktop.create(d);
    d.caption = "Code";
    d.module = "C:\\Apps\\Editor\\Code.exe";
    WindowHandle editor = desktop.create(d);
    for (WindowHandle w : {later, editor})
        desktop.setStyle(w, winapi::WS_VISIBLE | winapi::WS_DISABLED);
    advance(3600);
    ASSERT_TRUE(form1().AutoApplyArmed);
    EXPECT_TRUE(desktop.IsWindowEnabled(later));
    EXPECT_FALSE(desktop.IsWindowEnabled(editor));
    f4().RefreshList();
    EXPECT_EQ(f4().ListBox1->items(), (std::vector<std::string>{"Song one - Player [player.exe]"}));
}

TEST_F(RuleDialogTest, AStoreAppsFrameShowsTheAppsProgram) {
    const WindowHandle frame =
        desktop.createStoreApp("Calculator", "C:\\Program Files\\WindowsApps\\Calc\\Calc.exe");
    startAndScan();
    select(frame);
    backend.answer([&](const DialogRecord&, forms::Form*) {
        EXPECT_EQ(f4().Edit3->text(), "ApplicationFrameWindow");
        EXPECT_EQ(f4().Edit4->text(), "C:\\Program Files\\WindowsApps\\Calc\\Calc.exe");
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
}

// The match is part of the caption's value in the search for the same
// window: the same text with another match is another rule; the same text
// with the same match is the same one.
TEST_F(RuleDialogTest, TheMatchTakesPartInTheSearchAndShowsInTheList) {
    start();
    fillDialog("Player", "Chrome_WidgetWin_1", {1, 2, 3, 4}, "C:\\player.exe");
    f4().ComboBox1->userSelect(1); // contains
    f4().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    EXPECT_EQ(f4().Rules.SavedWindows[0].Match, rules::CaptionMatch::Contains);
    f4().ComboBox1->userSelect(3); // ends with: another rule, nothing asked
    f4().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 2);
    EXPECT_TRUE(shown(DialogKind::Confirm).empty());
    answerConfirms({true});
    f4().BitBtn1->userClick(); // ends with again: the same rule
    EXPECT_EQ(f4().Rules.SavedCount, 2);
    EXPECT_EQ(shown(DialogKind::Confirm).size(), 1u);
    f4().ComboBox1->userSelect(0);
    f4().BitBtn1->userClick(); // is: a third rule
    ASSERT_EQ(f4().Rules.SavedCount, 3);
    f4().RefreshList();
    EXPECT_EQ(f4().ListBox1->items(),
              (std::vector<std::string>{"Player (contains)", "Player (ends with)", "Player"}));
    // What the file keeps.
    f4().load();
    EXPECT_EQ(f4().Rules.SavedWindows[1].Match, rules::CaptionMatch::EndsWith);
}

// A caption every title meets would take every window of the class: it is
// refused with a message, nothing is stored and the dialog stays open. Not
// matching by caption, the text plays no part and the rule is stored.
TEST_F(RuleDialogTest, AMatchThatMeetsEveryTitleIsRefused) {
    struct Case {
        int match;
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {1, "", "Type the part of the caption to match, or choose \"is\"."},
        {4, "", "Type the part of the caption to match, or choose \"is\"."},
        {4, "**", "A pattern of only * matches every caption: clear \"By CAPTION:\" instead."},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fillDialog(c.text, "Window", {}, "");
        f4().ComboBox1->userSelect(c.match);
        std::string said;
        backend.answer([&](const DialogRecord& r, forms::Form*) {
            EXPECT_EQ(r.kind, DialogKind::Message);
            said = r.text;
            return DialogAnswer{};
        });
        f4().BitBtn1->userClick();
        EXPECT_EQ(said, c.message);
        EXPECT_EQ(f4().Rules.SavedCount, 0);
        EXPECT_FALSE(std::filesystem::exists(file()));
    }
    f4().CheckBox1->setChecked(false);
    f4().BitBtn1->userClick();
    EXPECT_EQ(f4().Rules.SavedCount, 1);
}

// After the system's code page changed, a rule saved with a title outside the
// old one still treats that window, its line still shows the title, and
// saving the same window again finds the rule instead of adding one that
// looks the same.
TEST_F(RuleDialogTest, AfterTheCodePageChangedTheRuleStillKnowsItsWindow) {
    SimWindowSpec d;
    d.className = "Notepad";
    d.wideCaption = "Документ — Блокнот";
    desktop.create(d);
    startAndScan();
    selectNode("Документ — Блокнот");
    backend.answer([&](const DialogRecord&, forms::Form*) {
        f4().BitBtn1->userClick();
        return DialogAnswer{};
    });
    form1().BitBtn1->userClick();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    ASSERT_EQ(f4().Rules.SavedWindows[0].Caption, "???????? \x97 ???????");

    // Moved to a machine set to UTF-8 for programs that are not Unicode.
    app.reset();
    desktop.setCodePage(65001);
    d.wideCaption = "Документ — Блокнот";
    WindowHandle there = desktop.create(d);
    desktop.setStyle(there, winapi::WS_VISIBLE | winapi::WS_DISABLED);
    startAndScan();
    ASSERT_EQ(f4().Rules.SavedCount, 1);
    f4().RefreshList();
    EXPECT_EQ(f4().ListBox1->items(), (std::vector<std::string>{"Документ — Блокнот"}));
    advance(3600);
    ASSERT_TRUE(form1().AutoApplyArmed);
    EXPECT_TRUE(desktop.IsWindowEnabled(there)) << "the rule enables its window";

    selectNode("Документ — Блокнот");
    backend.answer([&](const DialogRecord&, forms::Form*) {
        f4().BitBtn1->userClick();
        return DialogAnswer{};
    });
    answerConfirms({true}); // asked inside the dialog
    form1().BitBtn1->userClick();
    EXPECT_EQ(shown(DialogKind::Confirm).size(), 1u);
    EXPECT_EQ(f4().Rules.SavedCount, 1);
}

} // namespace
} // namespace veilon::test

/*
 * Turns a captured window into a stored rule, and lists and deletes the rules already stored.
 * capture fills the Wnd fields and the edit boxes, add combines them with the ticked criteria into
 * a slot of Rules, and save writes the table out, so a capture has to come before add. Captions
 * and modules travel in two forms, ANSI and wide, side by side from the capture to the rule. The
 * slots below SavedCount are the rules, shown in the same order in the list, and adding or
 * deleting one saves at once.
 */
#include "ui/savewnd.h"

#include <algorithm>
#include <string>

#include "forms/layout.h"
#include "inventory/window_facts.h"
#include "inventory/window_search.h"
#include "rules/rule_match.h"
#include "rules/wide_text.h"
#include "winapi/constants.h"
#include "res/resource_ids.h"

namespace veilon::ui {

TForm4* Form4 = nullptr;

namespace {
using forms::Kind;
const forms::Font kHeading{"Arial", 19, true, false, false, 0x80000012};
const forms::Font kCriterion{"Arial", 16, true, false, false, 0x80000012};
const forms::Font kField{"Arial", 13, true, false, false, 0x80000008};

// One row per control, kept unwrapped.
// clang-format off
const forms::ControlRow kLayout[] = {
    {"Label1", Kind::Label, nullptr, 8, 0, 176, 22, "Remeber Window...", &kHeading, -1},
    {"Bevel3", Kind::Bevel, nullptr, 8, 24, 529, 108, nullptr, nullptr, -1},
    {"CheckBox1", Kind::CheckBox, nullptr, 16, 34, 441, 17, "By CAPTION:", &kCriterion, 0},
    {"Edit1", Kind::Edit, nullptr, 144, 29, 385, 24, nullptr, &kField, 1},
    {"CheckBox3", Kind::CheckBox, nullptr, 16, 60, 441, 17, "By Class :", &kCriterion, 2},
    {"Edit3", Kind::Edit, nullptr, 144, 54, 385, 24, nullptr, &kField, 3},
    {"CheckBox2", Kind::CheckBox, nullptr, 16, 83, 441, 17, "By position:", &kCriterion, 4},
    {"Edit2", Kind::Edit, nullptr, 144, 79, 385, 24, nullptr, &kField, 5},
    {"CheckBox4", Kind::CheckBox, nullptr, 16, 108, 441, 17, "By Module :", &kCriterion, 6},
    {"Edit4", Kind::Edit, nullptr, 144, 104, 385, 24, nullptr, &kField, 7},
    {"CheckBox5", Kind::CheckBox, nullptr, 184, 141, 153, 17, "Save visibility", nullptr, 8},
    {"BitBtn1", Kind::Button, nullptr, 352, 135, 89, 29, "Save", nullptr, 9},
    {"BitBtn2", Kind::Button, nullptr, 448, 135, 89, 29, "Cancel", nullptr, 10},
    {"Bevel2", Kind::Bevel, nullptr, 8, 184, 89, 26, nullptr, nullptr, -1},
    {"Label3", Kind::Label, nullptr, 12, 184, 82, 22, "Manager", &kHeading, -1},
    {"Bevel1", Kind::Bevel, nullptr, 8, 208, 529, 329, nullptr, nullptr, -1},
    {"Label2", Kind::Label, nullptr, 17, 213, 220, 22, "List of saved windows...", &kHeading, -1},
    {"ListBox1", Kind::ListBox, nullptr, 16, 240, 409, 289, nullptr, nullptr, 11},
    {"BitBtn3", Kind::Button, nullptr, 432, 440, 97, 41, "DELETE", nullptr, 12},
    {"Button1", Kind::Button, nullptr, 432, 488, 97, 41, "Close", nullptr, 13},
    // How the caption matches: beside the heading, above the caption's field.
    {"Label4", Kind::Label, nullptr, 264, 5, 76, 16, "Caption match:", nullptr, -1},
    {"ComboBox1", Kind::ComboBox, nullptr, 344, 1, 185, 21, nullptr, nullptr, 14},
};
// clang-format on
} // namespace

// The directory is kept as the form's own string, but the file system is held by reference and
// must outlive the form.
TForm4::TForm4(forms::Application& app, std::string storeDirectory, winapi::FileSystem& files)
    : Form(app, "Form4"), storeDirectory_(std::move(storeDirectory)), files_(files) {
    setCaption("Save window settings...");
    borderStyle = forms::BorderStyle::ToolWindow;
    minimizeBox = maximizeBox = false;
    setClientSize(545, 546);
    forms::buildControls(*this, kLayout);
    Label1 = &get<forms::Label>("Label1");
    Bevel3 = &get<forms::Bevel>("Bevel3");
    CheckBox1 = &get<forms::CheckBox>("CheckBox1");
    Edit1 = &get<forms::Edit>("Edit1");
    CheckBox3 = &get<forms::CheckBox>("CheckBox3");
    Edit3 = &get<forms::Edit>("Edit3");
    CheckBox2 = &get<forms::CheckBox>("CheckBox2");
    Edit2 = &get<forms::Edit>("Edit2");
    CheckBox4 = &get<forms::CheckBox>("CheckBox4");
    Edit4 = &get<forms::Edit>("Edit4");
    CheckBox5 = &get<forms::CheckBox>("CheckBox5");
    BitBtn1 = &get<forms::Button>("BitBtn1");
    BitBtn2 = &get<forms::Button>("BitBtn2");
    Bevel2 = &get<forms::Bevel>("Bevel2");
    Label3 = &get<forms::Label>("Label3");
    Bevel1 = &get<forms::Bevel>("Bevel1");
    Label2 = &get<forms::Label>("Label2");
    ListBox1 = &get<forms::ListBox>("ListBox1");
    BitBtn3 = &get<forms::Button>("BitBtn3");
    Button1 = &get<forms::Button>("Button1");
    Label4 = &get<forms::Label>("Label4");
    ComboBox1 = &get<forms::ComboBox>("ComboBox1");

    // The caption, the module and the list show texts in their own script.
    Edit1->wideText = Edit4->wideText = ListBox1->wideText = true;
    // Caption is the one criterion ticked here. capture does not touch the boxes, so a later
    // capture finds them as the user left them.
    CheckBox1->setChecked(true);
    ComboBox1->setItems(captionMatchTexts());
    // The items stand in the order of rules::CaptionMatch, so the enum's number serves as the
    // item's index; captionMatch casts it back.
    ComboBox1->setItemIndex(static_cast<int>(rules::CaptionMatch::Is));
    BitBtn1->pictureId = IDB_SAVE;
    BitBtn3->pictureId = IDB_DELETE;
    BitBtn1->OnClick = [this](forms::Control& s) { BitBtn1Click(s); };
    BitBtn2->OnClick = [this](forms::Control& s) { BitBtn2Click(s); };
    BitBtn3->OnClick = [this](forms::Control& s) { BitBtn3Click(s); };
    Button1->OnClick = [this](forms::Control& s) { Button1Click(s); };
    OnCreate = [this](forms::Control& s) { FormCreate(s); };
    OnShow = [this](forms::Control& s) { FormShow(s); };
}

// Styles, rectangle and texts are read from the window now, while transparency and the state flags
// are taken from what the caller shows. The captured texts and their edit boxes are set together,
// because fieldText later compares the two to tell whether the user changed anything.
void TForm4::capture(winapi::WindowHandle window, const std::string& boundsText,
                     const Shown& shown) {
    winapi::WindowManager& wm = app().windowManager();
    WndExStyle = wm.GetWindowLongA(window, winapi::GWL_EXSTYLE);
    WndStyle = wm.GetWindowLongA(window, winapi::GWL_STYLE);
    winapi::Rect r;
    wm.GetWindowRect(window, r);
    // This rectangle is what add compares and stores as the rule's bounds; the text in Edit2 is
    // for display.
    WndRect = {r.Left, r.Top, r.Right, r.Bottom};
    // Both forms of each text: the ANSI one enforcement compares, and the one
    // the user sees, which tells apart titles the code page reads alike.
    auto both = [&](std::string ansi, std::string wide) {
        CapturedText text{std::move(ansi), std::move(wide), true};
        // Read wide as nothing while the ANSI read gave something: the window
        // changed between the two, and only the ANSI text is known.
        if (text.shown.empty() && !text.ansi.empty()) {
            text.shown = wm.AnsiToUtf8(text.ansi);
            // With this cleared, an unchanged field gives its rule no wide text, and the
            // comparison goes by the ANSI one.
            text.wide = false;
        }
        return text;
    };
    capturedCaption_ = both(inventory::GetWText(wm, window),
                            wm.GetWindowTextUtf8(window, inventory::kTextBufferSize));
    capturedModule_ = both(inventory::GetWModule(wm, window), inventory::displayModule(wm, window));
    Edit1->setText(capturedCaption_.shown);
    Edit2->setText(boundsText);
    Edit3->setText(inventory::GetWClass(wm, window));
    Edit4->setText(capturedModule_.shown);
    WndColorKey = shown.colorKey;
    WndAlpha = shown.alpha;
    WndLayeredFlags = shown.layeredFlags;
    WndInvisible = shown.invisible;
    WndStayOnTop = shown.stayOnTop;
    WndLayered = shown.layered;
    WndDisabled = shown.disabled;
}

void TForm4::FormShow(forms::Control&) {
    // Filled anew at each showing, because add closes the form without touching the list.
    RefreshList();
}

void TForm4::BitBtn1Click(forms::Control&) {
    add();
}

void TForm4::BitBtn2Click(forms::Control&) {
    Close();
}

void TForm4::Button1Click(forms::Control&) {
    Close();
}

namespace {
// A criterion rules a stored rule out when the values differ and the dialog's
// box is in the same state as the rule's flag.
bool rulesOut(bool equal, bool box, bool flag) {
    // A box and a flag in different states never rule a rule out, however much the values differ.
    return !equal && box == flag;
}
// Counts bytes; a text within the limit, or an empty one, comes back whole.
std::string cut(const std::string& text) {
    return text.substr(0, rules::MaxShortStringLength);
}
// A field's text and a rule's text are the same when, where both know it,
// the text as shown is: whatever the code page the rule was saved under.
// A rule of an older file is compared in ANSI, as before.
bool sameText(const std::string& ansi, const rules::WideText& wide, const std::string& ruleAnsi,
              const rules::WideText& ruleWide) {
    // One unknown side is enough for the ANSI comparison: a rule with a wide text is compared in
    // ANSI when the field has none.
    if (wide.known() && ruleWide.known()) return ruleWide.fits(wide.text);
    return ansi == ruleAnsi;
}
// The text a rule stores, cut to the 127 units a wide read gives at most.
rules::WideText cutWide(const rules::WideText& wide) {
    // An unknown text has to stay unknown: made into a known empty one, it would be compared as if
    // the window really had no text.
    if (!wide.known()) return {};
    return rules::WideText::of(rules::cut_to_units(wide.text, rules::MaxWideTextUnits));
}
} // namespace

TForm4::FieldText TForm4::fieldText(const forms::Edit& edit, const CapturedText& captured) {
    const std::string& shown = edit.text();
    // Goes by content, not by keystrokes: a text changed and then typed back counts as captured
    // again.
    if (shown == captured.shown)
        return {captured.ansi, captured.wide ? rules::WideText::of(shown) : rules::WideText{}};
    // A changed text has no captured ANSI form, so one is made from it. Its wide form is known
    // even if the capture got only ANSI, since the user typed what is shown.
    return {app().windowManager().Utf8ToAnsi(shown), rules::WideText::of(shown)};
}

const std::vector<std::string>& captionMatchTexts() {
    // Built on the first call and kept for the program's life, so the reference stays valid.
    // RefreshList indexes it by a rule's match, so every match needs its text here, in the enum's
    // order.
    static const std::vector<std::string> texts{"is", "contains", "begins with", "ends with",
                                                "matches pattern"};
    return texts;
}

rules::CaptionMatch TForm4::captionMatch() const {
    const int index = ComboBox1->itemIndex();
    // With nothing chosen the index is negative; that and an index past the last match both count
    // as an exact match, so the cast below gets only numbers in range.
    if (index < 0 || index >= rules::CaptionMatchCount) return rules::CaptionMatch::Is;
    return static_cast<rules::CaptionMatch>(index);
}

// Works in three steps: check the caption, look for a stored rule that this one would repeat, then
// fill that slot or a new one. The table is not written before the checks and questions are over,
// so an early return leaves the rules and their file as they were.
void TForm4::add() {
    // The numbers do not follow the order of the criteria: CheckBox3 and Edit3 are the class,
    // CheckBox2 and Edit2 the position.
    const bool byCaption = CheckBox1->checked(), byClass = CheckBox3->checked();
    const bool byPosition = CheckBox2->checked(), byModule = CheckBox4->checked();
    const rules::CaptionMatch match = captionMatch();
    // A caption that every title meets would take every window of the class.
    if (byCaption) switch (rules::captionProblem(match, Edit1->text())) {
        case rules::CaptionProblem::Empty:
            app().messageBox("Type the part of the caption to match, or choose \"is\".");
            return;
        case rules::CaptionProblem::MatchesAll:
            app().messageBox("A pattern of only * matches every caption: clear \"By CAPTION:\" "
                             "instead.");
            return;
        case rules::CaptionProblem::None:
            break;
        }
    const FieldText caption = fieldText(*Edit1, capturedCaption_);
    const FieldText module = fieldText(*Edit4, capturedModule_);
    std::int32_t target = -1;
    for (std::int32_t i = 0; i < Rules.SavedCount; ++i) {
        const rules::TSavedWindow& r = Rules.SavedWindows[static_cast<std::size_t>(i)];
        // The caption's value is its text with its match.
        const bool sameCaption =
            sameText(caption.ansi, caption.wide, r.Caption, r.CaptionWide) && r.Match == match;
        // A stored rule counts as the same window when none of the four criteria rules it out. If
        // both rules go by the caption "Notes" and neither by class, but their classes differ, the
        // class still rules it out, because box and flag are both clear; the window then gets a
        // slot of its own.
        if (rulesOut(sameCaption, byCaption, r.ByCaption) ||
            rulesOut(Edit3->text() == r.ClassName, byClass, r.ByClass) ||
            rulesOut(WndRect == r.Bounds, byPosition, r.ByPosition) ||
            rulesOut(sameText(module.ansi, module.wide, r.Module, r.ModuleWide), byModule,
                     r.ByModule))
            continue;
        // A no gives up the whole save, even after an earlier yes. When several rules match, each
        // is asked about and the last one takes the new values.
        if (!app().confirm("Window was already saved. Owerwrite?")) return;
        target = i;
    }
    // Still -1 when every stored rule was ruled out, and also when the table is empty.
    if (target < 0) {
        // The table has no room past its last slot.
        if (Rules.full()) throw rules::StoreError("No room for another window");
        // The old count is the index of the first free slot: with 3 rules stored, the new one goes
        // to slot 3 and the count becomes 4.
        target = Rules.SavedCount++;
    }
    rules::TSavedWindow& r = Rules.SavedWindows[static_cast<std::size_t>(target)];
    // The slot can hold remains of another rule, one being overwritten or one left past the count
    // by a delete. So the values are written for unticked criteria too, and the By flags record
    // which were chosen.
    r.ExStyle = WndExStyle;
    r.Style = WndStyle;
    r.Bounds = WndRect;
    r.Caption = cut(caption.ansi);
    r.CaptionWide = cutWide(caption.wide);
    r.ClassName = cut(Edit3->text());
    r.Module = cut(module.ansi);
    r.ModuleWide = cutWide(module.wide);
    r.ByCaption = byCaption;
    r.Match = match;
    r.ByPosition = byPosition;
    r.ByClass = byClass;
    r.ByModule = byModule;
    r.SaveVisibility = CheckBox5->checked();
    r.Invisible = WndInvisible;
    r.Alpha = WndAlpha;
    r.KeyColor = static_cast<std::int32_t>(WndColorKey);
    r.LayeredFlags = WndLayeredFlags;
    r.StayOnTop = WndStayOnTop;
    r.Layered = WndLayered;
    r.Disabled = WndDisabled;
    save();
    // Comes after the save, so a save that throws leaves the dialog open.
    Close();
}

// Adds exactly one line per rule, in table order, because BitBtn3Click takes the selected line's
// index as the slot to delete. Skipping or sorting lines here would make it delete another rule.
void TForm4::RefreshList() {
    winapi::WindowManager& wm = app().windowManager();
    ListBox1->clear();
    for (std::int32_t i = 0; i < Rules.SavedCount; ++i) {
        const rules::TSavedWindow& r = Rules.SavedWindows[static_cast<std::size_t>(i)];
        std::string line;
        // The class names the line even when the rule also goes by caption: class "Notepad" with a
        // caption that must contain something reads "Notepad (contains)". Without the class, a
        // stored caption is shown whether or not the rule goes by it, and the position serves only
        // when the caption is empty.
        if (r.ByClass)
            line = wm.AnsiToUtf8(r.ClassName);
        else if (!r.Caption.empty())
            line = r.CaptionWide.kind == rules::WideText::Kind::Text ? r.CaptionWide.text
                                                                     : wm.AnsiToUtf8(r.Caption);
        else
            line = " Window pos: Left: " + std::to_string(r.Bounds.Left) +
                   " Top: " + std::to_string(r.Bounds.Top) +
                   " Right: " + std::to_string(r.Bounds.Right) +
                   " Bottom: " + std::to_string(r.Bounds.Bottom);
        // What tells apart rules that differ only in these: the match of a
        // caption that is not exact, and the program of a rule by program.
        if (r.ByCaption && r.Match != rules::CaptionMatch::Is)
            line += " (" + captionMatchTexts()[static_cast<std::size_t>(r.Match)] + ")";
        if (r.ByModule) {
            // As with the caption, the stored wide text goes first, and the ANSI one is converted
            // only when there is none.
            const std::string program = r.ModuleWide.kind == rules::WideText::Kind::Text
                                            ? r.ModuleWide.text
                                            : wm.AnsiToUtf8(r.Module);
            line += " [" + inventory::fileNameOf(program) + "]";
        }
        ListBox1->add(std::move(line));
    }
}

void TForm4::BitBtn3Click(forms::Control&) {
    int i = ListBox1->itemIndex();
    // Nothing selected gives a negative index, and then nothing is deleted or saved.
    if (i < 0 || i >= Rules.SavedCount) return;
    auto& slots = Rules.SavedWindows;
    // Closes the gap while the count still includes the deleted rule: deleting slot 1 of 4 moves
    // slots 2 and 3 to 1 and 2, and the count then drops to 3. For the last rule the range is
    // empty and only the count changes.
    std::move(slots.begin() + i + 1, slots.begin() + Rules.SavedCount, slots.begin() + i);
    --Rules.SavedCount;
    save();
    // The later rules have moved up a slot, so the old lines would no longer match their indexes.
    RefreshList();
}

void TForm4::FormCreate(forms::Control&) {
    load();
}

void TForm4::load() {
    Rules.load(storeDirectory_, files_);
}

void TForm4::save() {
    // add and BitBtn3Click call this right after changing the table, and it uses the same
    // directory and file system as load.
    Rules.save(storeDirectory_, files_);
}

} // namespace veilon::ui

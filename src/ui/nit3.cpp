/*
 * Asks in which of two ways a window will be pointed at and keeps the answer in the form. The
 * choice is the index of RadioGroup1, and ChooserConfirmed tells whether Ok or Cancel ended the
 * dialog.
 */
#include "ui/nit3.h"

#include "forms/layout.h"

namespace veilon::ui {

TForm3* Form3 = nullptr;

namespace {
using forms::Kind;
const forms::Font kSentence{"MS Sans Serif", 16, true, false, false, 0x80000012};

// One row per control, kept unwrapped.
// clang-format off
const forms::ControlRow kLayout[] = {
    {"Bevel1", Kind::Bevel, nullptr, 0, 0, 367, 179, nullptr, nullptr, -1},
    {"RxLabel1", Kind::Label, nullptr, 8, 8, 135, 20, "After 2 seconds ", &kSentence, -1},
    {"RadioGroup1", Kind::RadioGroup, nullptr, 40, 32, 313, 65, "", nullptr, 0},
    {"RxLabel2", Kind::Label, nullptr, 96, 104, 262, 20, "and this window will be selected.", &kSentence, -1},
    {"BitBtn1", Kind::Button, nullptr, 184, 144, 75, 25, "Ok", nullptr, 1},
    {"BitBtn2", Kind::Button, nullptr, 272, 144, 75, 25, "Cancel", nullptr, 2},
};
// clang-format on
} // namespace

TForm3::TForm3(forms::Application& app) : Form(app, "Form3") {
    setCaption("Choosing window by selecting it");
    borderStyle = forms::BorderStyle::ToolWindow;
    minimizeBox = maximizeBox = false;
    stayOnTop = true;
    setClientSize(367, 179);
    forms::buildControls(*this, kLayout);
    // The lookups go by the names in kLayout, so they must follow buildControls.
    Bevel1 = &get<forms::Bevel>("Bevel1");
    RxLabel1 = &get<forms::Label>("RxLabel1");
    RadioGroup1 = &get<forms::RadioGroup>("RadioGroup1");
    RxLabel2 = &get<forms::Label>("RxLabel2");
    BitBtn1 = &get<forms::Button>("BitBtn1");
    BitBtn2 = &get<forms::Button>("BitBtn2");
    RxLabel1->shadow = RxLabel2->shadow = true;
    RadioGroup1->setItems({"I will choose the window by clicking on its caption",
                           "I will put my moise pointer directrly on windows caption"});
    // Item 0 is the click on a caption and item 1 the resting pointer; swapping the two texts
    // would swap what the index means.
    RadioGroup1->setItemIndex(0);
    BitBtn1->OnClick = [this](forms::Control& s) { BitBtn1Click(s); };
    BitBtn2->OnClick = [this](forms::Control& s) { BitBtn2Click(s); };
}

void TForm3::BitBtn1Click(forms::Control&) {
    // Set before Close, so whatever runs on closing already finds the answer.
    ChooserConfirmed = true;
    Close();
}

void TForm3::BitBtn2Click(forms::Control&) {
    // Clears a yes left from an earlier showing; the choice in RadioGroup1 stays as it was.
    ChooserConfirmed = false;
    Close();
}

} // namespace veilon::ui

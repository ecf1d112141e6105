/*
 * Lays out the options form from a table of rows, points each member at its control by name and
 * sets the starting values. The getters in the header read the controls themselves, so a change
 * counts as soon as it is made, with no need to press OK. A double click on the colour box picks a
 * new colour key from the screen, and OK does no more than fade the form out and close it.
 */
#include "ui/main.h"

#include "forms/layout.h"
#include "res/resource_ids.h"

#include "winapi/constants.h"

namespace veilon::ui {

// The constructor leaves this pointer alone, so it stays null until whoever creates the form
// assigns it.
TForm2* Form2 = nullptr;

namespace {
using forms::Kind;
const forms::Font kHeading{"Arial", 21, false, false, false, 0x80000012};
const forms::Font kOption{"Arial", 13, true, false, false, 0x80000012};
const forms::Font kColorBoxFont{"MS Sans Serif", 13, false, false, false, forms::kLime};

// One row per control, kept unwrapped.
// clang-format off
const forms::ControlRow kLayout[] = {
    {"Bevel2", Kind::Bevel, nullptr, 0, 0, 369, 252, nullptr, nullptr, -1},
    {"RxLabel1", Kind::Label, nullptr, 8, 8, 172, 24, "Scanner options...", &kHeading, -1},
    {"Bevel1", Kind::Bevel, nullptr, 8, 32, 353, 81, nullptr, nullptr, -1},
    {"CheckBox1", Kind::CheckBox, nullptr, 16, 40, 169, 17, "Show child windows", &kOption, 0},
    {"CheckBox2", Kind::CheckBox, nullptr, 16, 56, 169, 17, "Show Self windows", &kOption, 1},
    {"CheckBox3", Kind::CheckBox, nullptr, 16, 72, 249, 17, "Show windows without captions", &kOption, 2},
    {"CheckBox4", Kind::CheckBox, nullptr, 16, 88, 193, 17, "Show invisible windows", &kOption, 4},
    {"RxLabel4", Kind::Label, nullptr, 8, 128, 145, 24, "Alpha options...", &kHeading, -1},
    {"RadioGroup2", Kind::RadioGroup, nullptr, 8, 158, 185, 35, "Alpha Style", nullptr, 5},
    {"Label2", Kind::Label, nullptr, 208, 152, 137, 13, "This color will be transparent:", nullptr, -1},
    {"ColorBox", Kind::StaticText, nullptr, 200, 168, 161, 25, "ColorKey", &kColorBoxFont, 6},
    {"BitBtn1", Kind::Button, nullptr, 277, 208, 83, 33, "OK", nullptr, 3},
};
// clang-format on
} // namespace

TForm2::TForm2(forms::Application& app) : Form(app, "Form2") {
    setCaption("Veilon options...");
    borderStyle = forms::BorderStyle::ToolWindow;
    minimizeBox = maximizeBox = false;
    setClientSize(369, 252);
    forms::buildControls(*this, kLayout);
    // These lookups need the controls buildControls has just made, and each name must be spelled
    // as in its kLayout row.
    Bevel2 = &get<forms::Bevel>("Bevel2");
    RxLabel1 = &get<forms::Label>("RxLabel1");
    Bevel1 = &get<forms::Bevel>("Bevel1");
    CheckBox1 = &get<forms::CheckBox>("CheckBox1");
    CheckBox2 = &get<forms::CheckBox>("CheckBox2");
    CheckBox3 = &get<forms::CheckBox>("CheckBox3");
    CheckBox4 = &get<forms::CheckBox>("CheckBox4");
    RxLabel4 = &get<forms::Label>("RxLabel4");
    RadioGroup2 = &get<forms::RadioGroup>("RadioGroup2");
    Label2 = &get<forms::Label>("Label2");
    ColorBox = &get<forms::StaticText>("ColorBox");
    BitBtn1 = &get<forms::Button>("BitBtn1");

    RxLabel1->shadow = RxLabel4->shadow = true;
    // Child windows and windows without captions are listed from the start; the other two boxes
    // keep the state they were built with.
    CheckBox1->setChecked(true);
    CheckBox3->setChecked(true);
    RadioGroup2->columns = 2;
    // The order of the items fixes the numbers AlphaStyle returns, so the index 1 set below means
    // "Alpha".
    RadioGroup2->setItems({"ColorKey", "Alpha"});
    RadioGroup2->setItemIndex(1);
    ColorBox->centered = true;
    ColorBox->sunkenBorder = true;
    // The box's own colour is the colour key that ColorKey returns, so black is the key until
    // another is picked.
    ColorBox->setColor(forms::kBlack);
    ColorBox->setHint("Here is displayed current ColorKey.\r\n"
                      "Double Click here and after 2 seconds\r\n"
                      "ColorKey will be assigned from your mouse poiner.",
                      true);
    ColorBox->OnDblClick = [this](forms::Control& s) { ColorBoxDblClick(s); };
    BitBtn1->pictureId = IDB_OK;
    BitBtn1->OnClick = [this](forms::Control& s) { BitBtn1Click(s); };
}

void TForm2::BitBtn1Click(forms::Control&) {
    // The fade takes half a second and leaves the window hidden; Close comes after it, since a
    // window closed first would have nothing left to fade.
    app().windowManager().AnimateWindow(handle(), 500, winapi::AW_BLEND | winapi::AW_HIDE);
    Close();
}

void TForm2::ColorBoxDblClick(forms::Control&) {
    winapi::WindowManager& wm = app().windowManager();
    // This is the time the hint gives for moving the pointer, so the position must be read after
    // the wait, not before.
    wm.Sleep(2000);
    // The screen's device context is taken and released within the pixel read.
    winapi::Point p = wm.GetCursorPos();
    // The pixel read lies three to the left of and three above the pointer's position: a pointer
    // at (100, 50) reads (97, 47).
    winapi::Color read = wm.GetScreenPixel(p.x - 3, p.y - 3);
    // No pixel there (off every screen): CLR_INVALID is no colour a window can key
    // on, so a failed pick keeps the colour key it had.
    if (read == static_cast<winapi::Color>(winapi::CLR_INVALID)) return;
    ColorBox->setColor(read);
}

} // namespace veilon::ui

/*
 * Builds the about box from a table of control rows and hands clicks on its links and picture to
 * the Windows shell. The constructor first creates the controls, then looks them up by name, and
 * only after that sets captions, looks and click handlers. The handlers all end in open, which
 * asks the shell to open a mail address or a web page.
 */
#include "ui/about.h"

#include <string>

#include "forms/layout.h"
#include "res/resource_ids.h"
#include "winapi/constants.h"

namespace veilon::ui {

TForm5* Form5 = nullptr;

namespace {
using forms::Kind;
const forms::Font kTitle{"Arial", 21, true, false, false, forms::kYellow};
const forms::Font kLink{"Arial", 15, true, false, true, forms::kYellow};

// The line break splits the credit into two lines inside the one label, RxLabel1.
const std::string kCredit = std::string("-=Veilon=-\r\nby ") + kAuthorName;

// One row per control, kept unwrapped.
// clang-format off
const forms::ControlRow kLayout[] = {
    {"Image1", Kind::Image, nullptr, 0, 0, 678, 304, nullptr, nullptr, -1},
    {"RxLabel1", Kind::Label, nullptr, 488, 16, 191, 48, nullptr, &kTitle, -1},
    {"RxLabel2", Kind::Label, nullptr, 544, 72, 86, 18, kAuthorEmail, &kLink, -1},
    {"RxLabel3", Kind::Label, nullptr, 520, 96, 133, 18, kAuthorWebPage, &kLink, -1},
};
// clang-format on
} // namespace

TForm5::TForm5(forms::Application& app, forms::Control* owner) : Form(app, "Form5", owner) {
    setCaption("About Veilon");
    borderStyle = forms::BorderStyle::ToolWindow;
    minimizeBox = maximizeBox = false;
    setClientSize(678, 304);
    // The lookups below go by the names in kLayout, so the controls must be built first, and a
    // name changed in the table must be changed here too.
    forms::buildControls(*this, kLayout);
    Image1 = &get<forms::Image>("Image1");
    RxLabel1 = &get<forms::Label>("RxLabel1");
    RxLabel2 = &get<forms::Label>("RxLabel2");
    RxLabel3 = &get<forms::Label>("RxLabel3");

    Image1->resourceId = IDR_ABOUT;
    Image1->OnClick = [this](forms::Control& s) { Image1Click(s); };
    RxLabel1->setCaption(kCredit);
    RxLabel1->centered = true;
    RxLabel1->middle = true;
    RxLabel1->autoSize = false;
    for (forms::Label* label : {RxLabel1, RxLabel2, RxLabel3}) {
        label->transparent = true;
        label->shadow = true;
        label->shadowColor = forms::kGray;
    }
    RxLabel2->handCursor = RxLabel3->handCursor = true;
    RxLabel2->OnClick = [this](forms::Control& s) { RxLabel2Click(s); };
    RxLabel3->OnClick = [this](forms::Control& s) { RxLabel3Click(s); };
    Form5 = this;
}

TForm5::~TForm5() {
    // The check leaves the pointer alone when it already stands for another box made since this
    // one.
    if (Form5 == this) Form5 = nullptr;
}

void TForm5::open(const std::string& target) {
    // Owned by the application window. Shown normally: a mail program or browser
    // started hidden would leave the click with nothing to see. The shell's answer
    // is not used; a link nobody handles simply does nothing.
    app().windowManager().ShellExecuteA(app().handle(), "open", target.c_str(), nullptr, nullptr,
                                        winapi::SW_SHOWNORMAL);
}

void TForm5::RxLabel2Click(forms::Control&) {
    open(std::string("mailto:") + kAuthorEmail);
}

void TForm5::RxLabel3Click(forms::Control&) {
    open(kAuthorWebPage);
}

// Close comes last because the box is freed when it closes, so no member may be used after it.
void TForm5::Image1Click(forms::Control&) {
    open(kAuthorWebPage);
    Close();
}

} // namespace veilon::ui

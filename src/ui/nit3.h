#pragma once
// The chooser: asks how the window to be added will be pointed at.
#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace veilon::ui {

class TForm3 : public forms::Form {
public:
    explicit TForm3(forms::Application& app);

    forms::Bevel* Bevel1;
    forms::Label* RxLabel1;
    forms::RadioGroup* RadioGroup1;
    forms::Label* RxLabel2;
    forms::Button* BitBtn1;
    forms::Button* BitBtn2;

    // Set by "Ok" and "Cancel" only; kept across showings.
    bool ChooserConfirmed = false;

    void BitBtn1Click(forms::Control& sender);
    void BitBtn2Click(forms::Control& sender);
};

extern TForm3* Form3;

} // namespace veilon::ui

#pragma once
// The options dialog. Its controls are the options: scanner filters, alpha style
// and the colour key; nothing is saved, every start begins with the defaults.
#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "inventory/tree_scan.h"
#include "winapi/types.h"

namespace veilon::ui {

class TForm2 : public forms::Form, public inventory::ScanOptions {
public:
    explicit TForm2(forms::Application& app);

    forms::Bevel* Bevel2;
    forms::Label* RxLabel1;
    forms::Bevel* Bevel1;
    forms::CheckBox* CheckBox1;
    forms::CheckBox* CheckBox2;
    forms::CheckBox* CheckBox3;
    forms::CheckBox* CheckBox4;
    forms::Label* RxLabel4;
    forms::RadioGroup* RadioGroup2;
    forms::Label* Label2;
    forms::StaticText* ColorBox;
    forms::Button* BitBtn1;

    // --- the options, read where they are held
    bool ShowChildWindows() const override { return CheckBox1->checked(); }
    bool ShowSelfWindows() const override { return CheckBox2->checked(); }
    bool ShowCaptionlessWindows() const override { return CheckBox3->checked(); }
    bool ShowInvisibleWindows() const override { return CheckBox4->checked(); }
    int AlphaStyle() const { return RadioGroup2->itemIndex(); } // 0 colour key, 1 alpha
    winapi::Color ColorKey() const { return ColorBox->color(); }

    void BitBtn1Click(forms::Control& sender);
    void ColorBoxDblClick(forms::Control& sender);
};

extern TForm2* Form2;

} // namespace veilon::ui

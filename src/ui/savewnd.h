#pragma once
// The rule dialog: captures the selected window into a rule and manages the
// stored rules. It owns the rule table and its file.
#include <cstdint>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "rules/rule_store.h"
#include "winapi/files.h"
#include "winapi/types.h"

namespace veilon::ui {

class TForm4 : public forms::Form {
public:
    // storeDirectory ends with its separator; the program passes the directory of
    // its executable.
    TForm4(forms::Application& app, std::string storeDirectory,
           winapi::FileSystem& files = winapi::platform_file_system());

    forms::Label* Label1;
    forms::Bevel* Bevel3;
    forms::CheckBox* CheckBox1;
    forms::Edit* Edit1;
    forms::CheckBox* CheckBox3;
    forms::Edit* Edit3;
    forms::CheckBox* CheckBox2;
    forms::Edit* Edit2;
    forms::CheckBox* CheckBox4;
    forms::Edit* Edit4;
    forms::CheckBox* CheckBox5;
    forms::Button* BitBtn1;
    forms::Button* BitBtn2;
    forms::Bevel* Bevel2;
    forms::Label* Label3;
    forms::Bevel* Bevel1;
    forms::Label* Label2;
    forms::ListBox* ListBox1;
    forms::Button* BitBtn3;
    forms::Button* Button1;
    // How the caption matches (rules::CaptionMatch, in its order), with its label.
    forms::Label* Label4;
    forms::ComboBox* ComboBox1;

    // The rules: SavedWindows and SavedCount.
    rules::RuleTable Rules;
    const std::string& storeDirectory() const { return storeDirectory_; }

    // --- the capture: filled by the main window's "Save window settings", read by add
    rules::TRect WndRect;
    std::int32_t WndExStyle = 0;
    std::int32_t WndStyle = 0;
    std::int32_t WndAlpha = 0;
    bool WndInvisible = false;
    winapi::Color WndColorKey = 0;
    std::int32_t WndLayeredFlags = 0;
    bool WndStayOnTop = false;
    bool WndLayered = false;
    bool WndDisabled = false;

    // What the main window shows of the captured window, besides the window itself.
    struct Shown {
        std::int32_t alpha = 0;
        winapi::Color colorKey = 0;
        std::int32_t layeredFlags = 0;
        bool invisible = false, stayOnTop = false, layered = false, disabled = false;
    };
    // Reads the window's styles, rectangle and texts into the fields and edit
    // boxes. The caption and module fields show the texts as the user sees
    // them (UTF-8, in their own script).
    void capture(winapi::WindowHandle window, const std::string& boundsText, const Shown& shown);

    void FormCreate(forms::Control& sender);
    void FormShow(forms::Control& sender);
    void BitBtn1Click(forms::Control& sender);
    void BitBtn2Click(forms::Control& sender);
    void BitBtn3Click(forms::Control& sender);
    void Button1Click(forms::Control& sender);
    void load();
    void save();
    void add();
    void RefreshList();
    // The match chosen in ComboBox1.
    rules::CaptionMatch captionMatch() const;

private:
    // A text the capture read: as ANSI, as shown in its field, and whether the
    // shown one was read wide (else it is the ANSI text as shown).
    struct CapturedText {
        std::string ansi, shown;
        bool wide = false;
    };
    // A field's text as a rule takes it, whole: its ANSI form (the captured
    // one while the field is as captured, else the text as an ANSI program
    // reads it) and the text as typed.
    struct FieldText {
        std::string ansi;
        rules::WideText wide;
    };
    FieldText fieldText(const forms::Edit& edit, const CapturedText& captured);
    CapturedText capturedCaption_, capturedModule_;
    std::string storeDirectory_;
    winapi::FileSystem& files_;
};

extern TForm4* Form4;

// The texts of ComboBox1, by rules::CaptionMatch.
const std::vector<std::string>& captionMatchTexts();

} // namespace veilon::ui

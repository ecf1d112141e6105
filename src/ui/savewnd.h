#pragma once
// The rule dialog: captures the selected window into a rule and manages the
// stored rules. It owns the rule table and its file.
#include <string>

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

    // The rules: SavedWindows and SavedCount.
    rules::RuleTable Rules;
    const std::string& storeDirectory() const { return storeDirectory_; }

    void FormCreate(forms::Control& sender);
    void load();
    void save();

private:
    std::string storeDirectory_;
    winapi::FileSystem& files_;
};

extern TForm4* Form4;

} // namespace veilon::ui

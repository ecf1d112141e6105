#pragma once
// The find dialog: finds a listed window by its title, class, handle or
// program, and shows which program the selected window belongs to. Modeless;
// it stays beside the main window and follows the tree's selection.
#include <string>

#include "forms/application.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "inventory/window_search.h"
#include "winapi/types.h"

namespace veilon::ui {

class TForm1;

class TFindForm : public forms::Form {
public:
    TFindForm(forms::Application& app, TForm1& main);

    forms::Label* FindLabel;
    forms::Edit* SearchText;
    forms::RadioGroup* LookIn; // in the order of inventory::SearchIn
    forms::Button* FindNextButton;
    forms::Button* CloseButton;
    forms::Label* ResultText;
    forms::Label* TitleValue;
    forms::Label* ClassValue;
    forms::Label* HandleValue;
    forms::Label* ProgramValue;
    forms::Label* ProcessValue;
    forms::Label* ThreadValue;
    forms::Label* ChangesValue;

    // Ctrl+F: shows the dialog beside the main window (where it is, when it is
    // up already) with the text ready to be typed over.
    void Open();
    // The next (or previous) listed window that matches, from the selected
    // node, going round once; selected as a click selects it.
    void FindAgain(bool forward);
    // Whether a search was typed that F3 can repeat.
    bool HasQuery() const;
    // The tree's selection moved: the facts of its window, read now.
    void SelectionChanged();
    void ShowFacts(winapi::WindowHandle window);

private:
    inventory::SearchQuery query() const;
    void placeBesideMain();
    void say(std::string text) { ResultText->setCaption(std::move(text)); }
    TForm1& main_;
};

} // namespace veilon::ui

#pragma once
// The find dialog: finds a listed window by its title, class, handle or
// program, and shows which program the selected window belongs to. Modeless;
// it stays beside the main window and follows the tree's selection. Its
// finder is dragged onto any window: the window under the pointer is outlined
// and its facts shown as the pointer moves, and letting go selects it.
#include <optional>
#include <string>

#include "forms/application.h"
#include "forms/components.h"
#include "forms/controls.h"
#include "forms/drag_picture.h"
#include "forms/form.h"
#include "inventory/window_at_point.h"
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
    forms::DragPicture* Finder;
    forms::Label* FinderHint;
    // While the finder is dragged: whether the window pointed at still exists,
    // when the pointer rests on it.
    forms::Timer FinderCheck;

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

    // --- the finder
    void FinderDragStart(forms::DragPicture& sender, winapi::Point at, forms::ShiftState shift);
    void FinderDragMove(forms::DragPicture& sender, winapi::Point at, forms::ShiftState shift);
    void FinderDrop(forms::DragPicture& sender, winapi::Point at, forms::ShiftState shift);
    void FinderDragCancel(forms::Control& sender);
    void FinderCheckTimer(forms::Timer& sender);
    // The window the finder points at now, as last read; none before the first move.
    std::optional<winapi::WindowHandle> PointedWindow() const { return pointed_; }

private:
    inventory::SearchQuery query() const;
    void placeBesideMain();
    void say(std::string text) { ResultText->setCaption(std::move(text)); }
    // The window under the pointer; nothing when it cannot be told.
    inventory::PointedWindow windowAt(winapi::Point at);
    // The window pointed at changed: its facts and its outline, read now.
    void point(const inventory::PointedWindow& pointed);
    // Selects the node of a window: the tree refreshed once when it lists none.
    void selectPointed(winapi::WindowHandle window);
    bool selectListed(winapi::WindowHandle window);
    void endPointing();
    TForm1& main_;
    std::optional<winapi::WindowHandle> pointed_;
    bool pointedOwn_ = false;
};

} // namespace veilon::ui

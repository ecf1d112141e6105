#pragma once
// Layout as data: a form's controls are rows of a table (name, kind, parent,
// place, size, caption, font, tab order), built in row order.
#include <span>

#include "forms/controls.h"
#include "forms/drag_picture.h"
#include "forms/form.h"
#include "forms/tree_view.h"

namespace veilon::forms {

enum class Kind {
    Panel,
    Bevel,
    Label,
    Image,
    Button,
    CheckBox,
    Edit,
    TrackBar,
    StatusBar,
    RadioGroup,
    ListBox,
    ComboBox,
    StaticText,
    PageControl,
    TabSheet,
    TreeView,
    DragPicture,
};

struct ControlRow {
    const char* name;
    Kind kind;
    const char* parent; // nullptr: the form itself
    int left, top, width, height;
    const char* caption; // nullptr: set by the form's code
    const Font* font;    // nullptr: the parent's font
    int tabOrder;        // -1: not in the tab order
    Align align = Align::None;
};

// Creates the controls of rows on form, in order; a row's parent must come before it.
void buildControls(Form& form, std::span<const ControlRow> rows);

} // namespace veilon::forms

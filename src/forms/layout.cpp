/*
 * Turns a table of rows into live controls on a form. buildControls() walks the rows once, looks
 * up each parent by name among the controls already built, has create() make the right type, and
 * then sets place, alignment, caption, font and tab order.
 */
#include "forms/layout.h"

#include <stdexcept>
#include <string>

namespace veilon::forms {

namespace {
Control& create(Form& form, const ControlRow& row, Control* parent) {
    switch (row.kind) {
    case Kind::Panel:
        return form.add<Panel>(row.name, parent);
    case Kind::Bevel:
        return form.add<Bevel>(row.name, parent);
    case Kind::Label:
        return form.add<Label>(row.name, parent);
    case Kind::Image:
        return form.add<Image>(row.name, parent);
    case Kind::Button:
        return form.add<Button>(row.name, parent);
    case Kind::CheckBox:
        return form.add<CheckBox>(row.name, parent);
    case Kind::Edit:
        return form.add<Edit>(row.name, parent);
    case Kind::TrackBar:
        return form.add<TrackBar>(row.name, parent);
    case Kind::StatusBar:
        return form.add<StatusBar>(row.name, parent);
    case Kind::RadioGroup:
        return form.add<RadioGroup>(row.name, parent);
    case Kind::ListBox:
        return form.add<ListBox>(row.name, parent);
    case Kind::ComboBox:
        return form.add<ComboBox>(row.name, parent);
    case Kind::StaticText:
        return form.add<StaticText>(row.name, parent);
    case Kind::PageControl:
        return form.add<PageControl>(row.name, parent);
    case Kind::TabSheet:
        return form.add<TabSheet>(row.name, parent);
    case Kind::TreeView:
        return form.add<TreeView>(row.name, parent);
    case Kind::DragPicture:
        return form.add<DragPicture>(row.name, parent);
    }
    // Each case returns, so only a value outside the enumerators gets here.
    throw std::logic_error("unknown control kind");
}
} // namespace

void buildControls(Form& form, std::span<const ControlRow> rows) {
    for (const ControlRow& row : rows) {
        Control* parent = &form;
        if (row.parent) {
            parent = form.find(row.parent);
            // A misspelt parent name ends here too, as does a child listed before its parent; rows
            // already built stay on the form.
            if (!parent) throw std::logic_error(std::string("parent not built yet: ") + row.parent);
        }
        Control& c = create(form, row, parent);
        c.setBounds(row.left, row.top, row.width, row.height);
        c.setAlign(row.align);
        if (row.caption) c.setCaption(row.caption);
        // The parent's row is finished by now, so a font set on a panel passes down through nested
        // rows that name none.
        c.setFont(row.font ? *row.font : parent->font());
        c.setTabOrder(row.tabOrder);
        // Zero and above leave the tab stop as the control type set it.
        if (row.tabOrder < 0) c.setTabStop(false);
    }
}

} // namespace veilon::forms

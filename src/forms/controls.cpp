/*
 * Holds the state changes of the standard controls and reports them to the peer through notify.
 * Selections in item lists use -1 for none, and an index outside the list turns into that. User
 * input goes through the same setters as the program's calls, so both obey the same limits.
 * PageControl replaces the inherited layout and gives its sheets one common area.
 */
#include "forms/controls.h"

#include "forms/scaling.h"

#include <algorithm>
#include <stdexcept>

namespace veilon::forms {

void CheckBox::setChecked(bool checked) {
    if (checked == checked_) return;
    // The state changes before OnClick runs, so a handler reads the new value and may set it again
    // without a second event.
    checked_ = checked;
    notify(Change::Checked);
    if (OnClick) OnClick(*this);
}

void CheckBox::userClick() {
    if (!enabled()) return;
    dispatch([this] { setChecked(!checked_); });
}

void Edit::userKeyDown(std::uint16_t key, ShiftState shift) {
    if (OnKeyDown) dispatch([&] { OnKeyDown(*this, key, shift); });
}

void TrackBar::setRange(int min, int max) {
    min_ = min;
    // Raising max to min keeps the clamp in setPosition valid: setRange(5, 3) gives 5 to 5 and
    // moves position 0 to 5. The notify at the end is needed when the position already fits and
    // only the range changed.
    max_ = std::max(min, max);
    setPosition(position_);
    notify(Change::Position);
}

void TrackBar::setPosition(int p) {
    p = std::clamp(p, min_, max_);
    if (p == position_) return;
    position_ = p;
    notify(Change::Position);
}

void StatusBar::addPanel(int width) {
    panels_.push_back({"", width});
    notify(Change::Items);
}

void StatusBar::setPanelText(std::size_t index, std::string text) {
    panels_.at(index).text = std::move(text);
    notify(Change::Items);
}

void RadioGroup::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // An index that still fits is kept, even if it now names another item; index 2 with two items
    // left becomes -1.
    if (itemIndex_ >= static_cast<int>(items_.size())) itemIndex_ = -1;
    notify(Change::Items);
}

void RadioGroup::setItemIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    if (index == itemIndex_) return;
    itemIndex_ = index;
    notify(Change::Selection);
}

void ListBox::clear() {
    items_.clear();
    itemIndex_ = -1;
    notify(Change::Items);
}

void ListBox::add(std::string item) {
    items_.push_back(std::move(item));
    notify(Change::Items);
}

void ListBox::setItemIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    if (index == itemIndex_) return;
    itemIndex_ = index;
    notify(Change::Selection);
}

void ComboBox::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    itemIndex_ = -1;
    notify(Change::Items);
}

void ComboBox::setItemIndex(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    if (index == itemIndex_) return;
    itemIndex_ = index;
    notify(Change::Selection);
}

std::vector<TabSheet*> PageControl::pages() const {
    std::vector<TabSheet*> out;
    for (Control* c : children())
        if (auto* sheet = dynamic_cast<TabSheet*>(c)) out.push_back(sheet);
    return out;
}

void PageControl::setActivePageIndex(int index) {
    // Unlike the item lists, a bad index leaves the current page active.
    if (index < 0 || index >= static_cast<int>(pages().size()) || index == active_) return;
    active_ = index;
    notify(Change::ActivePage);
}

winapi::Rect PageControl::pageArea() const {
    winapi::Rect r = pageArea_;
    if (!nativePageArea_)
        r = {scaleToDpi(r.Left, dpi()), scaleToDpi(r.Top, dpi()), scaleToDpi(r.Right, dpi()),
             scaleToDpi(r.Bottom, dpi())};
    // Right and bottom are offsets from the far edges: unscaled insets of 4, 24, -4, -4 in a 300
    // by 200 control give 4, 24, 296, 196.
    return {r.Left, r.Top, width() + r.Right, height() + r.Bottom};
}

void PageControl::layoutChildren(int, int) {
    winapi::Rect area = pageArea();
    // Inactive sheets are placed too, so changing the page needs no new layout.
    for (TabSheet* sheet : pages()) {
        sheet->place(area.Left, area.Top, area.width(), area.height());
        sheet->layoutChildren(area.width(), area.height());
    }
}

} // namespace veilon::forms

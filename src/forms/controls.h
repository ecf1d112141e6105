#pragma once
// The standard controls the program's forms are made of.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/control.h"

namespace veilon::forms {

using KeyEvent = std::function<void(Control& sender, std::uint16_t& key, ShiftState shift)>;

class Panel : public Control {
public:
    using Control::Control;
};

class Bevel : public Control {
public:
    using Control::Control;
};

class Label : public Control {
public:
    using Control::Control;
    // A shadow one pixel up and to the left, in shadowColor.
    bool shadow = false;
    Color shadowColor = kButtonHighlight;
    bool transparent = false;
    bool centered = false;
    bool middle = false; // its lines centred top to bottom
    bool handCursor = false;
    // Grows to fit its text where the back end's font needs more room.
    bool autoSize = true;
    Notify OnClick;
    void userClick() { raise(OnClick); }

private:
    void raise(const Notify& e) {
        if (e) dispatch([&] { e(*this); });
    }
};

class Image : public Control {
public:
    using Control::Control;
    int resourceId = 0; // the picture shown, centred and unscaled
    Notify OnClick;
    void userClick() {
        if (OnClick) dispatch([&] { OnClick(*this); });
    }
};

// A button. withPicture marks a button that shows a small picture beside its caption.
class Button : public Control {
public:
    Button(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }
    int pictureId = 0; // 0: none
    // Enter in its form clicks the default button (unless another button has
    // the focus), Esc the cancel button.
    bool isDefault = false;
    bool isCancel = false;
    Notify OnClick;
    // The program's own "perform a click": raises OnClick directly.
    void click() {
        if (OnClick) OnClick(*this);
    }
    void userClick() {
        if (enabled() && OnClick) dispatch([&] { OnClick(*this); });
    }
};

class CheckBox : public Control {
public:
    CheckBox(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }
    bool checked() const { return checked_; }
    // Raises OnClick whenever the state changes, never when it is set to the state it has.
    void setChecked(bool checked);
    // The user toggles the box (only when it is enabled).
    void userClick();
    Notify OnClick;

private:
    bool checked_ = false;
};

class Edit : public Control {
public:
    Edit(std::string name, Control* parent) : Control(std::move(name), parent) { setTabStop(true); }
    const std::string& text() const { return caption(); }
    void setText(std::string t) { setCaption(std::move(t)); }
    KeyEvent OnKeyDown;
    // The user replaces the text (typing); raises no event of its own.
    void userSetText(std::string t) { setText(std::move(t)); }
    // Selects all of the text, so what is typed next replaces it.
    void selectAll() { notify(Change::Selection); }
    void userKeyDown(std::uint16_t key, ShiftState shift = 0);
};

class TrackBar : public Control {
public:
    TrackBar(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }
    int min() const { return min_; }
    int max() const { return max_; }
    int position() const { return position_; }
    void setRange(int min, int max);
    void setPosition(int p);
    void userSetPosition(int p) { setPosition(p); }
    int frequency = 1;
    bool ticksBelow = true;

private:
    int min_ = 0, max_ = 10, position_ = 0;
};

class StatusBar : public Control {
public:
    using Control::Control;
    struct Panel {
        std::string text;
        int width = 50;
    };
    const std::vector<Panel>& panels() const { return panels_; }
    void addPanel(int width);
    void setPanelText(std::size_t index, std::string text);
    const std::string& panelText(std::size_t index) const { return panels_.at(index).text; }
    bool simplePanel = false;

private:
    std::vector<Panel> panels_;
};

class RadioGroup : public Control {
public:
    RadioGroup(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items);
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    void userSelect(int index) { setItemIndex(index); }
    int columns = 1;

private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};

class ListBox : public Control {
public:
    ListBox(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }
    const std::vector<std::string>& items() const { return items_; }
    void clear();
    void add(std::string item);
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    void userSelect(int index) { setItemIndex(index); }
    int itemHeight = 13;

private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};

// A drop-down list (a combo box the user cannot type into): one item of a
// fixed list is chosen.
class ComboBox : public Control {
public:
    ComboBox(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items);
    int itemIndex() const { return itemIndex_; }
    void setItemIndex(int index);
    void userSelect(int index) { setItemIndex(index); }
    // How far the list drops below the box, in design pixels.
    int dropDownHeight = 110;

private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};

// Static text with its own background colour (the colour-key box).
class StaticText : public Control {
public:
    using Control::Control;
    bool centered = false;
    bool sunkenBorder = false;
    Notify OnDblClick;
    void userDblClick() {
        if (OnDblClick) dispatch([&] { OnDblClick(*this); });
    }
};

class TabSheet : public Control {
public:
    using Control::Control;
};

class PageControl : public Control {
public:
    PageControl(std::string name, Control* parent) : Control(std::move(name), parent) {
        setTabStop(true);
    }
    std::vector<TabSheet*> pages() const;
    int activePageIndex() const { return active_; }
    void setActivePageIndex(int index);
    void userSelectPage(int index) { setActivePageIndex(index); }
    bool hotTrack = false;
    bool multiLine = false;
    void layoutChildren(int clientWidth, int clientHeight) override;
    // The area of the pages inside the control; back ends that draw tabs differently
    // report their own display rectangle here.
    winapi::Rect pageArea() const;
    void setPageArea(winapi::Rect r) {
        pageArea_ = r;
        nativePageArea_ = true;
    }

private:
    int active_ = 0;
    winapi::Rect pageArea_{4, 24, -4, -4}; // insets; negative right/bottom from the far edge
    bool nativePageArea_ = false;          // else design insets, scaled
};

} // namespace veilon::forms

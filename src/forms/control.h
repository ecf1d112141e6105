#pragma once
// Control objects of the forms toolkit. Each control holds its own state and is
// the single source of truth; a back end mirrors it through a peer. Setting a
// property from the program notifies the peer; user input arrives through the
// user*() methods, which a back end (or a test) calls and which raise events
// through the application's dispatch.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "winapi/types.h"

namespace veilon::forms {

class Application;
class Form;
class Control;

using Color = winapi::Color;
using Notify = std::function<void(Control& sender)>;

// Modifier keys of a key or mouse event: bits, as the framework's shift state.
using ShiftState = std::uint32_t;
inline constexpr ShiftState kShift = 1;
inline constexpr ShiftState kAlt = 2;
inline constexpr ShiftState kCtrl = 4;

inline constexpr Color kBlack = 0x000000;
inline constexpr Color kLime = 0x00FF00;
// Win32 colour values: 0x00BBGGRR.
inline constexpr Color kYellow = 0x00FFFF;
inline constexpr Color kGray = 0x808080;
// System colours are marked in the top byte, like the framework's clBtnFace.
inline constexpr Color kButtonFace = 0xFF00000F;
inline constexpr Color kButtonHighlight = 0xFF000014;
inline bool isSystemColor(Color c) {
    return (c & 0xFF000000u) == 0xFF000000u;
}

struct Font {
    std::string name = "MS Sans Serif";
    int height = 11; // pixels
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Color color = 0x80000012; // system: button text
    friend bool operator==(const Font&, const Font&) = default;
};

enum class Align { None, Top, Bottom, Left, Right, Client };

// What changed, for a back end that mirrors the control.
enum class Change {
    Text,
    Bounds,
    Visible,
    Enabled,
    Checked,
    Position, // track bar
    Items,    // list box, radio group, status bar panels, menu items
    Selection,
    Color,
    Font,
    Hint,
    ActivePage,
    Capture, // a drag picture took the pointer or let it go
};

class TreeNode;

// Mirror of one control in a back end. Tree views report their structure in detail.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    virtual void changed(Change what) = 0;
    virtual void treeNodeAdded(TreeNode&) {}
    virtual void treeNodeChanged(TreeNode&) {}
    virtual void treeCleared() {}
    // A batch of tree changes begins (true) or ends (false).
    virtual void treeUpdating(bool) {}
};

class Control {
public:
    Control(std::string name, Control* parent);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    Control* parent() const { return parent_; }
    const std::vector<Control*>& children() const { return children_; }
    Form* form();
    Application* application();

    // Geometry, relative to the parent's client area, in pixels at the form's dpi.
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The program's (and the layout rows') place and size: design pixels at 96 dpi,
    // placed at the form's dpi.
    void setBounds(int left, int top, int width, int height);
    winapi::Rect designBounds() const { return design_; }
    // Layout's placement, in pixels at the form's dpi; the design stays as it is.
    void place(int left, int top, int width, int height);
    // Places the control again from its design rectangle at the form's dpi.
    void placeFromDesign();
    // The dpi of the monitor the control's form is on.
    int dpi() const;
    Align align() const { return align_; }
    void setAlign(Align a) { align_ = a; }

    const std::string& caption() const { return caption_; }
    void setCaption(std::string text);
    virtual bool visible() const { return visible_; }
    virtual void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    const Font& font() const { return font_; }
    void setFont(Font f);
    Color color() const { return color_; }
    void setColor(Color c);
    const std::string& hint() const { return hint_; }
    bool showHint() const { return showHint_; }
    void setHint(std::string hint, bool show);
    int tabOrder() const { return tabOrder_; }
    void setTabOrder(int order) { tabOrder_ = order; }
    bool tabStop() const { return tabStop_; }
    void setTabStop(bool t) { tabStop_ = t; }
    // The caption is UTF-8 and the native control is a wide one: a text only
    // shown to the user, or typed to search what is shown, in every script.
    bool wideText = false;

    ControlPeer* peer() const { return peer_.get(); }
    void attachPeer(std::unique_ptr<ControlPeer> peer);
    void detachPeer();

    // Lays out aligned children in this control's client area.
    virtual void layoutChildren(int clientWidth, int clientHeight);

protected:
    void storeVisible(bool v) { visible_ = v; }
    void notify(Change what) {
        if (peer_) peer_->changed(what);
    }
    // Runs an event raised by user input: errors reach the standard error box.
    void dispatch(const std::function<void()>& handler);

private:
    std::string name_;
    Control* parent_;
    std::vector<Control*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    winapi::Rect design_{};
    Align align_ = Align::None;
    std::string caption_;
    bool visible_ = true;
    bool enabled_ = true;
    Font font_;
    Color color_ = kButtonFace;
    std::string hint_;
    bool showHint_ = false;
    int tabOrder_ = -1;
    bool tabStop_ = false;
    std::unique_ptr<ControlPeer> peer_;
};

} // namespace veilon::forms

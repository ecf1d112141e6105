#pragma once
// A top-level form: owns its controls, has visible state, modal display and a
// close query.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/components.h"
#include "forms/control.h"
#include "winapi/types.h"

namespace veilon::forms {

enum class BorderStyle { Sizeable, ToolWindow };
enum class ModalResult { None = 0, Ok = 1, Cancel = 2 };

// The part of the window manager's minimum-and-maximum record a form may fill in.
struct MinMaxInfo {
    winapi::Point minTrackSize;
    winapi::Point maxTrackSize;
};

class Form : public Control {
public:
    Form(Application& app, std::string name, Control* owner = nullptr);
    ~Form() override;

    Application& app() const { return app_; }
    Control* owner() const { return owner_; }

    // --- design
    BorderStyle borderStyle = BorderStyle::Sizeable;
    bool minimizeBox = true;
    bool maximizeBox = true;
    bool stayOnTop = false;
    bool centered = true;
    MainMenu* menu = nullptr;
    // A form is sized either by its outer size (setBounds) or by its client area.
    void setClientSize(int width, int height);
    bool sizedByClient() const { return clientWidth_ > 0; }
    int designClientWidth() const { return clientWidth_; }
    int designClientHeight() const { return clientHeight_; }

    // --- display scale: the dpi of the monitor the form is on (its back end says)
    int dpi() const { return dpi_; }
    // Places every control again from its design rectangle at dpi; the back end
    // then sizes the form and lays it out again.
    void setDpi(int dpi);

    // --- controls, owned by the form
    template <typename T> T& add(std::string name, Control* parent) {
        auto control = std::make_unique<T>(std::move(name), parent ? parent : this);
        T& ref = *control;
        owned_.push_back(std::move(control));
        return ref;
    }
    Control* find(const std::string& name) const;
    template <typename T> T& get(const std::string& name) const {
        T* c = dynamic_cast<T*>(find(name));
        if (!c) throw std::logic_error("no control " + name + " of that kind");
        return *c;
    }

    // --- window
    winapi::WindowHandle handle() const { return handle_; }
    void setHandle(winapi::WindowHandle h) { handle_ = h; }
    bool realized() const { return handle_ != 0; }

    // --- visible state
    // A realized form is visible when the window manager says so.
    bool visible() const override;
    void setVisible(bool v) override;
    void Show();
    // Shown without taking the activation from the user's window.
    void ShowInactive();
    void Hide() { setVisible(false); }
    void BringToFront();
    ModalResult ShowModal();
    bool modal() const { return modal_; }
    ModalResult modalResult() const { return modalResult_; }
    void setModalResult(ModalResult r) { modalResult_ = r; }
    // Close request: asks OnCloseQuery, then hides the form (or ends the program
    // for the main form) and ends a modal display.
    void Close();
    // A close request from the window manager (caption button, Alt+F4, WM_CLOSE).
    void userClose();

    // --- events
    Notify OnCreate;
    Notify OnShow;
    Notify OnDestroy;
    std::function<void(Control& sender, bool& canClose)> OnCloseQuery;
    std::function<void(MinMaxInfo& info)> OnGetMinMaxInfo;
    // A key pressed anywhere in the form, before the control with the focus
    // gets it; a handler that sets handled keeps it from the control.
    std::function<void(Control& sender, std::uint16_t key, ShiftState shift, bool& handled)>
        OnShortCut;
    // The back end (or a test) reports a key pressed in the form: OnShortCut,
    // then Enter for the default button (or the focused button) and Esc for
    // the cancel button. Answers whether the key was taken.
    bool userShortCut(std::uint16_t key, ShiftState shift, Control* focused = nullptr);
    // While OnShortCut runs: the control that had the keyboard focus (null
    // when the back end could not tell).
    Control* shortCutFocus() const { return shortCutFocus_; }

    // --- keyboard focus: the control that gets it whenever the form is activated
    Control* activeControl() const { return activeControl_; }
    void focusControl(Control& control);
    // The back end reports where the user left the focus.
    void rememberFocus(Control* control) { activeControl_ = control; }

    // Called by the application while creating and destroying the form.
    void runCreate();
    void runDestroy();
    // Re-lays out aligned controls for the given client size.
    void relayout(int clientWidth, int clientHeight);

private:
    void changeVisible(bool v, bool activate);

    Application& app_;
    Control* owner_;
    std::vector<std::unique_ptr<Control>> owned_;
    winapi::WindowHandle handle_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
    int dpi_ = 96;
    bool modal_ = false;
    ModalResult modalResult_ = ModalResult::None;
    bool destroyed_ = false;
    Control* activeControl_ = nullptr;
    Control* shortCutFocus_ = nullptr;
};

} // namespace veilon::forms

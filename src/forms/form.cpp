/*
 * Manages a form's visibility, modal display, closing and keyboard shortcuts. A non-zero handle
 * marks the form as realized, and only then do visibility, stacking and focus changes go on to the
 * back end. Show, ShowInactive and Hide all end in changeVisible. ShowModal and Close work
 * together through modal_ and modalResult_: during a modal display Close only settles the result,
 * and ShowModal hides the form after runModal returns.
 */
#include "forms/form.h"

#include "forms/application.h"
#include "forms/controls.h"
#include "winapi/constants.h"

namespace veilon::forms {

// The owner is kept apart from the parent, which is null, so each form is the root of its own
// control tree.
Form::Form(Application& app, std::string name, Control* owner)
    : Control(std::move(name), nullptr), app_(app), owner_(owner) {
    Control::setVisible(false);
    setFont(Font{});
}

Form::~Form() {
    // A form freed by whoever holds it (the about box) takes its window along; the
    // application has already destroyed the windows of the forms it keeps.
    if (realized()) app_.backend().destroyForm(*this);
    // Controls go before the form's own base part.
    owned_.clear();
}

void Form::setClientSize(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
}

void Form::setDpi(int dpi) {
    // Must be set first, because placeFromDesign reads the dpi back through the form.
    dpi_ = dpi;
    // Owned in creation order: parents before their children.
    for (const auto& c : owned_)
        c->placeFromDesign();
}

Control* Form::find(const std::string& name) const {
    for (const auto& c : owned_)
        if (c->name() == name) return c.get();
    return nullptr;
}

bool Form::visible() const {
    return realized() ? app_.backend().formVisible(*this) : Control::visible();
}

void Form::setVisible(bool v) {
    changeVisible(v, true);
}

void Form::changeVisible(bool v, bool activate) {
    // OnShow therefore runs only when a hidden form becomes visible, not on a repeated Show.
    if (v == visible()) return;
    storeVisible(v);
    if (realized()) app_.backend().setFormVisible(*this, v, activate);
    if (v && OnShow) OnShow(*this);
}

void Form::Show() {
    setVisible(true);
}

void Form::ShowInactive() {
    changeVisible(true, false);
}

void Form::BringToFront() {
    if (realized()) app_.backend().bringToFront(*this);
}

ModalResult Form::ShowModal() {
    // Set before Show, so a Close called from OnShow already counts as modal. Resetting the result
    // drops the one from an earlier display.
    modal_ = true;
    modalResult_ = ModalResult::None;
    Show();
    app_.backend().runModal(*this);
    modal_ = false;
    Hide();
    return modalResult_;
}

void Form::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
    if (!canClose) return;
    if (modal_) {
        // A result set beforehand, such as Ok, survives; closing without one counts as Cancel.
        if (modalResult_ == ModalResult::None) modalResult_ = ModalResult::Cancel;
        return; // the modal loop ends and hides the form
    }
    if (app_.mainForm() == this)
        app_.terminate();
    else
        Hide();
}

void Form::userClose() {
    // Sent by another program, it may arrive inside a wait for a change.
    if (app_.windowManager().InChangeWait()) {
        app_.post([this] { Close(); });
        return;
    }
    app_.dispatch([this] { Close(); });
}

bool Form::userShortCut(std::uint16_t key, ShiftState shift, Control* focused) {
    bool handled = false;
    shortCutFocus_ = focused;
    if (OnShortCut) app_.dispatch([&] { OnShortCut(*this, key, shift, handled); });
    shortCutFocus_ = nullptr;
    // Ctrl and Alt combinations never click a button, but Shift does not prevent it.
    if (handled || (shift & (kCtrl | kAlt))) return handled;
    auto* focusedButton = dynamic_cast<Button*>(focused);
    Button* target = nullptr;
    for (const auto& c : owned_) {
        auto* button = dynamic_cast<Button*>(c.get());
        if (!button || !button->enabled()) continue;
        // Enter needs an enabled default button somewhere in the form, yet a focused button takes
        // the click instead: with the focus on the cancel button, Enter clicks cancel. If several
        // buttons match, the last one created wins.
        if (key == winapi::VK_RETURN && button->isDefault)
            target = focusedButton ? focusedButton : button;
        if (key == winapi::VK_ESCAPE && button->isCancel) target = button;
    }
    if (!target) return false;
    target->userClick();
    return true;
}

void Form::focusControl(Control& control) {
    // Remembered even before the form has a window, when there is no back end focus to move.
    activeControl_ = &control;
    if (realized()) app_.backend().focusChanged(*this);
}

void Form::runCreate() {
    if (OnCreate) app_.dispatch([this] { OnCreate(*this); });
}

void Form::runDestroy() {
    if (destroyed_) return;
    // Set before the handler runs, so a nested call cannot raise OnDestroy twice.
    destroyed_ = true;
    if (OnDestroy) app_.dispatch([this] { OnDestroy(*this); });
}

void Form::relayout(int clientWidth, int clientHeight) {
    layoutChildren(clientWidth, clientHeight);
}

} // namespace veilon::forms

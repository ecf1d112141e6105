#include "forms/application.h"

#include <algorithm>

namespace veilon::forms {

Application::Application(Backend& backend) : backend_(backend) {
    backend_.attach(*this);
}

Application::~Application() {
    destroyForms();
    *alive_ = false;
}

void Application::destroyForms() {
    destroying_ = true;
    // Forms go in the reverse order of their creation, each with its destroy event.
    while (!forms_.empty()) {
        OwnedForm owned = std::move(forms_.back());
        forms_.pop_back();
        owned.form->runDestroy();
        backend_.destroyForm(*owned.form);
        owned.form.reset();
        *owned.ref = nullptr;
    }
}

void Application::setTitle(std::string title) {
    title_ = std::move(title);
    backend_.setTitle(title_);
}

void Application::finishCreate(Form& form) {
    backend_.realizeForm(form);
    winapi::Point client = backend_.clientSize(form);
    form.relayout(client.x, client.y);
    form.runCreate();
}

std::vector<Form*> Application::forms() const {
    std::vector<Form*> out;
    for (const auto& f : forms_)
        out.push_back(f.form.get());
    return out;
}

void Application::run() {
    startLoop();
    if (!terminated_) backend_.runLoop();
}

void Application::startLoop() {
    if (terminated_) return;
    running_ = true;
    // The main form shows as the loop starts, without taking the activation
    // from whatever the user is working in.
    if (mainForm_) mainForm_->ShowInactive();
}

void Application::terminate() {
    terminated_ = true;
    backend_.stopLoop();
}

void Application::endSession() {
    if (sessionEnded_) return;
    // The system may end the process as soon as it has been told. The work
    // stops here: no handler runs any more (timers, input, posted turns), no
    // change is started, and every loop ends. This may come inside any loop,
    // a message box's or a change's wait among them, so the forms stay until
    // the outermost one has unwound.
    sessionEnded_ = true;
    windowManager().EndSession();
    terminate();
    backend_.endSession();
}

void Application::post(std::function<void()> handler) {
    // A turn that comes after the application is gone (a back end that
    // outlives it) does nothing.
    backend_.post([this, alive = alive_, handler = std::move(handler)] {
        if (*alive) dispatch(handler);
    });
}

void Application::dispatch(const std::function<void()>& handler) {
    // After the end of the session only the forms' destruction runs.
    if (sessionEnded_ && !destroying_) return;
    try {
        handler();
    } catch (const std::exception& e) {
        showException(e);
    }
}

void Application::showException(const std::exception& e) {
    showError(e.what());
}

void Application::showError(const std::string& text) {
    std::string shown = text;
    if (shown.empty() || shown.back() != '.') shown += '.';
    backend_.messageBox(title_, shown, MessageKind::Error);
}

void Application::messageBox(const std::string& text) {
    backend_.messageBox(title_, text, MessageKind::Plain);
}

bool Application::confirm(const std::string& text) {
    return backend_.confirm("Confirm", text);
}

std::optional<std::string> Application::inputBox(const std::string& caption,
                                                 const std::string& prompt,
                                                 const std::string& value) {
    return backend_.inputBox(caption, prompt, value);
}

bool Application::runColorDialog(ColorDialog& dialog) {
    std::optional<Color> chosen = backend_.colorDialog(dialog);
    if (!chosen) return false;
    dialog.color = *chosen;
    return true;
}

} // namespace veilon::forms

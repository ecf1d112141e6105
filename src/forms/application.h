#pragma once
// The application: title, the forms in creation order (the first is the main
// form), the event loop of a back end, dialogs, and the one place that catches
// errors a handler did not catch.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/backend.h"
#include "forms/form.h"

namespace veilon::forms {

class Application {
public:
    explicit Application(Backend& backend);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Backend& backend() const { return backend_; }
    winapi::WindowManager& windowManager() const { return backend_.windowManager(); }
    winapi::WindowHandle handle() const { return backend_.applicationWindow(); }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // Creates a form of type F, stores it in ref before its creation handler runs,
    // and keeps it until the application ends. The first form becomes the main form
    // once it is created.
    template <typename F, typename... Args> F* createForm(F*& ref, Args&&... args) {
        auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
        F* raw = form.get();
        ref = raw;
        forms_.push_back({std::move(form), reinterpret_cast<Form**>(&ref)});
        finishCreate(*raw);
        if (!mainForm_) mainForm_ = raw;
        return raw;
    }
    // A form that lives only while the caller holds it (the about box).
    template <typename F, typename... Args> std::unique_ptr<F> newForm(Args&&... args) {
        auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
        finishCreate(*form);
        return form;
    }
    Form* mainForm() const { return mainForm_; }
    std::vector<Form*> forms() const;

    // Shows the main form and runs the loop until terminate().
    void run();
    // Shows the main form as run() does, leaving the loop to the caller (tests).
    void startLoop();
    void terminate();
    // The session ends (log-off, shutdown granted): the work stops (no
    // handler runs, no change to a window starts, announcements end) and the
    // loops end; the forms are destroyed once the outermost loop has unwound.
    void endSession();
    bool sessionEnded() const { return sessionEnded_; }
    bool terminated() const { return terminated_; }
    bool running() const { return running_; }

    // Runs a handler for an event; an error it does not catch ends it and is shown.
    void dispatch(const std::function<void()>& handler);
    // Runs a handler at the loop's next turn (Backend::post), as an event.
    void post(std::function<void()> handler);
    void showException(const std::exception& e);
    void showError(const std::string& text);

    // --- dialogs (all modal)
    void messageBox(const std::string& text);
    bool confirm(const std::string& text); // "Confirm", question icon, Yes/No
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& value);
    bool runColorDialog(ColorDialog& dialog);

private:
    void finishCreate(Form& form);
    void destroyForms();
    struct OwnedForm {
        std::unique_ptr<Form> form;
        Form** ref;
    };
    Backend& backend_;
    std::string title_;
    std::vector<OwnedForm> forms_;
    Form* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    bool sessionEnded_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool destroying_ = false;
};

} // namespace veilon::forms

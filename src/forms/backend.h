#pragma once
// What a back end provides: the windows behind the forms, the event loop with
// timers, the tray icon, and modal dialogs. Headless (simulated desktop, virtual
// clock, scripted dialogs) and win32 (real controls, real message loop).
#include <functional>
#include <optional>
#include <string>

#include "forms/components.h"
#include "winapi/startup_entry.h"
#include "winapi/types.h"
#include "winapi/window_manager.h"

namespace veilon::forms {

class Application;
class Form;
class WindowOutline;

enum class MessageKind { Plain, Error };

class Backend {
public:
    virtual ~Backend() = default;
    // The application this back end serves; called by the application's constructor.
    virtual void attach(Application& app) = 0;
    virtual winapi::WindowManager& windowManager() = 0;
    virtual winapi::WindowHandle applicationWindow() = 0;
    virtual void setTitle(const std::string& title) = 0;

    // Creates the window of a form and of its controls (hidden), attaching peers.
    virtual void realizeForm(Form& form) = 0;
    virtual void destroyForm(Form& form) = 0;
    // Shows or hides the form's window.
    // Showing activates the form unless `activate` is false.
    virtual void setFormVisible(Form& form, bool visible, bool activate = true) = 0;
    // Whether the form's window is visible, as the window manager reports it:
    // other programs (or this one, through the window-manager layer) may have
    // shown or hidden it.
    virtual bool formVisible(const Form& form) = 0;
    virtual void bringToFront(Form& form) = 0;
    // The form's control to have the keyboard focus changed: it gets it now
    // when the form is active, else when the form is activated.
    virtual void focusChanged(Form&) {}
    // The client area the form's controls are laid out in.
    virtual winapi::Point clientSize(const Form& form) = 0;

    virtual void timerChanged(Timer& timer) = 0;
    virtual void timerDestroyed(Timer& timer) = 0;
    virtual void trayChanged(TrayIcon& tray) = 0;
    virtual void trayDestroyed(TrayIcon& tray) = 0;
    // Opens a popup menu at a point; a chosen item's click is dispatched.
    virtual void popupMenu(PopupMenu& menu, winapi::Point at) = 0;

    // Runs `handler` at the loop's next turn, after whatever runs now and
    // before the loop waits again; handlers run in the order posted. Like
    // any posted message it comes before timers.
    virtual void post(std::function<void()> handler) = 0;
    // Runs until the application terminates (headless: returns at once; the test
    // drives the clock).
    virtual void runLoop() = 0;
    // The application terminated: the loop ends as soon as it can.
    virtual void stopLoop() {}
    // The session ends: every loop under way, nested ones too (a message box,
    // a menu), is made to end.
    virtual void endSession() {}
    // Runs a nested loop until the modal form ends its modal display.
    virtual void runModal(Form& form) = 0;

    virtual void messageBox(const std::string& title, const std::string& text,
                            MessageKind kind) = 0;
    virtual bool confirm(const std::string& title, const std::string& text) = 0;
    virtual std::optional<std::string>
    inputBox(const std::string& caption, const std::string& prompt, const std::string& value) = 0;
    virtual std::optional<Color> colorDialog(const ColorDialog& dialog) = 0;

    // --- the outline window
    // Mirrors the outline: its frame around its rectangle, shown without taking
    // the activation (the window made first when there is none), or hidden.
    virtual void outlineChanged(WindowOutline& outline) = 0;
    virtual void outlineDestroyed(WindowOutline& outline) = 0;
    // The window that draws the outline; 0 while there is none.
    virtual winapi::WindowHandle outlineWindow(const WindowOutline& outline) = 0;

    // --- the user's session
    // Windows' list of programs that start at sign-in.
    virtual winapi::StartupRegistry& startupRegistry() = 0;
    // Puts the text (UTF-8) on the clipboard; false when the clipboard could
    // not be had (another program holds it open).
    virtual bool setClipboardText(const std::string& text) = 0;
};

} // namespace veilon::forms

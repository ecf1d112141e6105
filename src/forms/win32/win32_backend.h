#pragma once
// The win32 back end: every control is a real, standard Win32 control created
// from the form's layout, forms are owned by a hidden application window, the
// loop is the real message loop with SetTimer, modal forms and message boxes run
// nested loops, and the tray icon animates from a thread of its own. User input
// on a native control becomes the same model call a test makes.
// This header keeps <windows.h> out of its includers.
#include <cstdint>
#include <memory>

#include "forms/application.h"
#include "forms/backend.h"

namespace veilon::forms {

class Win32Backend : public Backend {
public:
    // The message the tray icon sends to the application window.
    static constexpr unsigned kTrayCallbackMessage = 0x8000 + 1; // WM_APP + 1

    Win32Backend();
    ~Win32Backend() override;
    void attach(Application& app) override;

    // Handles pending messages for about ms milliseconds (tests drive the real
    // loop with it); returns early once the application has terminated.
    void pump(std::uint32_t ms);
    // The native window of a control, or null.
    void* nativeWindow(const Control& control) const;
    // The native window of a tray-menu command: the app window that receives it.
    void* applicationNative() const;
    // How many animation frames the tray icon has shown so far.
    int trayFramesShown() const;

    winapi::WindowManager& windowManager() override;
    winapi::WindowHandle applicationWindow() override;
    void setTitle(const std::string& title) override;
    void realizeForm(Form& form) override;
    void destroyForm(Form& form) override;
    void setFormVisible(Form& form, bool visible, bool activate = true) override;
    bool formVisible(const Form& form) override;
    void bringToFront(Form& form) override;
    void focusChanged(Form& form) override;
    winapi::Point clientSize(const Form& form) override;
    void timerChanged(Timer& timer) override;
    void timerDestroyed(Timer& timer) override;
    void trayChanged(TrayIcon& tray) override;
    void trayDestroyed(TrayIcon& tray) override;
    void popupMenu(PopupMenu& menu, winapi::Point at) override;
    void post(std::function<void()> handler) override;
    void runLoop() override;
    void stopLoop() override;
    void endSession() override;
    void runModal(Form& form) override;
    void messageBox(const std::string& title, const std::string& text, MessageKind kind) override;
    bool confirm(const std::string& title, const std::string& text) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& value) override;
    std::optional<Color> colorDialog(const ColorDialog& dialog) override;
    void outlineChanged(WindowOutline& outline) override;
    void outlineDestroyed(WindowOutline& outline) override;
    winapi::WindowHandle outlineWindow(const WindowOutline& outline) override;
    winapi::StartupRegistry& startupRegistry() override;
    bool setClipboardText(const std::string& text) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace veilon::forms

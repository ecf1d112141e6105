#pragma once
// The headless back end: every form is a window of the simulated desktop, the
// event loop runs on the desktop's virtual clock that a test advances, and every
// dialog is answered by a script the test supplies.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/backend.h"
#include "forms/outline.h"
#include "forms/tray_keeper.h"
#include "winapi/sim_desktop.h"
#include "winapi/sim_startup_registry.h"

namespace veilon::forms {

enum class DialogKind { Message, Error, Confirm, Input, Color, Modal, Popup };

// One dialog as the program showed it.
struct DialogRecord {
    DialogKind kind;
    std::string title;
    std::string text;               // message text, input prompt, form name, popup menu name
    std::vector<std::string> items; // popup menu captions
};

// The test's answer. Confirm: ok is Yes. Input: ok and value. Color: ok and color.
// Popup: choose is the index of the item to click, -1 for none.
struct DialogAnswer {
    bool ok = true;
    std::string value;
    Color color = 0;
    int choose = -1;
};

class HeadlessBackend : public Backend, private TrayKeeper::Shell {
public:
    using Script = std::function<DialogAnswer(const DialogRecord&, Form* modalForm)>;

    explicit HeadlessBackend(winapi::SimDesktop& desktop);
    ~HeadlessBackend() override;
    void attach(Application& app) override { app_ = &app; }

    winapi::SimDesktop& desktop() { return desktop_; }

    // --- the loop on the virtual clock
    std::uint64_t now() const { return desktop_.now(); }
    // Delivers every tick due up to now + ms, each at its time; an overdue timer
    // (the clock jumped past it in a blocking call) fires once.
    void advance(std::uint64_t ms);
    // The longest that one turn of the loop (a handler and what it waited
    // for) held the clock, since the last call: how long posted input would
    // have waited.
    std::uint64_t takeLongestTurn();
    std::vector<std::string> firedTimers() const { return fired_; }

    // --- the end of the session, as the system tells the main window: asked
    // first (the close rule answers), then told it ends when granted. A test
    // may deliver it anywhere, inside a dialog's script or a wait. Answers
    // whether the end was granted.
    bool signOut();

    // --- dialogs: answered in order by the queued scripts; with none left,
    // messages are closed and everything else is cancelled.
    void answer(Script script) { scripts_.push_back(std::move(script)); }
    void answerOk(bool ok = true);
    std::size_t pendingAnswers() const { return scripts_.size(); }
    const std::vector<DialogRecord>& dialogs() const { return dialogs_; }
    void clearDialogs() { dialogs_.clear(); }

    // --- display scale
    // The dpi of the simulated monitor: forms realized from now on are placed at it.
    void setMonitorDpi(int dpi) { monitorDpi_ = dpi; }
    int monitorDpi() const { return monitorDpi_; }
    // The form moved to a monitor of another dpi: as the window manager does, it
    // suggests a rectangle (the client area scaled, the frame for the new dpi),
    // which the form takes before it lays itself out again.
    void moveToDpi(Form& form, int dpi);
    // The frame around a form's client area at dpi: left + right, top + bottom.
    winapi::Point frameSize(const Form& form, int dpi) const;

    // --- tray: what the program asked for
    struct TrayState {
        bool present = false;
        bool animated = false;
        std::string hint;
        int animationSwitches = 0;
    };
    const TrayState& tray() const { return trayState_; }

    // --- the notification area of the simulated shell: what it shows, and its faults
    // The icon as the notification area shows it; none when it is not there.
    const std::optional<TrayKeeper::Look>& trayInArea() const { return trayArea_; }
    // Every call of the tray icon on the shell, "add", "modify" or "remove", with
    // " failed" when refused.
    const std::vector<std::string>& shellCalls() const { return shellCalls_; }
    // A shell that is not ready (log-on) or hangs refuses every call.
    void setShellReady(bool ready) { shellReady_ = ready; }
    // The shell refuses its next n calls (busy, timed out).
    void refuseShellCalls(int n) { shellRefusals_ = n; }
    // The icon vanishes from the notification area (the shell crashed, or a program
    // removed it); nothing tells the program.
    void removeTrayIconBySystem() { trayArea_.reset(); }
    // The shell announces its start to every top-level window.
    void broadcastTaskbarCreated() { trayKeeper_.shellStarted(); }
    // The animation shows its next frame, as its own timer does (the first frame
    // comes when it is switched on).
    void stepTrayAnimation();
    // --- the outline window: a window of the simulated desktop
    struct OutlineState {
        winapi::WindowHandle window = 0; // 0 until first needed
        bool shown = false;
        winapi::Rect rect; // the window's rectangle: the outlined one
        int thickness = 0; // the frame's width at the monitor's dpi
        int windowsMade = 0;
        int shows = 0; // times the frame went on the screen
        int hides = 0; // times it went off
        int moves = 0; // times it moved to another rectangle while on the screen
    };
    const OutlineState& outline() const { return outlineState_; }

    // --- Backend
    winapi::WindowManager& windowManager() override { return desktop_; }
    winapi::WindowHandle applicationWindow() override;
    void setTitle(const std::string& title) override;
    void realizeForm(Form& form) override;
    void destroyForm(Form& form) override;
    void setFormVisible(Form& form, bool visible, bool activate = true) override;
    bool formVisible(const Form& form) override;
    void bringToFront(Form& form) override { desktop_.bringToTop(form.handle()); }
    winapi::Point clientSize(const Form& form) override;
    void timerChanged(Timer& timer) override;
    void timerDestroyed(Timer& timer) override;
    void trayChanged(TrayIcon& tray) override;
    void trayDestroyed(TrayIcon& tray) override;
    void popupMenu(PopupMenu& menu, winapi::Point at) override;
    void post(std::function<void()> handler) override { posted_.push_back(std::move(handler)); }
    void runLoop() override {}
    void runModal(Form& form) override;
    void messageBox(const std::string& title, const std::string& text, MessageKind kind) override;
    bool confirm(const std::string& title, const std::string& text) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& value) override;
    std::optional<Color> colorDialog(const ColorDialog& dialog) override;
    void outlineChanged(WindowOutline& outline) override;
    void outlineDestroyed(WindowOutline& outline) override;
    winapi::WindowHandle outlineWindow(const WindowOutline& outline) override;
    winapi::StartupRegistry& startupRegistry() override { return startup_; }
    bool setClipboardText(const std::string& text) override {
        if (!clipboardFree_) return false;
        clipboard_ = text;
        return true;
    }

    // --- the session: the start-up lists as a test states them, and the clipboard
    winapi::SimStartupRegistry& startup() { return startup_; }
    const std::string& clipboard() const { return clipboard_; }
    // Another program holds the clipboard open: nothing can be put on it.
    void setClipboardFree(bool free) { clipboardFree_ = free; }

private:
    DialogAnswer ask(DialogRecord record, Form* form, DialogAnswer fallback);
    // TrayKeeper::Shell
    // Whether the shell does a call it would do (`done`); logs it.
    bool shellAnswers(const char* call, bool done);
    bool add(const TrayKeeper::Look& look) override;
    bool modify(const TrayKeeper::Look& look) override;
    bool remove() override;
    void retryLater() override;

    struct Armed {
        Timer* timer;
        std::uint64_t due;
        std::uint64_t sequence;
    };
    winapi::SimDesktop& desktop_;
    Application* app_ = nullptr;
    winapi::WindowHandle appWindow_ = 0;
    std::vector<Armed> armed_;
    std::vector<std::function<void()>> posted_;
    std::uint64_t longestTurn_ = 0;
    // What the loop takes each time it turns, before timers: what the
    // window manager has for it, then the posted handlers. True when
    // something ran.
    bool takeMessages();
    void turn(const std::function<void()>& handler);
    std::uint64_t sequence_ = 0;
    std::vector<std::string> fired_;
    std::deque<Script> scripts_;
    std::vector<DialogRecord> dialogs_;
    TrayState trayState_;
    std::optional<TrayKeeper::Look> trayArea_;
    std::vector<std::string> shellCalls_;
    bool shellReady_ = true;
    int shellRefusals_ = 0;
    std::optional<std::uint64_t> trayRetryDue_;
    std::vector<int> trayFrames_;
    std::size_t nextTrayFrame_ = 0;
    TrayKeeper trayKeeper_{*this};
    OutlineState outlineState_;
    int monitorDpi_ = 96;
    winapi::SimStartupRegistry startup_;
    std::string clipboard_;
    bool clipboardFree_ = true;
};

// Frame metrics of headless forms at 96 dpi, so layouts come out as at design size.
inline constexpr int kHeadlessBorder = 4;
inline constexpr int kHeadlessCaption = 19;
inline constexpr int kHeadlessToolCaption = 15;
inline constexpr int kHeadlessMenu = 19;

} // namespace veilon::forms

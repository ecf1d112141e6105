/*
 * Runs forms, timers, dialogs and a tray icon against a simulated desktop. advance() is the
 * engine: it alternates posted handlers with the next due timer, tray retry or desktop arrival,
 * and moves the virtual clock only as far as each needs. Handlers go through turn(), which
 * measures how long they held that clock. Dialogs don't wait for anyone: ask() records them and
 * takes the front script's answer at once. Form sizes are a client area plus frameSize() at some
 * dpi, so realizeForm, moveToDpi and clientSize all have to use the same frame.
 */
#include "forms/headless/headless_backend.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "forms/scaling.h"
#include "winapi/constants.h"

namespace veilon::forms {

using winapi::SimDesktop;
using winapi::SimWindowSpec;

namespace {
// Keeps a form's caption on the simulated desktop in step with the form.
class FormPeer : public ControlPeer {
public:
    FormPeer(winapi::SimDesktop& desktop, Form& form) : desktop_(desktop), form_(form) {}
    void changed(Change what) override {
        if (what == Change::Text) desktop_.setCaption(form_.handle(), form_.caption());
    }

private:
    winapi::SimDesktop& desktop_;
    Form& form_;
};
} // namespace

HeadlessBackend::HeadlessBackend(winapi::SimDesktop& desktop) : desktop_(desktop) {}

HeadlessBackend::~HeadlessBackend() = default;

// Created on first use and cached; a handle of 0 means not created yet. setTitle() may therefore
// be the call that creates it.
winapi::WindowHandle HeadlessBackend::applicationWindow() {
    if (!appWindow_) {
        // The framework's hidden application window that owns the forms.
        SimWindowSpec desc;
        desc.thread = SimDesktop::kProgramThread;
        desc.visible = false;
        desc.className = "TApplication";
        desc.rect = {0, 0, 0, 0};
        desc.style =
            winapi::WS_POPUP | winapi::WS_CAPTION | winapi::WS_SYSMENU | winapi::WS_MINIMIZEBOX;
        desc.module = "C:\\Veilon\\veilon.exe";
        desc.ownThread = true;
        desc.processId = winapi::SimDesktop::kOwnProcessId;
        appWindow_ = desktop_.create(desc);
    }
    return appWindow_;
}

void HeadlessBackend::setTitle(const std::string& title) {
    desktop_.setCaption(applicationWindow(), title);
}

// Each part is scaled on its own before summing, so rounding falls on the parts and not on the
// total. At 96 dpi a sizeable form has 4 + 4 = 8 across and 8 + 19 = 27 down, or 46 with a menu.
winapi::Point HeadlessBackend::frameSize(const Form& form, int dpi) const {
    int caption =
        form.borderStyle == BorderStyle::ToolWindow ? kHeadlessToolCaption : kHeadlessCaption;
    int border = scaleToDpi(kHeadlessBorder, dpi);
    return {2 * border, 2 * border + scaleToDpi(caption, dpi) +
                            (form.menu ? scaleToDpi(kHeadlessMenu, dpi) : 0)};
}

void HeadlessBackend::realizeForm(Form& form) {
    SimWindowSpec desc;
    desc.thread = SimDesktop::kProgramThread;
    desc.className = "T" + form.name();
    desc.caption = form.caption();
    desc.visible = form.Control::visible();
    desc.module = "C:\\Veilon\\veilon.exe";
    desc.processId = winapi::SimDesktop::kOwnProcessId;
    form.setDpi(monitorDpi_);
    // The design client area scaled, in the frame for the monitor's dpi.
    winapi::Point client{form.designClientWidth(), form.designClientHeight()};
    // Design bounds include the frame, so the 96 dpi frame comes off first and only the client
    // area is scaled. Bounds of 308 x 227 without a menu give a client of 300 x 200.
    if (!form.sizedByClient()) {
        winapi::Point frame96 = frameSize(form, kDesignDpi);
        client = {form.designBounds().width() - frame96.x,
                  form.designBounds().height() - frame96.y};
    }
    winapi::Point frame = frameSize(form, monitorDpi_);
    int w = scaleToDpi(client.x, monitorDpi_) + frame.x;
    int h = scaleToDpi(client.y, monitorDpi_) + frame.y;
    // Centring is within 1280 x 1024; a form larger than that gets a negative left or top.
    int left = form.centered ? (1280 - w) / 2 : form.left();
    int top = form.centered ? (1024 - h) / 2 : form.top();
    form.place(left, top, w, h);
    desc.rect = {left, top, left + w, top + h};
    desc.style = winapi::WS_CAPTION | winapi::WS_SYSMENU | winapi::WS_CLIPCHILDREN;
    if (form.borderStyle == BorderStyle::Sizeable) desc.style |= winapi::WS_THICKFRAME;
    if (form.stayOnTop) desc.exStyle |= winapi::WS_EX_TOPMOST;
    if (form.borderStyle == BorderStyle::ToolWindow) desc.exStyle |= winapi::WS_EX_TOOLWINDOW;
    desc.ownThread = true;
    form.setHandle(desktop_.create(desc));
    // The peer uses the form's handle on each caption change, so it is attached only once the
    // window exists.
    form.attachPeer(std::make_unique<FormPeer>(desktop_, form));
}

// Keeps the top left corner and scales only the client area, rounding to nearest: a client 301
// wide going from 96 to 144 dpi becomes (301 * 144 + 48) / 96 = 452. The old dpi is read first
// because setDpi replaces it, and clientSize() at the end relies on both the new dpi and the new
// size.
void HeadlessBackend::moveToDpi(Form& form, int dpi) {
    int oldDpi = form.dpi();
    winapi::Point oldFrame = frameSize(form, oldDpi), frame = frameSize(form, dpi);
    int clientW = form.width() - oldFrame.x, clientH = form.height() - oldFrame.y;
    int w = (clientW * dpi + oldDpi / 2) / oldDpi + frame.x;
    int h = (clientH * dpi + oldDpi / 2) / oldDpi + frame.y;
    form.setDpi(dpi);
    form.place(form.left(), form.top(), w, h);
    desktop_.setRect(form.handle(), {form.left(), form.top(), form.left() + w, form.top() + h});
    winapi::Point client = clientSize(form);
    form.relayout(client.x, client.y);
}

void HeadlessBackend::destroyForm(Form& form) {
    // The peer goes first, so that no caption change can reach a window already destroyed.
    form.detachPeer();
    desktop_.destroy(form.handle());
    form.setHandle(0);
}

void HeadlessBackend::setFormVisible(Form& form, bool visible, bool) {
    desktop_.setVisible(form.handle(), visible);
}

bool HeadlessBackend::formVisible(const Form& form) {
    return desktop_.hasVisibleBit(form.handle());
}

winapi::Point HeadlessBackend::clientSize(const Form& form) {
    winapi::Point frame = frameSize(form, form.dpi());
    return {form.width() - frame.x, form.height() - frame.y};
}

// Removing before adding keeps a timer in the list at most once. A running timer starts a full
// interval from now, and its new sequence puts it behind others due at the same time.
void HeadlessBackend::timerChanged(Timer& timer) {
    armed_.erase(std::remove_if(armed_.begin(), armed_.end(),
                                [&](const Armed& a) { return a.timer == &timer; }),
                 armed_.end());
    if (timer.running()) armed_.push_back({&timer, now() + timer.interval(), sequence_++});
}

void HeadlessBackend::timerDestroyed(Timer& timer) {
    // The list holds plain pointers, so an entry left behind would make advance() use a dead
    // timer.
    armed_.erase(std::remove_if(armed_.begin(), armed_.end(),
                                [&](const Armed& a) { return a.timer == &timer; }),
                 armed_.end());
}

std::uint64_t HeadlessBackend::takeLongestTurn() {
    return std::exchange(longestTurn_, 0);
}

// Only virtual time counts: a handler that computes without moving the clock measures 0. Time
// spent in a nested advance() belongs to the outer turn as well.
void HeadlessBackend::turn(const std::function<void()>& handler) {
    const std::uint64_t start = now();
    if (app_)
        app_->dispatch(handler);
    else
        handler();
    longestTurn_ = std::max(longestTurn_, now() - start);
}

bool HeadlessBackend::takeMessages() {
    desktop_.retrieveMessages();
    if (posted_.empty()) return false;
    std::vector<std::function<void()>> handlers;
    // Swapping lets handlers post more while these run without disturbing the iteration; what they
    // post waits for the next call.
    handlers.swap(posted_);
    for (const auto& handler : handlers)
        turn(handler);
    return true;
}

// The target is fixed at the start, and queued handlers go before any timer. If the application
// terminates, no more timers fire, but the clock still reaches the target.
void HeadlessBackend::advance(std::uint64_t ms) {
    const std::uint64_t target = now() + ms;
    int turnsWithoutTime = 0;
    while (!(app_ && app_->terminated())) {
        const std::uint64_t before = now();
        if (takeMessages()) {
            turnsWithoutTime = now() == before ? turnsWithoutTime + 1 : 0;
            if (turnsWithoutTime > 100000)
                throw std::logic_error("the loop posts to itself without end");
            continue;
        }
        auto next =
            std::min_element(armed_.begin(), armed_.end(), [](const Armed& a, const Armed& b) {
                // Timers due at the same moment fire in the order they were armed.
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
        // The tray icon's retry timer, which no handler sees.
        if (trayRetryDue_ && *trayRetryDue_ <= target &&
            (next == armed_.end() || *trayRetryDue_ < next->due)) {
            if (*trayRetryDue_ > now()) desktop_.advanceClock(*trayRetryDue_ - now());
            // Cleared before the attempt, so a retry() that returns false leaves nothing armed.
            trayRetryDue_.reset();
            if (trayKeeper_.retry()) trayRetryDue_ = now() + TrayKeeper::kRetryInterval;
            continue;
        }
        // Something arrives for the loop (a thread answers, a change ends)
        // before the next timer: the loop wakes for it.
        const std::uint64_t arrival = desktop_.nextArrival();
        // An arrival of 0 means nothing is coming. Only the clock moves here; takeMessages() on
        // the next pass collects what arrived.
        if (arrival != 0 && arrival <= target && (next == armed_.end() || arrival < next->due)) {
            desktop_.advanceClock(arrival - now());
            continue;
        }
        if (next == armed_.end() || next->due > target) break;
        if (next->due > now()) desktop_.advanceClock(next->due - now());
        // Copied out because the handler may change the armed list and invalidate the iterator.
        Timer* timer = next->timer;
        // The next tick counts from this one; a handler that changes the timer
        // re-arms it itself.
        next->due = now() + timer->interval();
        next->sequence = sequence_++;
        fired_.push_back(timer->name() + "@" + std::to_string(now()));
        turn([timer] { timer->fire(); });
    }
    // A handler may already have carried the clock past the target; it is never turned back.
    if (now() < target) desktop_.advanceClock(target - now());
    takeMessages();
}

void HeadlessBackend::trayChanged(TrayIcon& tray) {
    // An empty frame list means no animation is running. It has to be checked before the branches
    // below fill or clear the list.
    const bool animationStarts = tray.present() && tray.animated() && trayFrames_.empty();
    if (tray.animated() != trayState_.animated) ++trayState_.animationSwitches;
    trayState_.present = tray.present();
    trayState_.animated = tray.animated();
    trayState_.hint = tray.hint();
    if (!tray.present()) {
        trayFrames_.clear();
        trayKeeper_.hide();
        return;
    }
    if (tray.animated()) {
        // A new tip goes with the frame of the moment.
        trayKeeper_.show({animationStarts ? tray.iconId : trayKeeper_.look().picture, tray.hint()});
        if (animationStarts && !tray.frameIds.empty()) {
            trayFrames_ = tray.frameIds;
            nextTrayFrame_ = 0;
            // Shows frame 0 at once and leaves the next step at frame 1, or at 0 again when there
            // is a single frame.
            stepTrayAnimation();
        }
    } else {
        trayFrames_.clear();
        trayKeeper_.show({tray.iconId, tray.hint()});
    }
}

void HeadlessBackend::trayDestroyed(TrayIcon&) {
    trayState_.present = false;
    trayFrames_.clear();
    trayKeeper_.hide();
}

void HeadlessBackend::stepTrayAnimation() {
    if (trayFrames_.empty()) return;
    trayKeeper_.showPicture(trayFrames_[nextTrayFrame_]);
    nextTrayFrame_ = (nextTrayFrame_ + 1) % trayFrames_.size();
}

bool HeadlessBackend::shellAnswers(const char* call, bool done) {
    // A busy shell lets the call time out, whatever it would have done.
    bool ok = shellReady_ && shellRefusals_ == 0 && done;
    // Refusals are used up only while the shell is ready. After refuseShellCalls(2) the next two
    // calls fail, even those it would have turned down anyway, and the third is judged on its own
    // merits.
    if (shellReady_ && shellRefusals_ > 0) --shellRefusals_;
    shellCalls_.push_back(std::string(call) + (ok ? "" : " failed"));
    return ok;
}

bool HeadlessBackend::add(const TrayKeeper::Look& look) {
    // The shell refuses a second icon of the same window and id.
    if (!shellAnswers("add", !trayArea_)) return false;
    trayArea_ = look;
    return true;
}

bool HeadlessBackend::modify(const TrayKeeper::Look& look) {
    // With no icon in the area this fails, which is how a vanished icon shows up to the caller.
    if (!shellAnswers("modify", trayArea_.has_value())) return false;
    trayArea_ = look;
    return true;
}

bool HeadlessBackend::remove() {
    if (!shellAnswers("remove", trayArea_.has_value())) return false;
    trayArea_.reset();
    return true;
}

void HeadlessBackend::retryLater() {
    trayRetryDue_ = now() + TrayKeeper::kRetryInterval;
}

// Without a main form the end is granted and endSession() is not called. Without a close handler
// the answer stays true.
bool HeadlessBackend::signOut() {
    Form* main = app_ ? app_->mainForm() : nullptr;
    if (!main) return true;
    bool canClose = true;
    if (main->OnCloseQuery) app_->dispatch([&] { main->OnCloseQuery(*main, canClose); });
    if (canClose) app_->endSession();
    return canClose;
}

DialogAnswer HeadlessBackend::ask(DialogRecord record, Form* form, DialogAnswer fallback) {
    dialogs_.push_back(record);
    if (scripts_.empty()) return fallback;
    // Taken off the queue before it runs, since a script may open another dialog, which then gets
    // the next script.
    Script script = std::move(scripts_.front());
    scripts_.pop_front();
    return script(record, form);
}

void HeadlessBackend::answerOk(bool ok) {
    answer([ok](const DialogRecord&, Form*) {
        DialogAnswer a;
        a.ok = ok;
        return a;
    });
}

void HeadlessBackend::popupMenu(PopupMenu& menu, winapi::Point) {
    DialogRecord record{DialogKind::Popup, "", menu.name(), {}};
    for (const auto& item : menu.items())
        record.items.push_back(item->caption());
    DialogAnswer a = ask(record, nullptr, DialogAnswer{false, "", 0, -1});
    // The default answer has choose at -1, so a script from answerOk() clicks nothing.
    if (a.choose >= 0 && static_cast<std::size_t>(a.choose) < menu.count() && app_)
        menu.item(static_cast<std::size_t>(a.choose))->userClick(*app_);
}

void HeadlessBackend::runModal(Form& form) {
    // The script acts on the form itself; with none the dialog is closed at once,
    // as if cancelled.
    ask({DialogKind::Modal, form.caption(), form.name(), {}}, &form, {});
    if (form.modalResult() == ModalResult::None) form.setModalResult(ModalResult::Cancel);
}

void HeadlessBackend::messageBox(const std::string& title, const std::string& text,
                                 MessageKind kind) {
    ask({kind == MessageKind::Error ? DialogKind::Error : DialogKind::Message, title, text, {}},
        nullptr, {});
}

bool HeadlessBackend::confirm(const std::string& title, const std::string& text) {
    return ask({DialogKind::Confirm, title, text, {}}, nullptr, DialogAnswer{false, "", 0, -1}).ok;
}

// An accepted answer returns the script's own value, not the proposed one: after answerOk() the
// result is an empty string.
std::optional<std::string> HeadlessBackend::inputBox(const std::string& caption,
                                                     const std::string& prompt,
                                                     const std::string& value) {
    DialogAnswer a =
        ask({DialogKind::Input, caption, prompt, {}}, nullptr, DialogAnswer{false, value, 0, -1});
    if (!a.ok) return std::nullopt;
    return a.value;
}

std::optional<Color> HeadlessBackend::colorDialog(const ColorDialog& dialog) {
    DialogAnswer a =
        ask({DialogKind::Color, "", "", {}}, nullptr, DialogAnswer{false, "", dialog.color, -1});
    if (!a.ok) return std::nullopt;
    return a.color;
}

void HeadlessBackend::outlineChanged(WindowOutline& outline) {
    OutlineState& state = outlineState_;
    if (!outline.frameShown()) {
        if (desktop_.exists(state.window)) desktop_.setVisible(state.window, false);
        if (state.shown) ++state.hides;
        state.shown = false;
        return;
    }
    if (!desktop_.exists(state.window)) {
        SimWindowSpec desc;
        desc.thread = SimDesktop::kProgramThread;
        desc.className = "VeilonOutline";
        desc.visible = false;
        desc.module = "C:\\Veilon\\veilon.exe";
        desc.processId = winapi::SimDesktop::kOwnProcessId;
        desc.style = winapi::WS_POPUP;
        // Layered and transparent together let mouse input through to the windows below, and
        // no-activate keeps a click from activating it.
        desc.exStyle = winapi::WS_EX_TOPMOST | winapi::WS_EX_TOOLWINDOW | winapi::WS_EX_NOACTIVATE |
                       winapi::WS_EX_LAYERED | winapi::WS_EX_TRANSPARENT;
        desc.ownThread = true;
        state.window = desktop_.create(desc);
        ++state.windowsMade;
    }
    // The desktop is asked too, so a frame hidden or recreated behind this state's back counts as
    // a new show and not as a move.
    const bool wasShown = state.shown && desktop_.hasVisibleBit(state.window);
    if (wasShown && !(state.rect == outline.rect())) ++state.moves;
    state.rect = outline.rect();
    state.thickness = scaleToDpi(WindowOutline::kDesignThickness, monitorDpi_);
    desktop_.setRect(state.window, state.rect);
    desktop_.bringToTop(state.window);
    desktop_.setVisible(state.window, true);
    if (!wasShown) ++state.shows;
    state.shown = true;
}

void HeadlessBackend::outlineDestroyed(WindowOutline&) {
    if (desktop_.exists(outlineState_.window)) desktop_.destroy(outlineState_.window);
    // Zero makes the next outlineChanged() create a fresh window; the counters carry on.
    outlineState_.window = 0;
    outlineState_.shown = false;
}

winapi::WindowHandle HeadlessBackend::outlineWindow(const WindowOutline&) {
    return desktop_.exists(outlineState_.window) ? outlineState_.window : 0;
}

} // namespace veilon::forms

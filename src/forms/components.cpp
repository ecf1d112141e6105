#include "forms/components.h"

#include "forms/application.h"

namespace veilon::forms {

MenuItem::MenuItem(std::string name, std::string caption, MenuItem* parent)
    : name_(std::move(name)), caption_(std::move(caption)), parent_(parent) {}

MenuItem* MenuItem::add(std::string name, std::string caption, MenuNotify onClick) {
    items_.push_back(std::make_unique<MenuItem>(std::move(name), std::move(caption), this));
    items_.back()->OnClick = std::move(onClick);
    touch();
    return items_.back().get();
}

MenuItem* MenuItem::insert(std::size_t index, std::string name, std::string caption,
                           MenuNotify onClick) {
    if (index > items_.size()) index = items_.size();
    auto at = items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index),
                            std::make_unique<MenuItem>(std::move(name), std::move(caption), this));
    (*at)->OnClick = std::move(onClick);
    touch();
    return at->get();
}

void MenuItem::setCaption(std::string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    touch();
}

void MenuItem::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    touch();
}

void MenuItem::setShortCut(std::string keys) {
    shortCut_ = std::move(keys);
    touch();
}

void MenuItem::userOpen(Application& app) {
    if (OnOpen) app.dispatch([this] { OnOpen(*this); });
}

void MenuItem::clear() {
    items_.clear();
    touch();
}

void MenuItem::touch() {
    for (MenuItem* m = this; m; m = m->parent_)
        ++m->revision_;
}

std::uint64_t MenuItem::revision() const {
    return revision_;
}

void MenuItem::userClick(Application& app) {
    if (OnClick) app.dispatch([this] { OnClick(*this); });
}

Timer::Timer(Application& app, std::string name, std::uint32_t interval, bool enabled)
    : app_(app), name_(std::move(name)), interval_(interval), enabled_(enabled) {
    app_.backend().timerChanged(*this);
}

Timer::~Timer() {
    app_.backend().timerDestroyed(*this);
}

void Timer::setInterval(std::uint32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    app_.backend().timerChanged(*this);
}

void Timer::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    app_.backend().timerChanged(*this);
}

void Timer::fire() {
    // Ticks that a nested loop delivers while the forms are still being created
    // (a message box at start-up) are dropped: the next one comes all the same.
    if (running() && app_.running() && OnTimer) OnTimer(*this);
}

TrayIcon::TrayIcon(Application& app, std::string name) : app_(app) {
    (void)name;
}

TrayIcon::~TrayIcon() {
    app_.backend().trayDestroyed(*this);
}

void TrayIcon::setHint(std::string hint) {
    hint_ = std::move(hint);
    if (present_) app_.backend().trayChanged(*this);
}

void TrayIcon::setAnimated(bool on) {
    if (on == animated_) return;
    animated_ = on;
    if (present_) app_.backend().trayChanged(*this);
}

void TrayIcon::setPresent(bool on) {
    if (on == present_) return;
    present_ = on;
    app_.backend().trayChanged(*this);
}

// The notification area's messages may be sent, and then they arrive inside
// any wait that answers sent messages: a change to another program's window
// waiting for its worker among them. What the user asked for then runs at the
// loop's next turn, after the change, never inside it.
bool TrayIcon::deferredDuringChange(std::function<void()> action) {
    if (!app_.windowManager().InChangeWait()) return false;
    app_.post(std::move(action));
    return true;
}

void TrayIcon::userClick() {
    if (deferredDuringChange([this] { userClick(); })) return;
    if (OnClick) app_.dispatch([this] { OnClick(*this, MouseButton::Left); });
}

void TrayIcon::userRightClick(winapi::Point at) {
    if (deferredDuringChange([this, at] { userRightClick(at); })) return;
    if (!popupMenu) return;
    PopupMenu& menu = *popupMenu;
    app_.dispatch([&] {
        if (menu.OnPopup) menu.OnPopup(menu);
    });
    app_.backend().popupMenu(menu, at);
}

void TrayIcon::userDblClick() {
    if (deferredDuringChange([this] { userDblClick(); })) return;
    // A double click is press, release, press, release: each release is a click
    // too, the second press the double click.
    userClick();
    userDoubleClickMessage();
    userClick();
}

void TrayIcon::userDoubleClickMessage() {
    if (deferredDuringChange([this] { userDoubleClickMessage(); })) return;
    if (OnDblClick) app_.dispatch([this] { OnDblClick(*this); });
}

} // namespace veilon::forms

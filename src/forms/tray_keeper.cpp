#include "forms/tray_keeper.h"

namespace veilon::forms {

void TrayKeeper::putBack() {
    // An add that timed out may have taken effect all the same: then the icon is
    // there and only a change reaches it.
    inArea_ = shell_.add(look_) || shell_.modify(look_);
    if (!inArea_) shell_.retryLater();
}

void TrayKeeper::show(const Look& look) {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = true;
    look_ = look;
    if (inArea_ && shell_.modify(look_)) return;
    putBack();
}

void TrayKeeper::showPicture(int picture) {
    std::lock_guard<std::mutex> lock(mutex_);
    look_.picture = picture;
    if (!wanted_ || !inArea_) return; // the retry adds it with the picture of its moment
    if (shell_.modify(look_)) return;
    // Gone (the shell restarted, or a program removed it): the GUI thread puts it back.
    inArea_ = false;
    shell_.retryLater();
}

void TrayKeeper::hide() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Also when the last add seemed to fail: it may have taken effect.
    if (wanted_) shell_.remove();
    wanted_ = false;
    inArea_ = false;
}

void TrayKeeper::shellStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    inArea_ = false;
    if (wanted_) putBack();
}

bool TrayKeeper::retry() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wanted_ || inArea_) return false;
    inArea_ = shell_.add(look_) || shell_.modify(look_);
    return !inArea_;
}

TrayKeeper::Look TrayKeeper::look() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return look_;
}

bool TrayKeeper::inArea() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inArea_;
}

} // namespace veilon::forms

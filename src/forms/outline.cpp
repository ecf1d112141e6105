/*
 * Blinks or holds a frame by stepping a phase number on a timer, and tells the back end once the
 * new state is set.
 */
#include "forms/outline.h"

#include "forms/application.h"

namespace veilon::forms {

WindowOutline::WindowOutline(Application& app, std::string name)
    : app_(app), name_(std::move(name)), phaseTimer_(app, name_ + "Phase", kShownMs, false) {
    phaseTimer_.OnTimer = [this](Timer&) { nextPhase(); };
}

WindowOutline::~WindowOutline() {
    app_.backend().outlineDestroyed(*this);
}

winapi::WindowHandle WindowOutline::handle() const {
    return app_.backend().outlineWindow(*this);
}

void WindowOutline::flash(const winapi::Rect& rect) {
    // frameShown() is true while held_ is set, so a leftover hold would keep the frame on through
    // the hidden phases.
    held_ = false;
    rect_ = rect;
    enterPhase(1);
}

void WindowOutline::hold(const winapi::Rect& rect) {
    if (held_ && rect == rect_) return;
    rect_ = rect;
    phase_ = 0;
    phaseTimer_.setEnabled(false);
    held_ = true;
    app_.backend().outlineChanged(*this);
}

void WindowOutline::stop() {
    if (!running()) return;
    held_ = false;
    enterPhase(0);
}

void WindowOutline::nextPhase() {
    // With kFlashes at 3 the phases run from 1 to 5; after 5, 5 + 1 < 6 fails and phase 0 ends it.
    enterPhase(phase_ + 1 < 2 * kFlashes ? phase_ + 1 : 0);
}

void WindowOutline::enterPhase(int phase) {
    phase_ = phase;
    // Each phase counts its own length from its start.
    phaseTimer_.setEnabled(false);
    if (phase_ > 0) {
        phaseTimer_.setInterval(frameShown() ? kShownMs : kHiddenMs);
        phaseTimer_.setEnabled(true);
    }
    app_.backend().outlineChanged(*this);
}

} // namespace veilon::forms

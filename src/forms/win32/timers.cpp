// Timers as SetTimer timers of the application window.
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

void Win32Backend::timerChanged(Timer& timer) {
    auto it = impl_->timerIds.find(&timer);
    if (!timer.running()) {
        if (it != impl_->timerIds.end()) KillTimer(impl_->appWindow, it->second);
        return;
    }
    UINT_PTR id;
    if (it == impl_->timerIds.end()) {
        id = impl_->nextTimerId++;
        impl_->timerIds[&timer] = id;
        impl_->timersById[id] = &timer;
    } else {
        id = it->second;
    }
    // Setting an existing timer again restarts its count.
    SetTimer(impl_->appWindow, id, timer.interval(), nullptr);
}

void Win32Backend::timerDestroyed(Timer& timer) {
    auto it = impl_->timerIds.find(&timer);
    if (it == impl_->timerIds.end()) return;
    KillTimer(impl_->appWindow, it->second);
    impl_->timersById.erase(it->second);
    impl_->timerIds.erase(it);
}

} // namespace veilon::forms

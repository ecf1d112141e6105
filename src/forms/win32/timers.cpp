// Timers as SetTimer timers of the application window; which of them tick, and
// in what order, the schedule decides (forms/timer_schedule.h).
#include "forms/win32/win32_impl.h"

namespace veilon::forms {

double Win32Backend::Impl::SystemTimers::now() {
    // Counts per millisecond, worked out once since the frequency is fixed while the system runs:
    // at 10,000,000 counts a second this is 10,000, so 25,000 counts give 2.5 ms.
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perMs;
}

// With no callback the tick arrives as WM_TIMER in appMessage, which hands it to timerMessage.
// Setting an id again replaces its timer.
void Win32Backend::Impl::SystemTimers::set(std::uintptr_t id, std::uint32_t interval) {
    SetTimer(impl.appWindow, id, interval, nullptr);
}

void Win32Backend::Impl::SystemTimers::kill(std::uintptr_t id) {
    KillTimer(impl.appWindow, id);
}

void Win32Backend::Impl::timerMessage(UINT_PTR id) {
    if (id == win32::kTrayRetryTimer) {
        // SetTimer repeats, so the retries go on until the keeper returns false.
        if (!trayKeeper.retry()) KillTimer(appWindow, id);
        return;
    }
    if (app) timers.message(id);
}

void Win32Backend::Impl::tickDueTimers() {
    if (app) timers.tickDue();
}

void Win32Backend::timerChanged(Timer& timer) {
    if (timer.running())
        impl_->timers.arm(timer);
    else
        impl_->timers.disarm(timer);
}

void Win32Backend::timerDestroyed(Timer& timer) {
    impl_->timers.disarm(timer);
}

} // namespace veilon::forms

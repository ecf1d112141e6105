// Timers as SetTimer timers of the application window. The system's messages
// wake the loop; which timers tick, and in what order, follows their own due
// times, so timers tick in the order their intervals make them fall due.
#include <algorithm>
#include <vector>

#include "forms/win32/win32_impl.h"

namespace veilon::forms {

namespace {
// How much earlier than our reckoning the system may deliver a timer's message
// (one tick of its clock).
constexpr double kEarlyWakeMs = 16;

double nowMs() {
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perMs;
}
} // namespace

void Win32Backend::Impl::armTimer(Timer& timer, UINT_PTR id) {
    // Setting an existing timer again restarts its count.
    SetTimer(appWindow, id, timer.interval(), nullptr);
    timerDue[&timer] = TimerDue{nowMs() + timer.interval(), ++armCount};
}

void Win32Backend::Impl::timerMessage(UINT_PTR id) {
    auto it = timersById.find(id);
    if (it != timersById.end()) tickDueTimers(it->second);
}

void Win32Backend::Impl::tickDueTimers(Timer* trigger) {
    if (!app) return;
    const double now = nowMs();
    struct Due {
        Timer* timer;
        TimerDue when;
    };
    std::vector<Due> due;
    for (const auto& [timer, when] : timerDue)
        // The system may wake us a little before our own reckoning of the
        // timer it woke us for; a message for a timer re-armed since is stale.
        if (when.due <= now || (timer == trigger && when.due <= now + kEarlyWakeMs))
            due.push_back({timer, when});
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.when.due != b.when.due ? a.when.due < b.when.due : a.when.armed < b.when.armed;
    });
    for (const Due& d : due) {
        // A handler before this one may have stopped, re-armed or destroyed it.
        auto it = timerDue.find(d.timer);
        if (it == timerDue.end() || it->second.armed != d.when.armed) continue;
        Timer* timer = d.timer;
        if (timer == trigger) {
            // The system counts this one's next period from now.
            it->second.due = now + timer->interval();
        } else {
            // Ticked ahead of its own message: restart its count from now.
            armTimer(*timer, timerIds[timer]);
        }
        app->dispatch([timer] { timer->fire(); });
    }
}

void Win32Backend::timerChanged(Timer& timer) {
    auto it = impl_->timerIds.find(&timer);
    if (!timer.running()) {
        if (it != impl_->timerIds.end()) KillTimer(impl_->appWindow, it->second);
        impl_->timerDue.erase(&timer);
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
    impl_->armTimer(timer, id);
}

void Win32Backend::timerDestroyed(Timer& timer) {
    auto it = impl_->timerIds.find(&timer);
    if (it == impl_->timerIds.end()) return;
    KillTimer(impl_->appWindow, it->second);
    impl_->timerDue.erase(&timer);
    impl_->timersById.erase(it->second);
    impl_->timerIds.erase(it);
}

} // namespace veilon::forms

#include "forms/timer_schedule.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace veilon::forms {

TimerSchedule::TimerSchedule(SystemTimers& system, std::uintptr_t firstId)
    : system_(system), nextId_(firstId) {}

void TimerSchedule::arm(Timer& timer) {
    Entry& e = entries_[&timer];
    if (e.id) {
        system_.kill(e.id);
        byId_.erase(e.id);
    }
    e.id = nextId_++;
    byId_[e.id] = &timer;
    system_.set(e.id, timer.interval());
    e.due = system_.now() + timer.interval();
    e.armed = ++armCount_;
}

void TimerSchedule::disarm(Timer& timer) {
    auto it = entries_.find(&timer);
    if (it == entries_.end()) return;
    system_.kill(it->second.id);
    byId_.erase(it->second.id);
    entries_.erase(it);
}

void TimerSchedule::disarmAll() {
    for (auto& [timer, e] : entries_)
        system_.kill(e.id);
    entries_.clear();
    byId_.clear();
}

void TimerSchedule::message(std::uintptr_t id) {
    auto it = byId_.find(id);
    // An id armed no more: sent before the timer was armed again, stopped or destroyed.
    if (it != byId_.end()) pass(it->second);
}

void TimerSchedule::tickDue() {
    pass(nullptr);
}

void TimerSchedule::pass(Timer* trigger) {
    const double now = system_.now();
    struct Due {
        Timer* timer;
        Entry when;
    };
    std::vector<Due> due;
    for (const auto& [timer, e] : entries_)
        // The system's message may come a little before our reckoning (its clock is
        // coarser); it is a tick all the same.
        if (timer == trigger || e.due <= now) due.push_back({timer, e});
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.when.due != b.when.due ? a.when.due < b.when.due : a.when.armed < b.when.armed;
    });
    for (const Due& d : due) {
        // A handler before this one may have stopped, re-armed or destroyed it, or a
        // nested loop in it (a modal dialog) may have ticked it on its own message.
        auto it = entries_.find(d.timer);
        if (it == entries_.end() || it->second.armed != d.when.armed ||
            it->second.ticks != d.when.ticks)
            continue;
        Timer* timer = d.timer;
        if (timer == trigger) {
            // The system keeps its period from when the timer fell due, not from when
            // its message was picked up; a period missed altogether is skipped.
            const double interval = std::max<double>(timer->interval(), 1);
            double next = std::min(it->second.due, now) + interval;
            if (next <= now) next += interval * (std::floor((now - next) / interval) + 1);
            it->second.due = next;
        } else {
            // Ticked ahead of its own message: its count starts again from now.
            arm(*timer);
        }
        ++entries_[timer].ticks;
        if (onTick) onTick(*timer);
    }
}

} // namespace veilon::forms

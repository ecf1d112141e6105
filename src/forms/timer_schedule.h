#pragma once
// When the timers of a real message loop tick. The system's timer messages wake
// the loop; the system rounds short intervals up to its minimum, so its messages
// alone would let a 10 ms timer armed first tick before a 1 ms one armed after
// it. Each pass therefore ticks every timer that is due by its own interval,
// earliest first. Each arming of a timer gets a system timer id of its own: a
// message that names an id no longer armed was sent before the timer was armed
// again, and is stale.
#include <cstdint>
#include <functional>
#include <map>

#include "forms/components.h"

namespace veilon::forms {

class TimerSchedule {
public:
    // The system's timers and clock.
    class SystemTimers {
    public:
        virtual ~SystemTimers() = default;
        virtual void set(std::uintptr_t id, std::uint32_t interval) = 0;
        virtual void kill(std::uintptr_t id) = 0;
        // Milliseconds on a steady clock.
        virtual double now() = 0;
    };

    // Ids from firstId up are ours; the caller may use those below it.
    TimerSchedule(SystemTimers& system, std::uintptr_t firstId);
    TimerSchedule(const TimerSchedule&) = delete;
    TimerSchedule& operator=(const TimerSchedule&) = delete;

    // Runs one tick (the caller dispatches it to the timer's handler).
    std::function<void(Timer&)> onTick;

    // Starts the count again from now (a new interval, or switched on).
    void arm(Timer& timer);
    // Switched off or destroyed.
    void disarm(Timer& timer);
    void disarmAll();
    // The system's message for a timer id.
    void message(std::uintptr_t id);
    // A pass without a message: every timer already due ticks.
    void tickDue();

private:
    struct Entry {
        std::uintptr_t id = 0;
        double due = 0;          // by our own reckoning, in step with the system's period
        std::uint64_t armed = 0; // order of arming
        std::uint64_t ticks = 0;
    };
    void pass(Timer* trigger);

    SystemTimers& system_;
    std::uintptr_t nextId_;
    std::uint64_t armCount_ = 0;
    std::map<Timer*, Entry> entries_;
    std::map<std::uintptr_t, Timer*> byId_;
};

} // namespace veilon::forms

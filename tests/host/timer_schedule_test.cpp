// The schedule of a real message loop's timers, driven by hand: the system's
// messages come when the test says, on a clock the test sets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "forms/application.h"
#include "forms/components.h"
#include "forms/headless/headless_backend.h"
#include "forms/timer_schedule.h"
#include "winapi/sim_desktop.h"

namespace veilon::test {
namespace {

using forms::Timer;
using Log = std::vector<std::string>;

class TimerScheduleTest : public ::testing::Test {
protected:
    // The system's timers: which ids are set, and the clock.
    struct System : forms::TimerSchedule::SystemTimers {
        double clock = 0;
        std::map<std::uintptr_t, std::uint32_t> live;
        std::uintptr_t last = 0;
        void set(std::uintptr_t id, std::uint32_t interval) override {
            live[id] = interval;
            last = id;
        }
        void kill(std::uintptr_t id) override { live.erase(id); }
        double now() override { return clock; }
    };

    // Timers need an application; its own back end's clock is never advanced here.
    winapi::SimDesktop desktop;
    forms::HeadlessBackend backend{desktop};
    forms::Application app{backend};
    System system;
    forms::TimerSchedule schedule{system, 16};
    Log log;

    TimerScheduleTest() {
        app.startLoop();
        schedule.onTick = [](Timer& t) { t.fire(); };
    }
    // Arms the timer at the clock's time; returns the id of its system timer.
    std::uintptr_t arm(Timer& t) {
        schedule.arm(t);
        return system.last;
    }
    void logTicks(Timer& t) {
        t.OnTimer = [this](Timer& s) {
            log.push_back(s.name() + "@" + std::to_string(static_cast<int>(system.clock)));
        };
    }
    // The loop picks up the system's message for id at ms.
    void messageAt(double ms, std::uintptr_t id) {
        system.clock = ms;
        schedule.message(id);
    }
};

TEST_F(TimerScheduleTest, EveryMessageAfterALatePickUpTicksOnTheSystemsBeat) {
    // Messages as the system sends them for a 500 ms timer armed at 0: it keeps
    // its period from when the timer fell due; one message stands for every
    // period missed while the thread was blocked.
    struct Case {
        const char* name;
        std::vector<double> pickedUp;
    };
    const Case cases[] = {
        {"on time", {500, 1000, 1500, 2000}},
        {"100 ms late (a fade)", {600, 1000, 1500, 2000}},
        {"300 ms late", {800, 1000, 1500, 2000}},
        {"two periods blocked (the capture wait)", {2050, 2500, 3000}},
        {"a little before our own reckoning (a coarser clock)", {490, 995, 1490, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timer t(app, "T", 500);
        logTicks(t);
        log.clear();
        system.clock = 0;
        std::uintptr_t id = arm(t);
        Log expected;
        for (double at : c.pickedUp) {
            messageAt(at, id);
            expected.push_back("T@" + std::to_string(static_cast<int>(at)));
        }
        EXPECT_EQ(log, expected);
        schedule.disarm(t);
    }
}

TEST_F(TimerScheduleTest, AMessageSentBeforeTheTimerWasArmedAgainOrStoppedIsStale) {
    Timer t(app, "T", 500);
    Timer other(app, "Other", 400);
    logTicks(t);
    std::uintptr_t first = arm(t);
    std::uintptr_t otherId = arm(other);
    // At 500 the system has sent T's message; a handler picked up before it
    // gives T a new interval, which starts its count again.
    other.OnTimer = [&](Timer&) { arm(t); };
    messageAt(500, otherId);
    schedule.disarm(other);
    std::uintptr_t second = system.last;
    EXPECT_NE(second, first);
    EXPECT_EQ(system.live.count(first), 0u) << "the old system timer is killed";
    messageAt(501, first);
    EXPECT_TRUE(log.empty());
    messageAt(1000, second);
    EXPECT_EQ(log, (Log{"T@1000"}));

    schedule.disarm(t);
    messageAt(1500, second);
    EXPECT_EQ(log, (Log{"T@1000"}));
    EXPECT_EQ(system.live.count(second), 0u);
}

TEST_F(TimerScheduleTest, APassTicksTheDueTimersEarliestFirstAndRestartsThoseAheadOfTheirMessage) {
    // As at start-up: the 10 ms timer is armed before the 1 ms one, and the
    // system rounds both up to its own minimum.
    Timer down(app, "Down", 10);
    Timer start(app, "Start", 1);
    Timer later(app, "Later", 500);
    for (Timer* t : {&down, &start, &later})
        logTicks(*t);
    std::uintptr_t downId = arm(down);
    std::uintptr_t startId = arm(start);
    arm(later);
    messageAt(16, downId);
    EXPECT_EQ(log, (Log{"Start@16", "Down@16"}));
    // Start ticked ahead of its own message: its count starts again from now.
    EXPECT_EQ(system.live.count(startId), 0u);
    messageAt(16, startId);
    EXPECT_EQ(log, (Log{"Start@16", "Down@16"})) << "its message came too late";
    log.clear();
    system.clock = 17;
    schedule.tickDue();
    EXPECT_EQ(log, (Log{"Start@17"}));
}

TEST_F(TimerScheduleTest, ATimerTickedInANestedLoopDoesNotTickAgainInTheSamePass) {
    Timer a(app, "A", 100);
    Timer b(app, "B", 100);
    logTicks(b);
    std::uintptr_t idA = arm(a);
    std::uintptr_t idB = arm(b);
    // A's first tick runs a modal dialog, whose loop picks up B's own message.
    bool dialog = true;
    a.OnTimer = [&](Timer&) {
        log.push_back("A@" + std::to_string(static_cast<int>(system.clock)));
        if (std::exchange(dialog, false)) messageAt(150, idB);
    };
    messageAt(120, idA); // both fell due at 100
    EXPECT_EQ(log, (Log{"A@120", "B@150"}));
    // The next due times tick as usual.
    messageAt(200, idB);
    EXPECT_EQ(log, (Log{"A@120", "B@150", "A@200", "B@200"}));
}

} // namespace
} // namespace veilon::test

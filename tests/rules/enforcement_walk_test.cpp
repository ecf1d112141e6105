// The enforcement walk on random desktops: against the literal walk call for
// call while the desktop changes between ticks, and by its outcome while
// other programs change the desktop in the middle of a walk.
#include "rules/enforcement.h"
#include "rules/reference_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules/enforcement_calls.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace veilon::rules {
namespace {

using winapi::Rect;
using winapi::SimDesktop;
using winapi::SimWindowSpec;
using winapi::WindowHandle;

// --- the optimised walk against the literal one

struct World {
    SimDesktop desktop;
    std::vector<WindowHandle> live;
};

class Differential {
public:
    explicit Differential(std::uint32_t seed, bool events) : rng_(seed) {
        for (World* w : {&a_, &b_})
            w->desktop.setCreationEventsAvailable(events);
    }

    void run(int ticks) {
        WalkScope scopeA = setUp(a_), scopeB = setUp(b_);
        Enforcer fast(a_.desktop);
        ReferenceWalk slow(b_.desktop);
        for (int i = 0; i < 12 + pick(30); ++i)
            createRandom();
        std::vector<TSavedWindow> rules = randomRules();
        std::vector<TSavedWindow> stashed;
        for (int t = 0; t < ticks; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            a_.desktop.clearCalls();
            b_.desktop.clearCalls();
            // The timer's beat: pauses of windows that did not answer run out.
            a_.desktop.advanceClock(500);
            b_.desktop.advanceClock(500);
            a_.desktop.retrieveMessages();
            b_.desktop.retrieveMessages();
            fast.tick(scopeA, rules);
            slow.tick(scopeB, rules);
            ASSERT_EQ(a_.desktop.callTexts(CHANGES), b_.desktop.callTexts(CHANGES));
            if (!stashed.empty()) {
                rules.swap(stashed); // the same rules saved again
                stashed.clear();
            } else if (pick(8) == 0) {
                stashed.swap(rules); // every rule deleted for a while
            } else if (pick(5) == 0) {
                rules = randomRules();
            }
            for (int n = pick(4); n > 0; --n)
                changeRandom();
        }
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    template <typename T> const T& any(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }

    WalkScope setUp(World& w) {
        SimWindowSpec own;
        own.className = "Edit"; // own windows of a ruled class stay untouched
        WindowHandle anchor = w.desktop.create(own);
        SimWindowSpec ownChild = own;
        ownChild.parent = anchor;
        w.desktop.create(ownChild);
        return {anchor, {anchor}, SimDesktop::kSetLayeredProc};
    }

    // The same random choice made on both desktops.
    template <typename F> void both(F f) {
        f(a_);
        f(b_);
    }

    void createRandom() {
        SimWindowSpec d;
        d.className = any(classes_);
        d.caption = any(captions_);
        d.rect = any(rects_);
        d.visible = pick(3) != 0;
        d.enabled = pick(4) != 0;
        d.module = any(programs_);
        if (!a_.live.empty() && pick(2)) d.parent = any(a_.live);
        bool hung = pick(12) == 0;
        both([&](World& w) {
            WindowHandle h = w.desktop.create(d);
            w.desktop.setHung(h, hung);
            w.live.push_back(h);
        });
    }

    void changeRandom() {
        if (a_.live.empty()) return createRandom();
        std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(a_.live.size())));
        switch (pick(6)) {
        case 0:
            return createRandom();
        case 1: {
            std::string caption = any(captions_);
            both([&](World& w) { w.desktop.setCaption(w.live[i], caption); });
            return;
        }
        case 2: {
            Rect r = any(rects_);
            both([&](World& w) { w.desktop.setRect(w.live[i], r); });
            return;
        }
        case 3:
            both([&](World& w) {
                w.desktop.destroy(w.live[i]);
                std::erase_if(w.live, [&](WindowHandle h) { return !w.desktop.exists(h); });
            });
            return;
        case 4:
            both([&](World& w) { w.desktop.bringToTop(w.live[i]); });
            return;
        default: {
            bool hung = pick(2) == 0;
            both([&](World& w) { w.desktop.setHung(w.live[i], hung); });
        }
        }
    }

    std::vector<TSavedWindow> randomRules() {
        std::vector<TSavedWindow> rules;
        for (int n = pick(6); n > 0; --n) {
            TSavedWindow r;
            r.ClassName = any(classes_);
            r.Caption = any(captions_);
            Rect b = any(rects_);
            r.Bounds = {b.Left, b.Top, b.Right, b.Bottom};
            r.ByCaption = pick(2);
            r.ByPosition = pick(3) == 0;
            r.ByClass = pick(2);
            r.Style = static_cast<std::int32_t>(rng_()) & ~winapi::WS_CHILD;
            r.ExStyle = static_cast<std::int32_t>(rng_() & 0xFFFF);
            r.Invisible = pick(3) == 0;
            r.SaveVisibility = pick(2);
            r.StayOnTop = pick(2);
            r.Disabled = pick(2);
            r.Layered = pick(2);
            r.Alpha = pick(256);
            r.LayeredFlags = 1 + pick(2);
            // By program, and by a part of the caption.
            r.ByModule = pick(3) == 0;
            r.Module = any(rulePrograms_);
            if (pick(3) == 0) {
                r.Match = static_cast<CaptionMatch>(1 + pick(CaptionMatchCount - 1));
                r.Caption = any(captionParts_);
            }
            rules.push_back(r);
        }
        return rules;
    }

    std::mt19937 rng_;
    World a_, b_;
    const std::vector<std::string> classes_{"Edit", "Button", "Static", "Frame", "edit"};
    const std::vector<std::string> captions_{"", "OK", "Untitled", "ok", "Cancel"};
    const std::vector<std::string> captionParts_{"O", "k", "titled", "UN", "*l?d", "?K", "c*"};
    const std::vector<std::string> programs_{"C:\\A\\one.exe", "c:\\b\\ONE.EXE",
                                             "C:\\A\\two.exe"};
    const std::vector<std::string> rulePrograms_{"one.exe", "C:\\A\\ONE.exe", "two.exe",
                                                 "C:\\B\\two.exe"};
    const std::vector<Rect> rects_{{0, 0, 100, 100}, {10, 20, 210, 170}, {-5, -5, 50, 50}};
};

TEST(EnforcementDifferential, TheOptimisedWalkChangesWhatTheLiteralWalkChanges) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        for (bool events : {true, false}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + (events ? " with" : " without") +
                         " creation events");
            Differential(seed, events).run(25);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// --- the outcome on a desktop that changes in the middle of a walk

// Other programs raise, activate, create, destroy, rename, move and reparent
// windows between any two calls of a walk; they make message-only windows and
// windows that take messages while they are made (walkable before they are
// announced), and their threads are busy for a while. Call-for-call comparison
// with the literal walk means nothing then; what the user sees is checked
// instead: every window receives its rules in one tick of its lifetime at
// most, no message-only window ever does, and after a tick during which
// nothing moved, no window that was never treated matches a rule unless its
// thread is busy.
enum class Events { Windows, CreationOnly, None };

class LiveDesktop {
public:
    LiveDesktop(std::uint32_t seed, Events events)
        : rng_(seed), events_(events != Events::None), destroyEvents_(events == Events::Windows) {
        desktop_.setCreationEventsAvailable(events != Events::None);
        desktop_.setCreationEventsOnly(events == Events::CreationOnly);
        // The list of the desktop at the start, made off the program's thread,
        // may come a few ticks late.
        desktop_.setSnapshotLate(pick(4));
    }

    void run(int ticks) {
        SimWindowSpec own;
        own.className = "Edit";
        WindowHandle anchor = create(own);
        own.parent = anchor;
        create(own);
        WalkScope scope{anchor, {anchor}, SimDesktop::kSetLayeredProc};
        ownWindows_ = 2;
        for (int i = 0; i < 15 + pick(30); ++i)
            createRandom();
        std::vector<TSavedWindow> rules = randomRules();
        Enforcer enforcer(desktop_);
        desktop_.setCallHook([&](const winapi::SimCall& c) { onCall(c); });
        // A window is treated when its job is started; the job's calls
        // may come later, as its program takes them.
        desktop_.setChangeStartHook([&](WindowHandle w) { treatedAt_[life_[w]].insert(tick_); });
        for (int t = 0; t < ticks; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            tick_ = t;
            disturb_ = pick(3) != 0;
            disturbances_ = 0;
            desktop_.clearCalls();
            desktop_.advanceClock(500);
            enforcer.tick(scope, rules);
            // The loop's turn right after: answers and announcements.
            desktop_.retrieveMessages();
            enforcer.onAnnouncements(scope, rules);
            bool quiet = disturbances_ == 0;
            disturb_ = false;
            for (const auto& [life, when] : treatedAt_) {
                ASSERT_EQ(when.size(), 1u) << "window " << life << " treated in two ticks";
                ASSERT_FALSE(messageOnlyLives_.count(life)) << "message-only window treated";
            }
            if (quiet && t >= 1) expectNoUntreatedMatch(anchor, rules);
            if (::testing::Test::HasFatalFailure()) return;
            if (pick(6) == 0) rules = randomRules();
            for (int n = pick(5); n > 0; --n)
                change();
            // A turn of the loop between the ticks, after what happened meanwhile.
            desktop_.advanceClock(static_cast<std::uint64_t>(pick(200)));
            desktop_.retrieveMessages();
            enforcer.onAnnouncements(scope, rules);
            for (int n = pick(3); n > 0; --n)
                change();
        }
        if (::testing::Test::HasFatalFailure()) return;
        disturb_ = false;
        expectQuietAfterwards(enforcer, scope, rules, anchor);
        desktop_.setCallHook(nullptr);
        desktop_.setChangeStartHook(nullptr);
    }

    // Once the desktop stops changing and every thread takes messages again,
    // the work comes to an end: every window that matches is treated, nothing
    // waits on a thread, and nothing asks for another turn of the loop.
    void expectQuietAfterwards(Enforcer& enforcer, const WalkScope& scope,
                               const std::vector<TSavedWindow>& rules, WindowHandle anchor) {
        for (WindowHandle w : live_) {
            desktop_.setHung(w, false);
            desktop_.setWorkAfterMessages(w, 0);
        }
        hung_.clear();
        for (WindowHandle w : unannounced_)
            desktop_.announceCreation(w);
        unannounced_.clear();
        bool again = true;
        // Long enough for a question put again after its longest wait.
        for (int t = 0; t < 140; ++t) {
            desktop_.advanceClock(500);
            desktop_.retrieveMessages();
            enforcer.tick(scope, rules);
            do {
                desktop_.retrieveMessages();
                again = enforcer.onAnnouncements(scope, rules);
            } while (desktop_.somethingToRetrieve());
        }
        EXPECT_FALSE(again) << "the work between ticks goes on";
        EXPECT_EQ(enforcer.answerWaits(), 0u) << "a window waits on a thread that answers";
        EXPECT_EQ(desktop_.nextArrival(), 0u);
        EXPECT_EQ(desktop_.heldMs(), 0u) << "the program's thread waited on another";
        expectNoUntreatedMatch(anchor, rules);
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    template <typename T> const T& any(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }

    WindowHandle create(const SimWindowSpec& d) {
        WindowHandle h = desktop_.create(d);
        life_[h] = ++lives_;
        live_.push_back(h);
        if (d.messageOnly || messageOnlyLives_.count(life_[d.parent]))
            messageOnlyLives_.insert(lives_);
        if (!d.announce)
            unannounced_.push_back(h);
        else if (watching_)
            announced_.insert(h);
        return h;
    }
    // Windows of other programs: everything but the two own ones.
    std::vector<WindowHandle> others() const {
        return std::vector<WindowHandle>(live_.begin() + ownWindows_, live_.end());
    }

    void createRandom() {
        SimWindowSpec d;
        d.className = any(classes_);
        d.caption = any(captions_);
        if (pick(4) == 0) d.wideCaption = any(wideCaptions_);
        d.rect = any(rects_);
        if (!endedThreads_.empty() && pick(4) == 0) d.thread = any(endedThreads_);
        d.visible = pick(3) != 0;
        std::vector<WindowHandle> o = others();
        if (!o.empty() && pick(2))
            d.parent = any(o);
        else
            d.messageOnly = pick(6) == 0;
        // Its WM_CREATE takes messages: walkable now, announced later.
        d.announce = pick(5) != 0;
        // The real window manager gives a handle again only with an announcement to match.
        // Without destruction announcements (Wine) no handle comes back: the
        // system's handles carry a count of their reuse.
        if (destroyEvents_ && !dead_.empty() && dead_.front().second + 1 < tick_ && pick(3) == 0) {
            d.reuseHandle = dead_.front().first;
            dead_.erase(dead_.begin());
        }
        create(d);
    }

    void destroyRandom() {
        std::vector<WindowHandle> o = others();
        if (o.empty()) return;
        desktop_.destroy(any(o));
        forgetDestroyed();
    }

    void forgetDestroyed() {
        std::erase_if(live_, [&](WindowHandle h) {
            if (desktop_.exists(h)) return false;
            // The system gives a handle again only after thousands of other
            // windows had it: long after the window that had it before was
            // announced and gone. One never announced (there before the
            // watching began, or gone before its creation ended) not at all.
            if (announced_.erase(h)) dead_.emplace_back(h, tick_);
            return true;
        });
        std::erase_if(unannounced_, [&](WindowHandle h) { return !desktop_.exists(h); });
        std::erase_if(hung_, [&](WindowHandle h) { return !desktop_.exists(h); });
    }

    // Another program's window moved below the own window, or out to the top level.
    void reparentRandom(WindowHandle anchor) {
        std::vector<WindowHandle> o = others();
        if (o.empty()) return;
        WindowHandle w = any(o);
        if (messageOnlyLives_.count(life_[w])) return;
        desktop_.setParent(w, desktop_.parentOf(w) == anchor ? 0 : anchor);
    }

    void hangRandom() {
        std::vector<WindowHandle> o = others();
        if (!hung_.empty() && pick(2)) {
            WindowHandle w = hung_.back();
            hung_.pop_back();
            desktop_.setHung(w, false);
        } else if (!o.empty()) {
            WindowHandle w = any(o);
            desktop_.setHung(w, true);
            hung_.push_back(w);
        }
    }

    void change() {
        std::vector<WindowHandle> o = others();
        if (o.empty()) return createRandom();
        if (!unannounced_.empty() && pick(3) == 0) {
            // Its creation ends: the system announces it.
            desktop_.announceCreation(unannounced_.front());
            announced_.insert(unannounced_.front());
            unannounced_.erase(unannounced_.begin());
            return;
        }
        switch (pick(13)) {
        case 9: { // a program that works after each turn, or busy for a while
            WindowHandle w = any(o);
            if (pick(2))
                desktop_.setWorkAfterMessages(w, static_cast<std::uint32_t>(100 + pick(500)));
            else
                desktop_.setBusyFor(w, static_cast<std::uint64_t>(100 + pick(1400)));
            return;
        }
        case 10: { // a program ends; its thread's id may come back
            WindowHandle w = any(o);
            if (messageOnlyLives_.count(life_[w])) return;
            const std::uint32_t thread = desktop_.GetWindowThreadId(w);
            desktop_.endThread(thread);
            endedThreads_.push_back(thread);
            forgetDestroyed();
            return;
        }
        case 11: // objects that are not windows: a caret, list items
            return desktop_.announceObject(any(o),
                                           pick(2) ? winapi::WindowEventKind::Created
                                                   : winapi::WindowEventKind::Renamed,
                                           -4, pick(50));
        case 12: // shown or hidden by its program
            return desktop_.setVisible(any(o), pick(2) != 0);
        case 0:
            return createRandom();
        case 1:
            return destroyRandom();
        case 6:
            return reparentRandom(live_[0]);
        case 7:
        case 8:
            return hangRandom();
        case 2:
            if (pick(3) == 0) return desktop_.setWideCaption(any(o), any(wideCaptions_));
            return desktop_.setCaption(any(o), any(captions_));
        case 3:
            return desktop_.setRect(any(o), any(rects_));
        default: { // activation or a program raising its window
            WindowHandle w = any(o);
            desktop_.bringToTop(w);
            desktop_.setForegroundWindow(w);
        }
        }
    }

    void onCall(const winapi::SimCall& c) {
        if (c.name == "WatchWindowEvents") watching_ = true;
        // Between any two reads: of the walk, of the waiting windows' texts and
        // rectangles, of the classes of new windows, of whether a window is gone.
        static constexpr std::string_view kReads[] = {"GetWindow",     "GetWindowTextA",
                                                      "GetWindowRect", "GetClassNameA",
                                                      "IsWindow",      "GetParentWindow"};
        if (!disturb_ || disturbances_ >= 6 || pick(4) != 0 ||
            std::find(std::begin(kReads), std::end(kReads), c.name) == std::end(kReads))
            return;
        ++disturbances_;
        change();
    }

    void expectNoUntreatedMatch(WindowHandle anchor, const std::vector<TSavedWindow>& rules) {
        desktop_.setRecording(false);
        for (WindowHandle w : live_) {
            bool underOwn = false;
            for (WindowHandle p = w; p; p = desktop_.parentOf(p))
                underOwn |= p == anchor;
            if (underOwn || messageOnlyLives_.count(life_[w])) continue;
            if (treatedAt_.count(life_[w])) continue;
            if (std::find(hung_.begin(), hung_.end(), w) != hung_.end()) continue;
            if (desktop_.threadBusy(w)) continue;
            // Still being made: no walk is owed to it before it is announced.
            if (events_ &&
                std::find(unannounced_.begin(), unannounced_.end(), w) != unannounced_.end())
                continue;
            char text[128] = {}, cls[128] = {};
            desktop_.GetWindowTextA(w, text, 128);
            desktop_.GetClassNameA(w, cls, 128);
            Rect r;
            desktop_.GetWindowRect(w, r);
            for (const TSavedWindow& rule : rules)
                EXPECT_FALSE(ruleMatches(rule, text, r, cls))
                    << "window " << w << " (" << cls << ", '" << text << "') untreated";
        }
        desktop_.setRecording(true);
    }

    std::vector<TSavedWindow> randomRules() {
        std::vector<TSavedWindow> rules;
        for (int n = 1 + pick(4); n > 0; --n) {
            TSavedWindow r;
            r.ClassName = any(classes_);
            r.Caption = any(captions_);
            Rect b = any(rects_);
            r.Bounds = {b.Left, b.Top, b.Right, b.Bottom};
            r.ByCaption = pick(2);
            r.ByPosition = pick(3) == 0;
            r.Style = winapi::WS_VISIBLE;
            r.StayOnTop = pick(2); // raises the treated window in the middle of the walk
            r.Invisible = pick(4) == 0;
            if (pick(4) == 0) { // makes a window that is not layered layered
                r.ExStyle = winapi::WS_EX_LAYERED;
                r.Layered = true;
                r.Alpha = 128;
                r.LayeredFlags = winapi::LWA_ALPHA;
            }
            rules.push_back(r);
        }
        return rules;
    }

    std::mt19937 rng_;
    bool events_;
    bool destroyEvents_;
    SimDesktop desktop_;
    std::vector<WindowHandle> live_;
    std::vector<std::pair<WindowHandle, int>> dead_; // and the tick it died at
    std::size_t ownWindows_ = 0;
    std::map<WindowHandle, int> life_;
    int lives_ = 0;
    std::map<int, std::set<int>> treatedAt_; // lifetime -> ticks that treated it
    std::set<int> messageOnlyLives_;
    std::vector<WindowHandle> unannounced_, hung_;
    std::set<WindowHandle> announced_;
    bool watching_ = false;
    int tick_ = 0;
    bool disturb_ = false;
    int disturbances_ = 0;
    const std::vector<std::string> classes_{"Edit", "Button", "Static", "Frame"};
    // Rules hold captions as the ANSI functions give them: code-page bytes
    // of 0x80 and above, and '?' for what the code page lacks.
    const std::vector<std::string> captions_{"", "OK", "Untitled", "ok", "Caf\xE9", "??????"};
    const std::vector<std::string> wideCaptions_{"Caf\u00e9",
                                                 "\u041f\u0440\u0438\u0432\u0435\u0442",
                                                 "\u0440\u0435\u0441\u0443\u0440\u0441"};
    std::vector<std::uint32_t> endedThreads_;
    const std::vector<Rect> rects_{{0, 0, 100, 100}, {10, 20, 210, 170}};
};

TEST(EnforcementOnALiveDesktop, EachWindowIsTreatedOnceAndAQuietTickLeavesNoMatchUntreated) {
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        for (Events events : {Events::Windows, Events::CreationOnly, Events::None}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " events " +
                         std::to_string(static_cast<int>(events)));
            LiveDesktop(seed, events).run(30);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
} // namespace veilon::rules

#pragma once

// Saved rules at work: the walk over every window of the desktop, the matching
// of a window against the rules and the application of a matching rule. Runs
// against the window-manager interface alone.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/handle_table.h"
#include "rules/saved_window.h"
#include "winapi/window_manager.h"

namespace veilon::rules {

// What a walk needs to know of the program that runs it.
struct WalkScope {
    // GetWindow(levelOf, GW_HWNDFIRST) is the first window of the top level.
    winapi::WindowHandle levelOf = 0;
    // The program's own windows, skipped with everything below them.
    std::vector<winapi::WindowHandle> own;
    // The layered-window function; 0 when the system lacks it.
    winapi::ProcAddress setLayered = 0;
};

// Whether a window with this text, rectangle and class name matches the rule.
// ByClass, ByModule and Module play no part.
bool ruleMatches(const TSavedWindow& rule, const std::string& text, const winapi::Rect& rect,
                 const std::string& className);

// Steps 1 to 9 of applying a rule to a window: fade out, styles, layered
// attributes, topmost at the saved bounds, visibility, enabled state, frame
// change, show again and repaint. Three groups of steps are guarded each on
// its own; a failure in one leaves the rest of that group only. A window
// layered already and drawn with UpdateLayeredWindow gets no layered
// attributes; one moved onto a monitor of another scale is moved, then sized.
void applyRule(winapi::WindowManager& wm, winapi::WindowHandle window, const TSavedWindow& rule,
               winapi::ProcAddress setLayered);

// The windows that received rules (AppliedHandles): a treated window is not
// compared with the rules again while it exists. No cap; the lookup does not
// grow with the number of entries.
class AppliedHandles {
public:
    bool contains(winapi::WindowHandle window) const { return table_.find(window) != nullptr; }
    // `announced`: whether the system had announced the window when it was
    // treated. A window is walkable while its creation still runs, and then
    // its announcement comes after the treatment.
    void insert(winapi::WindowHandle window, bool announced, std::uint32_t walk) {
        table_.put(window, {walk, !announced});
    }
    // The system announced a window created with this handle: the treated
    // window's own late announcement, or a new window that took the handle.
    void created(winapi::WindowHandle window) {
        Entry* e = table_.find(window);
        if (!e) return;
        if (e->unannounced)
            e->unannounced = false;
        else
            table_.erase(window);
    }
    void destroyed(winapi::WindowHandle window) { table_.erase(window); }
    // Marks a treated window as met by the walk `walk`; false when not treated.
    bool touch(winapi::WindowHandle window, std::uint32_t walk) {
        Entry* e = table_.find(window);
        if (!e) return false;
        e->seen = walk;
        return true;
    }
    // Forgets the windows the walk `walk` did not meet and that `gone` says no
    // longer exist. A walk misses live windows whenever the z-order changes
    // under it, so not meeting one proves nothing by itself.
    template <typename Gone> void forgetUnseen(std::uint32_t walk, Gone gone) {
        table_.eraseIf(
            [&](winapi::WindowHandle w, const Entry& e) { return e.seen != walk && gone(w); });
    }
    std::size_t size() const { return table_.size(); }
    void clear() { table_.clear(); }

private:
    struct Entry {
        std::uint32_t seen = 0;   // the last walk that met it
        bool unannounced = false; // treated before its announcement came
    };
    HandleTable<Entry> table_;
};

// Windows that match a rule and wait for their thread before they are
// changed. Changing a window of another thread waits on that thread, so the
// thread is asked first, without waiting (WindowManager::AskThread), and its
// windows are treated once it has answered. One question to a thread is
// outstanding at a time: a thread busy for long costs nothing until it takes
// messages again, however many of its windows wait.
class AnswerWait {
public:
    // Adds a window and asks its thread unless a question to it is
    // outstanding. False when the window is gone.
    bool add(winapi::WindowManager& wm, winapi::WindowHandle window);
    bool waiting(winapi::WindowHandle window) const {
        return !windows_.empty() && windows_.find(window) != nullptr;
    }
    // The windows whose threads answered since the last call, in the order
    // they were added; they wait no more.
    void takeAnswered(winapi::WindowManager& wm, std::vector<winapi::WindowHandle>& out);
    void forget(winapi::WindowHandle window);
    // Lets go of windows that are gone; asks again through another window of
    // the thread when the one asked is gone.
    void forgetGone(winapi::WindowManager& wm);
    std::size_t size() const { return windows_.size(); }
    void clear() {
        windows_.clear();
        threads_.clear();
    }

private:
    struct Thread {
        winapi::WindowHandle asked = 0;
        std::vector<winapi::WindowHandle> windows; // in the order added
    };
    HandleTable<std::uint32_t> windows_; // window -> its thread
    std::unordered_map<std::uint32_t, Thread> threads_;
};

// The enforcement a tick runs. Every window that matches a rule at a tick is
// treated, in walk order, exactly as a literal walk that reads every window's
// text and compares it with every rule would (see ReferenceWalk), and never
// twice while it exists. A matching window's thread is asked first without
// waiting, and the window is treated once it answered (at once when it is
// idle). It does less: with no rules nothing at all; a treated window costs
// one lookup; with the window manager announcing new windows, a window's
// class is read once while it exists, and the desktop is walked only when a
// window of a ruled class appeared, the rules changed, or one of the windows
// that wait on a caption or position now matches (only their texts or
// rectangles are read at the other ticks). Between ticks, announced windows
// are compared and treated as they appear (onAnnouncements).
class Enforcer {
public:
    // Ticks between two walks at the most, when nothing calls for one: a
    // safety net for windows that every walk so far missed.
    static constexpr std::uint32_t kSafetyWalkTicks = 60;
    // How long a new window of a ruled class is watched for becoming visible
    // before it is compared as it is.
    static constexpr std::uint32_t kNewWindowWatchMs = 1000;

    explicit Enforcer(winapi::WindowManager& wm) : wm_(wm) {}

    void tick(const WalkScope& scope, std::span<const TSavedWindow> rules);
    // Between ticks: takes what the window manager announced and what threads
    // answered, treats the windows that answered, and compares new windows
    // (visible ones at once; hidden ones when they show, or after
    // kNewWindowWatchMs). True while windows are watched or answered windows
    // wait their turn (a turn spends 50 ms at most, then the loop goes on):
    // call again soon.
    bool onAnnouncements(const WalkScope& scope, std::span<const TSavedWindow> rules);

    const AppliedHandles& applied() const { return applied_; }
    // Forgets every treated window and everything learnt (program start).
    void reset();

    // What the last tick did: walked the desktop or not.
    bool lastTickWalked() const { return lastTickWalked_; }
    // What is held in memory, for the tests of its bounds.
    std::size_t knownWindows() const { return known_.size(); }
    std::size_t internedClasses() const { return classIds_.size(); }
    std::size_t waitingWindows() const { return waiters_.size(); }
    std::size_t pendingWindows() const { return pending_.size(); }
    std::size_t answerWaits() const { return answerWait_.size(); }

private:
    struct ClassRules {
        std::vector<std::uint16_t> anyCaption; // rule indices, in order
        // The rules that want a caption, by that caption. A handful of
        // captions are compared in turn (most differ in length at once);
        // more are looked up in the hash table.
        std::vector<std::pair<std::string, std::vector<std::uint16_t>>> fewCaptions;
        std::unordered_map<std::string, std::vector<std::uint16_t>> byCaption;
        std::uint32_t slot = 0;
        bool needsText = false;
        bool needsRect = false;
    };
    static constexpr std::size_t kFewCaptions = 4;
    struct ClassEntry {
        std::string name;
        std::uint32_t refs = 0; // known windows of the class, and 1 while a rule names it
        std::int32_t slot = -1; // index into classRules_, -1 when no rule names it
    };
    struct KnownWindow {
        std::uint32_t classId = 0;
        std::uint32_t seen = 0;    // the last walk that met it
        std::uint32_t waiting = 0; // the last walk that listed it as waiting
        bool announced = false;    // its creation announced (or it was there at the start)
    };
    struct NewWindow {
        winapi::WindowHandle window = 0;
        std::uint32_t since = 0; // tick count when announced
        bool created = false;    // announced as created, not as shown or renamed
    };
    static constexpr std::uint32_t kNoClass = 0xFFFFFFFF;
    enum class Reach { Walked, Own, Unreachable };

    bool rulesChanged(std::span<const TSavedWindow> rules) const;
    void learnRules(std::span<const TSavedWindow> rules);
    // Learns new rules, if they are; false when there are none.
    bool takeRules(std::span<const TSavedWindow> rules);
    std::uint32_t intern(const std::string& name);
    void release(std::uint32_t classId);
    const ClassRules* rulesOfClass(std::uint32_t classId) const;
    // The class of a window met now: from what is known while creations are
    // announced, else read (a handle may carry another window at every walk).
    std::uint32_t classIdOf(winapi::WindowHandle window, bool announced);
    std::uint32_t learnClass(winapi::WindowHandle window, bool announced);
    void takePending();
    void addWaiter(winapi::WindowHandle window, std::uint32_t slot);
    void forgetKnown(winapi::WindowHandle window);
    void startWatching();
    void takeEvents();
    // Reads the class of each window announced since the last walk; true when
    // one is of a class some rule names.
    bool classifyPending();
    bool waiterNowMatches();
    // Windows of other programs last seen below an own window: true when one
    // has left it (SetParent), which a walk must go and see.
    bool parkedMoved(const WalkScope& scope);
    void walk(const WalkScope& scope);
    void walkLevel(winapi::WindowHandle first, const WalkScope& scope);
    void afterWalk(const WalkScope& scope);
    // Treats the windows whose threads answered; with a budget, stops once
    // it is spent and keeps the rest for the next call (true then).
    bool treatAnswered(const WalkScope& scope, std::uint32_t budgetMs = 0);
    static constexpr std::uint32_t kTurnBudgetMs = 50;
    // Compares an untreated window with its class's rules; asks its thread when
    // one matches, else remembers it as waiting.
    void checkWindow(winapi::WindowHandle window, const ClassRules& cls);
    void treat(winapi::WindowHandle window, const WalkScope& scope);
    bool refused(winapi::WindowHandle window, bool asked = false);
    bool announcedNow(winapi::WindowHandle window) const;
    // The rules of `cls` that want exactly this caption.
    const std::vector<std::uint16_t>& captionRules(const ClassRules& cls,
                                                   std::string_view text) const;
    bool anyRuleMatches(const ClassRules& cls, std::string_view text,
                        const winapi::Rect& rect) const;
    void matchingRules(const ClassRules& cls, std::string_view text, const winapi::Rect& rect,
                       std::vector<std::uint16_t>& out) const;
    bool isOwn(winapi::WindowHandle window, const WalkScope& scope) const;
    // Whether a walk reaches the window: not below an own window, not below
    // the message-only root.
    Reach reach(winapi::WindowHandle window, const WalkScope& scope);
    std::uint32_t ownThread(const WalkScope& scope);

    winapi::WindowManager& wm_;
    AppliedHandles applied_;
    AnswerWait answerWait_;
    HandleTable<KnownWindow> known_; // only while creations are announced
    // Announced (or there at the start), not yet met by a walk.
    static constexpr std::uint8_t kAnnounced = 1, kListedAtStart = 2;
    HandleTable<std::uint8_t> pending_;
    HandleTable<std::uint8_t> missedAnnounced_; // those of missed_ that were announced
    bool wasAnnounced(winapi::WindowHandle window) const {
        return !missedAnnounced_.empty() && missedAnnounced_.find(window) != nullptr;
    }
    HandleTable<std::uint8_t> parked_;  // other programs' windows below own ones
    std::vector<NewWindow> newWindows_; // announced, to compare between ticks
    struct Waiter {
        winapi::WindowHandle window = 0;
        std::uint32_t slot = 0; // its class's rules in classRules_
    };
    // Untreated windows of ruled classes that the last walk compared, with
    // their class's rules. Rebuilt by every walk and dropped whenever the
    // rules are learnt anew, so an entry never outlives its slot.
    std::vector<Waiter> waiters_;
    std::vector<winapi::WindowHandle> missed_;   // scratch of afterWalk
    std::vector<winapi::WindowHandle> answered_; // scratch of treatAnswered
    std::vector<winapi::WindowHandle> toTreat_;  // answered, not treated yet
    std::vector<std::uint16_t> matched_;         // scratch of checkWindow
    std::unordered_map<std::string, std::uint32_t> classIds_;
    std::vector<ClassEntry> classes_; // by class id
    std::vector<std::uint32_t> freeClassIds_;
    std::vector<std::uint32_t> ruleClassIds_; // the classes the rules name, one ref each
    std::vector<ClassRules> classRules_;
    std::vector<TSavedWindow> rules_; // the rules the tables above were built from
    std::uint32_t walk_ = 0;
    std::uint32_t ticksSinceWalk_ = 0;
    std::uint32_t walksToConfirm_ = 2; // full walks still owed after the start
    std::uint32_t ownThread_ = 0;
    std::size_t pendingPruneAt_ = 1024;
    bool walkOwed_ = false;  // something happened that only a walk can answer
    bool disturbed_ = false; // the last walk missed windows: the z-order moved under it
    bool watching_ = false, watchAsked_ = false;
    bool rulesKnown_ = false;
    bool lastTickWalked_ = false;
};

// The walk as plainly as it can be written: every window's text read, every
// untreated window compared with every rule, the class read for each rule whose
// caption and position tests pass, the treated windows kept in a list. The
// measure that Enforcer is checked against; it asks a matching window's thread
// and treats the window once it answered, as Enforcer does.
class ReferenceWalk {
public:
    explicit ReferenceWalk(winapi::WindowManager& wm) : wm_(wm) {}
    void tick(const WalkScope& scope, std::span<const TSavedWindow> rules);
    const std::vector<winapi::WindowHandle>& applied() const { return applied_; }

private:
    void ScanChildsPro(winapi::WindowHandle first, const WalkScope& scope,
                       std::span<const TSavedWindow> rules);
    void CheckWnd(winapi::WindowHandle window, const std::string& text, const WalkScope& scope,
                  std::span<const TSavedWindow> rules, bool answered);

    winapi::WindowManager& wm_;
    std::vector<winapi::WindowHandle> applied_;
    AnswerWait answerWait_;
};

} // namespace veilon::rules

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
    // `stamp`: the window manager's creation stamp taken before the treatment.
    void insert(winapi::WindowHandle window, std::uint32_t stamp, std::uint32_t walk) {
        table_.put(window, {stamp, walk});
    }
    // The system announced a window created with this handle: a stranger when
    // it was created after the treatment, the treated window itself otherwise.
    void created(winapi::WindowHandle window, std::uint32_t stamp) {
        if (const Entry* e = table_.find(window); e && winapi::stampedAfter(stamp, e->stamp))
            table_.erase(window);
    }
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
        std::uint32_t stamp = 0; // creation stamp when it was treated
        std::uint32_t seen = 0;  // the last walk that met it
    };
    HandleTable<Entry> table_;
};

// Windows whose thread did not answer when a rule was to be applied. A tick
// waits in vain at most once: after that, windows that need an answer wait
// for the next tick. A window that did not answer is not asked again before a
// pause that doubles each time it stays silent (1 s, 2 s, ... 30 s) and ends
// when it answers. A window Windows does not let Veilon change (its program
// runs at a higher integrity level, or the probe itself is refused) is
// Refused: it is neither waited for nor paused.
class UnansweringWindows {
public:
    static constexpr std::uint32_t kFirstPauseMs = 1000;
    static constexpr std::uint32_t kLongestPauseMs = 30000;

    enum class Answer { Answered, Pausing, NextTick, Silent, Refused };

    void startTick() { waitedInVain_ = false; }
    // Asks the window's thread when it may be asked now.
    Answer ask(winapi::WindowManager& wm, winapi::WindowHandle window);
    // Whether the window is in its pause at `now`.
    bool pausing(winapi::WindowHandle window, std::uint32_t now) const;
    // Lets go of windows that no longer exist.
    void forgetGone(winapi::WindowManager& wm);
    // A window announced with this handle after the pause began is another one.
    void created(winapi::WindowHandle window, std::uint32_t stamp) {
        if (const Pause* p = paused_.find(window); p && winapi::stampedAfter(stamp, p->stamp))
            paused_.erase(window);
    }
    std::size_t size() const { return paused_.size(); }
    void clear() {
        paused_.clear();
        waitedInVain_ = false;
    }

private:
    struct Pause {
        std::uint32_t until = 0;
        std::uint32_t length = 0;
        std::uint32_t stamp = 0; // creation stamp when it last stayed silent
    };
    HandleTable<Pause> paused_;
    bool waitedInVain_ = false;
};

// The enforcement a tick runs. Every window that matches a rule at a tick is
// treated at that tick, in walk order, exactly as a literal walk that reads
// every window's text and compares it with every rule would (see
// ReferenceWalk), and never twice while it exists. It does less: with no rules
// nothing at all; a treated window costs one lookup; with the window manager
// announcing new windows, a window's class is read once while it exists, and
// the desktop is walked only when a window of a ruled class appeared, the
// rules changed, or one of the windows that wait on a caption or position now
// matches (only their texts or rectangles are read at the other ticks).
class Enforcer {
public:
    // Ticks between two walks at the most, when nothing calls for one: a
    // safety net for windows that every walk so far missed.
    static constexpr std::uint32_t kSafetyWalkTicks = 60;

    explicit Enforcer(winapi::WindowManager& wm) : wm_(wm) {}

    void tick(const WalkScope& scope, std::span<const TSavedWindow> rules);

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
        std::uint32_t stamp = 0;   // creation stamp when its class was read
        std::uint32_t waiting = 0; // the last walk that listed it as waiting
    };
    static constexpr std::uint32_t kNoClass = 0xFFFFFFFF;

    bool rulesChanged(std::span<const TSavedWindow> rules) const;
    void learnRules(std::span<const TSavedWindow> rules);
    std::uint32_t intern(const std::string& name);
    void release(std::uint32_t classId);
    const ClassRules* rulesOfClass(std::uint32_t classId) const;
    // The class of a window met now: from what is known while creations are
    // announced, else read (a handle may carry another window at every walk).
    std::uint32_t classIdOf(winapi::WindowHandle window);
    std::uint32_t learnClass(winapi::WindowHandle window);
    void takePending();
    void addWaiter(winapi::WindowHandle window, std::uint32_t slot);
    void forgetKnown(winapi::WindowHandle window);
    void takeCreations();
    // Reads the class of each window announced since the last walk; true when
    // one is of a class some rule names.
    bool classifyPending();
    bool waiterNowMatches();
    void walk(const WalkScope& scope);
    void walkLevel(winapi::WindowHandle first, const WalkScope& scope);
    void afterWalk(const WalkScope& scope);
    // Compares an untreated window with its class's rules and applies those
    // that match; remembers it as waiting when none does or it cannot be treated now.
    void checkWindow(winapi::WindowHandle window, const ClassRules& cls, const WalkScope& scope);
    // The rules of `cls` that match, in rule order.
    // The rules of `cls` that want exactly this caption.
    const std::vector<std::uint16_t>& captionRules(const ClassRules& cls,
                                                   std::string_view text) const;
    bool anyRuleMatches(const ClassRules& cls, std::string_view text,
                        const winapi::Rect& rect) const;
    void matchingRules(const ClassRules& cls, std::string_view text, const winapi::Rect& rect,
                       std::vector<std::uint16_t>& out) const;
    bool isOwn(winapi::WindowHandle window, const WalkScope& scope) const;
    bool underOwn(winapi::WindowHandle window, const WalkScope& scope);

    winapi::WindowManager& wm_;
    AppliedHandles applied_;
    UnansweringWindows unanswering_;
    HandleTable<KnownWindow> known_;     // only while creations are announced
    HandleTable<std::uint32_t> pending_; // announced, not yet met by a walk
    struct Waiter {
        winapi::WindowHandle window = 0;
        std::uint32_t slot = 0; // its class's rules in classRules_
    };
    // Untreated windows of ruled classes that the last walk compared, with
    // their class's rules. Rebuilt by every walk, the only time rules are
    // applied or learnt, so an entry never outlives its slot.
    std::vector<Waiter> waiters_;
    std::vector<winapi::WindowHandle> missed_; // scratch of afterWalk
    std::vector<std::uint16_t> matched_;       // scratch of checkWindow
    std::unordered_map<std::string, std::uint32_t> classIds_;
    std::vector<ClassEntry> classes_; // by class id
    std::vector<std::uint32_t> freeClassIds_;
    std::vector<std::uint32_t> ruleClassIds_; // the classes the rules name, one ref each
    std::vector<ClassRules> classRules_;
    std::vector<TSavedWindow> rules_; // the rules the tables above were built from
    std::uint32_t walk_ = 0;
    std::uint32_t ticksSinceWalk_ = 0;
    std::uint32_t walksToConfirm_ = 2; // full walks still owed after the start
    std::size_t pendingPruneAt_ = 1024;
    bool retryNextTick_ = false; // a matching window had to wait for the next tick
    bool disturbed_ = false;     // the last walk missed windows: the z-order moved under it
    bool watching_ = false, watchAsked_ = false;
    bool rulesKnown_ = false;
    bool lastTickWalked_ = false;
};

// The walk as plainly as it can be written: every window's text read, every
// untreated window compared with every rule, the class read for each rule whose
// caption and position tests pass, the treated windows kept in a list. The
// measure that Enforcer is checked against; it waits on windows that do not
// answer as Enforcer does.
class ReferenceWalk {
public:
    explicit ReferenceWalk(winapi::WindowManager& wm) : wm_(wm) {}
    void tick(const WalkScope& scope, std::span<const TSavedWindow> rules);
    const std::vector<winapi::WindowHandle>& applied() const { return applied_; }

private:
    void ScanChildsPro(winapi::WindowHandle first, const WalkScope& scope,
                       std::span<const TSavedWindow> rules);
    void CheckWnd(winapi::WindowHandle window, const std::string& text, const WalkScope& scope,
                  std::span<const TSavedWindow> rules);

    winapi::WindowManager& wm_;
    std::vector<winapi::WindowHandle> applied_;
    UnansweringWindows unanswering_;
};

} // namespace veilon::rules

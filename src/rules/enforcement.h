#pragma once

// Saved rules at work: the walk over every window of the desktop, the matching
// of a window against the rules and the application of a matching rule. Runs
// against the window-manager interface alone.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/answer_wait.h"
#include "rules/handle_table.h"
#include "rules/rule_match.h"
#include "rules/rule_steps.h"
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
    // kNewWindowWatchMs). A new window of a ruled class that is still hidden
    // has its thread asked at once: the answer comes when the thread takes
    // messages again, mostly once the window is shown, and the window is
    // looked at again then. True while windows are watched (hidden still
    // when their threads answered) or answered windows wait their turn (a
    // turn spends 50 ms at most, then the loop goes on): call again soon.
    bool onAnnouncements(const WalkScope& scope, std::span<const TSavedWindow> rules);

    const AppliedHandles& applied() const { return applied_; }
    // Told of a window right before a treatment starts changing it, so that
    // what it was can be kept.
    void setBeforeChange(std::function<void(winapi::WindowHandle)> observer) {
        beforeChange_ = std::move(observer);
    }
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
    std::size_t knownPrograms() const { return programs_.size(); }

private:
    struct ClassRules {
        std::string name;                      // the class
        std::vector<std::uint16_t> anyCaption; // rule indices, in order
        // The rules of an older file that want an exact caption, by that
        // ANSI caption. A handful of captions are compared in turn (most
        // differ in length at once); more are looked up in the hash table.
        std::vector<std::pair<std::string, std::vector<std::uint16_t>>> fewCaptions;
        std::unordered_map<std::string, std::vector<std::uint16_t>> byCaption;
        // The rules that want an exact caption they know as the user saw it,
        // by that text: looked up by the title read wide, whatever the code page.
        std::unordered_map<std::string, std::vector<std::uint16_t>> byWideCaption;
        // Every other caption match (and exact ones known by digest only),
        // and what they make of a title, by the title: a title met again is
        // not folded and compared again.
        std::vector<std::uint16_t> otherCaptions;
        mutable std::unordered_map<std::string, std::vector<std::uint16_t>> otherByTitle;
        std::uint32_t slot = 0;
        bool needsText = false;  // the ANSI text, for byCaption
        bool needsTitle = false; // the title read wide
        bool needsRect = false;
        // Whether a rename can make a waiting window match.
        bool watchesTitle() const { return needsText || needsTitle; }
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
        bool asked = false;      // its thread was asked once already while it was hidden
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
    void takeSnapshot();
    void takeEvents();
    // Reads the class of each window announced since the last walk; true when
    // one is of a class some rule names.
    bool classifyPending();
    bool waiterNowMatches();
    // Windows of other programs last seen below an own window: true when one
    // has left it (SetParent), which a walk must go and see.
    bool parkedMoved(const WalkScope& scope);
    void walk(const WalkScope& scope);
    void watchRenames();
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
    // Whether the window waits for its thread's answer; met by a walk, it is
    // then treated at the answer whether it is shown or not.
    bool waitsForAnswer(winapi::WindowHandle window);
    bool announcedNow(winapi::WindowHandle window) const;
    // The rules of `cls` that want exactly this caption.
    const std::vector<std::uint16_t>& captionRules(const ClassRules& cls,
                                                   std::string_view text) const;
    // The window's title is read wide, and its program, only for rules that
    // ask for them.
    bool anyRuleMatches(const ClassRules& cls, std::string_view text, const winapi::Rect& rect,
                        winapi::WindowHandle window) const;
    void matchingRules(const ClassRules& cls, std::string_view text, const winapi::Rect& rect,
                       winapi::WindowHandle window, std::vector<std::uint16_t>& out) const;
    // The rules of otherCaptions that the title meets, in rule order.
    const std::vector<std::uint16_t>& otherCaptionRules(const ClassRules& cls,
                                                        WindowReading& window) const;
    bool isOwn(winapi::WindowHandle window, const WalkScope& scope) const;
    // Whether a walk reaches the window: not below an own window, not below
    // the message-only root.
    Reach reach(winapi::WindowHandle window, const WalkScope& scope);
    std::uint32_t ownThread(const WalkScope& scope);

    winapi::WindowManager& wm_;
    std::function<void(winapi::WindowHandle)> beforeChange_;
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
    // Announced hidden, their threads asked at once: when each was announced.
    // Looked at again when the answer comes.
    HandleTable<std::uint32_t> askedHidden_;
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
    std::vector<PreparedRule> prepared_; // by rule index
    mutable ProgramCache programs_;
    mutable std::vector<std::uint16_t> candidates_; // scratch of matchingRules
    mutable std::vector<std::uint16_t> anyMatched_; // scratch of anyRuleMatches
    std::uint32_t walk_ = 0;
    std::uint32_t ticksSinceWalk_ = 0;
    std::uint32_t walksToConfirm_ = 2; // full walks still owed after the start
    std::uint32_t ownThread_ = 0;
    std::size_t pendingPruneAt_ = 1024;
    bool walkOwed_ = false;  // something happened that only a walk can answer
    bool disturbed_ = false; // the last walk missed windows: the z-order moved under it
    bool watching_ = false, watchAsked_ = false;
    bool rulesKnown_ = false;
    bool renamesWatched_ = false;
    bool snapshotOwed_ = false; // the list of the desktop at the start is still to come
    bool lastTickWalked_ = false;
};

} // namespace veilon::rules

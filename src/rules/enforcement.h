#pragma once

// Saved rules at work: the walk over every window of the desktop, the matching
// of a window against the rules and the application of a matching rule. Runs
// against the window-manager interface alone.

#include <cstdint>
#include <span>
#include <string>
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
// its own; a failure in one leaves the rest of that group only.
void applyRule(winapi::WindowManager& wm, winapi::WindowHandle window, const TSavedWindow& rule,
               winapi::ProcAddress setLayered);

// The windows that received rules (AppliedHandles): a treated window is not
// compared with the rules again while it exists. No cap; the lookup does not
// grow with the number of entries.
class AppliedHandles {
public:
    bool contains(winapi::WindowHandle window) const { return table_.find(window) != nullptr; }
    void insert(winapi::WindowHandle window, std::uint32_t walk) { table_.put(window, walk); }
    void erase(winapi::WindowHandle window) { table_.erase(window); }
    // Marks a treated window as met by the walk `walk`; false when not treated.
    bool touch(winapi::WindowHandle window, std::uint32_t walk) {
        std::uint32_t* seen = table_.find(window);
        if (!seen) return false;
        *seen = walk;
        return true;
    }
    // Forgets every window the walk `walk` did not meet: it no longer exists.
    void forgetUnseen(std::uint32_t walk) {
        table_.eraseIf([walk](std::uint32_t seen) { return seen != walk; });
    }
    std::size_t size() const { return table_.size(); }
    void clear() { table_.clear(); }

private:
    HandleTable<std::uint32_t> table_; // handle -> the last walk that met it
};

// The enforcement a tick runs. Every window that matches a rule at a tick is
// treated at that tick, in walk order, exactly as a literal walk that reads
// every window's text and compares it with every rule would (see
// ReferenceWalk). It does less: with no rules nothing at all; a treated window
// costs one lookup; a window's class is read once while it exists; a text or
// rectangle only when a rule of that class needs it; and when the window
// manager announces new windows, a desktop on which nothing new appeared and
// no window waits on a caption or position is not walked.
class Enforcer {
public:
    explicit Enforcer(winapi::WindowManager& wm) : wm_(wm) {}

    void tick(const WalkScope& scope, std::span<const TSavedWindow> rules);

    const AppliedHandles& applied() const { return applied_; }
    // Forgets every treated window and everything learnt (program start).
    void reset();

    // What the last tick did: walked the desktop or had nothing to do.
    bool lastTickWalked() const { return lastTickWalked_; }

private:
    struct ClassRules {
        std::vector<std::uint16_t> rules; // rule indices, in rule order
        bool needsText = false;
        bool needsRect = false;
    };
    struct KnownWindow {
        std::uint32_t classId = 0;
        std::uint32_t seen = 0; // the last walk that met it
    };

    bool rulesChanged(std::span<const TSavedWindow> rules) const;
    void learnRules(std::span<const TSavedWindow> rules);
    std::uint32_t classIdOf(winapi::WindowHandle window);
    void walkLevel(winapi::WindowHandle first, const WalkScope& scope,
                   std::span<const TSavedWindow> rules);
    void checkWindow(winapi::WindowHandle window, const ClassRules& cls, const WalkScope& scope,
                     std::span<const TSavedWindow> rules);
    bool isOwn(winapi::WindowHandle window, const WalkScope& scope) const;

    winapi::WindowManager& wm_;
    AppliedHandles applied_;
    HandleTable<KnownWindow> known_;
    std::unordered_map<std::string, std::uint32_t> classIds_;
    std::vector<std::string> classNames_;     // by class id
    std::vector<std::int32_t> classRuleSlot_; // by class id: index into classRules_, -1 none
    std::vector<ClassRules> classRules_;
    std::vector<TSavedWindow> rules_;              // the rules the tables above were built from
    std::vector<winapi::WindowHandle> unanswered_; // windows waited on in vain this tick
    std::uint32_t walk_ = 0;
    std::size_t waiting_ = 0; // untreated windows of a class some rule names, at the last walk
    bool watching_ = false, watchAsked_ = false;
    bool rulesKnown_ = false;
    bool lastTickWalked_ = false;
};

// The walk as plainly as it can be written: every window's text read, every
// untreated window compared with every rule, the class read for each rule whose
// caption and position tests pass, the treated windows kept in a list. The
// measure that Enforcer is checked against.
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
    std::vector<winapi::WindowHandle> unanswered_;
};

} // namespace veilon::rules

// Enforcement's bookkeeping: the classes it has learnt, the windows it
// knows, and what the window manager announced.
#include <algorithm>

#include "rules/enforcement.h"
#include "rules/rule_steps.h"

namespace veilon::rules {

using winapi::WindowHandle;

namespace {
constexpr std::size_t kPendingPruneFloor = 1024;
} // namespace

std::uint32_t Enforcer::intern(const std::string& name) {
    auto [it, added] = classIds_.try_emplace(name, 0);
    if (added) {
        std::uint32_t id;
        if (!freeClassIds_.empty()) {
            id = freeClassIds_.back();
            freeClassIds_.pop_back();
        } else {
            id = static_cast<std::uint32_t>(classes_.size());
            classes_.emplace_back();
        }
        classes_[id] = {name, 0, -1};
        it->second = id;
    }
    ++classes_[it->second].refs;
    return it->second;
}

// A class no live window and no rule refers to any more is let go: programs
// that register a class for every window they make would otherwise add up.
void Enforcer::release(std::uint32_t classId) {
    ClassEntry& c = classes_[classId];
    if (--c.refs != 0) return;
    classIds_.erase(c.name);
    c = ClassEntry{};
    freeClassIds_.push_back(classId);
}

std::uint32_t Enforcer::classIdOf(WindowHandle window, bool announced) {
    if (!watching_) {
        // Unannounced, a handle may carry a new window at every walk: read the
        // class each time, and only the rules' classes are interned.
        auto it = classIds_.find(className(wm_, window));
        return it == classIds_.end() ? kNoClass : it->second;
    }
    if (KnownWindow* k = known_.find(window)) {
        k->seen = walk_;
        k->announced |= announced;
        return k->classId;
    }
    return learnClass(window, announced);
}

// A window's class never changes while it exists: read it once. kNoClass for
// a window that is gone.
std::uint32_t Enforcer::learnClass(WindowHandle window, bool announced) {
    std::string name = className(wm_, window);
    if (name.empty() && !wm_.IsWindow(window)) return kNoClass;
    std::uint32_t id = intern(name);
    known_.put(window, {id, walk_, 0, announced});
    return id;
}

// Moves the announced windows that no walk met yet onto missed_; what
// wasAnnounced() tells of them stays for as long as missed_.
void Enforcer::takePending() {
    missedAnnounced_.clear();
    pending_.forEach([this](WindowHandle w, std::uint8_t how) {
        missed_.push_back(w);
        if (how == kAnnounced) missedAnnounced_.put(w, how);
    });
    pending_.clear();
    pendingPruneAt_ = kPendingPruneFloor;
}

// A walk meets a window twice when a treatment raised windows above it; it
// waits once all the same.
void Enforcer::addWaiter(WindowHandle window, std::uint32_t slot) {
    if (KnownWindow* k = known_.find(window)) {
        if (k->waiting == walk_) return;
        k->waiting = walk_;
    }
    waiters_.push_back({window, slot});
}

void Enforcer::forgetKnown(WindowHandle window) {
    if (const KnownWindow* k = known_.find(window)) {
        release(k->classId);
        known_.erase(window);
    }
}

// The windows there at the start are listed as if announced: every later one
// is announced, so no start walk that the z-order outran can hide one. One of
// them may still be in the middle of its creation, announced a moment later:
// until an announcement comes, each counts as not announced yet.
void Enforcer::startWatching() {
    watchAsked_ = true;
    watching_ = wm_.WatchWindowEvents();
    snapshotOwed_ = watching_;
    takeSnapshot();
}

// The list may come a few ticks after the start: what the walks met
// meanwhile is known already, and is compared again only if it is of a
// ruled class and untreated.
void Enforcer::takeSnapshot() {
    if (!snapshotOwed_) return;
    std::vector<WindowHandle> listed;
    if (!wm_.TakeSnapshot(listed)) return;
    snapshotOwed_ = false;
    for (WindowHandle w : listed)
        if (!applied_.contains(w)) pending_.put(w, kListedAtStart);
}

void Enforcer::takeEvents() {
    const std::uint32_t now = wm_.GetTickCount();
    for (const winapi::WindowEvent& e : wm_.TakeWindowEvents()) {
        const WindowHandle w = e.window;
        switch (e.kind) {
        case winapi::WindowEventKind::Created: {
            if (applied_.contains(w)) {
                applied_.created(w);
                if (applied_.contains(w)) continue; // its own late announcement
            } else if (KnownWindow* k = known_.find(w)) {
                if (!k->announced) { // met by a walk while it was being made
                    k->announced = true;
                    continue;
                }
            }
            // A new window, perhaps with the handle of one gone unannounced.
            forgetKnown(w);
            answerWait_.forget(w);
            askedHidden_.erase(w);
            pending_.put(w, kAnnounced);
            newWindows_.push_back({w, now, true});
            break;
        }
        case winapi::WindowEventKind::Destroyed: {
            // Announced late, after the handle went to a new window that a
            // walk took for the old one: that window is still to be compared.
            const bool reused = (applied_.contains(w) || known_.find(w)) && wm_.IsWindow(w);
            applied_.destroyed(w);
            forgetKnown(w);
            answerWait_.forget(w);
            askedHidden_.erase(w);
            pending_.erase(w);
            parked_.erase(w);
            if (reused) pending_.put(w, kListedAtStart);
            break;
        }
        case winapi::WindowEventKind::Lost:
            // Announcements were dropped: only a walk tells what happened.
            walkOwed_ = true;
            break;
        case winapi::WindowEventKind::Reparented:
            // Its whole subtree moved: only a walk sees where to.
            if (parked_.find(w)) {
                parked_.erase(w);
                pending_.put(w, kListedAtStart);
            }
            walkOwed_ = true;
            [[fallthrough]];
        case winapi::WindowEventKind::Shown:
            if (!applied_.contains(w)) newWindows_.push_back({w, now, false});
            break;
        case winapi::WindowEventKind::Renamed:
            // Texts change all the time on a desktop; only a window waiting on
            // its caption may match now.
            if (const KnownWindow* k = known_.find(w); k && walk_ != 0 && k->waiting == walk_)
                newWindows_.push_back({w, now, false});
            break;
        }
    }
    // Nobody may tick for a long time (no rules, an interval of 0): what is
    // gone again is let go whenever the list has doubled.
    if (pending_.size() > pendingPruneAt_) {
        pending_.eraseIf([this](WindowHandle w, std::uint8_t) { return !wm_.IsWindow(w); });
        pendingPruneAt_ = std::max(kPendingPruneFloor, 2 * pending_.size());
    }
    if (newWindows_.size() > pendingPruneAt_)
        std::erase_if(newWindows_, [this](const NewWindow& n) { return !wm_.IsWindow(n.window); });
}

bool Enforcer::classifyPending() {
    bool ruled = false;
    missed_.clear();
    takePending();
    // Not met by a walk yet: the next walk, or the look after it, compares them.
    for (WindowHandle w : missed_) {
        if (applied_.contains(w)) continue;
        ruled |= rulesOfClass(classIdOf(w, wasAnnounced(w))) != nullptr;
    }
    return ruled;
}

bool Enforcer::parkedMoved(const WalkScope& scope) {
    if (parked_.empty()) return false;
    bool moved = false;
    parked_.eraseIf([&](WindowHandle w, std::uint8_t) {
        if (!wm_.IsWindow(w)) return true;
        if (reach(w, scope) == Reach::Own) return false;
        moved = true;
        // Looked for after the walk too, should the walk miss it.
        pending_.put(w, kListedAtStart);
        return true;
    });
    return moved;
}

} // namespace veilon::rules

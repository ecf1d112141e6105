#include "rules/enforcement.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "rules/rule_placement.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::rules {

using winapi::WindowHandle;
using winapi::WindowManager;

namespace {

// Texts and class names are read through 128-byte buffers.
constexpr int kTextBuffer = 128;

std::string windowText(WindowManager& wm, WindowHandle window) {
    char buffer[kTextBuffer] = {};
    int n = wm.GetWindowTextA(window, buffer, kTextBuffer);
    return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, kTextBuffer - 1)));
}

std::string className(WindowManager& wm, WindowHandle window) {
    char buffer[kTextBuffer] = {};
    int n = wm.GetClassNameA(window, buffer, kTextBuffer);
    return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, kTextBuffer - 1)));
}

bool rectEquals(const winapi::Rect& r, const TRect& b) {
    return r.Left == b.Left && r.Top == b.Top && r.Right == b.Right && r.Bottom == b.Bottom;
}

bool listed(const std::vector<WindowHandle>& list, WindowHandle window) {
    return std::find(list.begin(), list.end(), window) != list.end();
}

} // namespace

bool ruleMatches(const TSavedWindow& rule, const std::string& text, const winapi::Rect& rect,
                 const std::string& cls) {
    if (rule.ByCaption && text != rule.Caption) return false;
    if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) return false;
    return cls == rule.ClassName;
}

void applyRule(WindowManager& wm, WindowHandle w, const TSavedWindow& rule,
               winapi::ProcAddress setLayered) {
    const TRect& b = rule.Bounds;
    const int width = winapi::Rect::wrapDiff(b.Right, b.Left);
    const int height = winapi::Rect::wrapDiff(b.Bottom, b.Top);
    try {
        // Asked before the rule changes the window: one layered already and drawn
        // with UpdateLayeredWindow would stop drawing itself.
        const bool layer =
            rule.Layered && setLayered != 0 &&
            !winapi::drawsWithUpdateLayeredWindow(
                wm, w, static_cast<std::uint32_t>(wm.GetWindowLongA(w, winapi::GWL_EXSTYLE)));
        wm.AnimateWindow(w, 200, winapi::AW_BLEND | winapi::AW_HIDE);
        wm.SetWindowLongA(w, winapi::GWL_EXSTYLE, rule.ExStyle);
        wm.SetWindowLongA(w, winapi::GWL_STYLE, rule.Style);
        if (layer)
            wm.CallSetLayeredWindowAttributes(setLayered, w,
                                              static_cast<winapi::Color>(rule.KeyColor),
                                              static_cast<std::uint8_t>(rule.Alpha & 0xFF),
                                              static_cast<std::uint32_t>(rule.LayeredFlags));
        if (rule.StayOnTop) {
            // The saved bounds are screen coordinates, perhaps of a monitor that
            // is gone: a topmost window put off every monitor is out of reach.
            winapi::Point at = rulePlacementPoint(wm, w, {b.Left, b.Top, b.Right, b.Bottom});
            winapi::placeAcrossScales(wm, w, winapi::HWND_TOPMOST, at.x, at.y, width, height, 0,
                                      winapi::rectAt(at.x, at.y, width, height));
        }
    } catch (const std::exception&) {
    }
    try {
        if (rule.SaveVisibility && wm.IsWindowVisible(w) == rule.Invisible)
            wm.ShowWindow(w, rule.Invisible ? winapi::SW_HIDE : winapi::SW_SHOW);
        wm.EnableWindow(w, !rule.Disabled);
    } catch (const std::exception&) {
    }
    try {
        wm.SetWindowPos(w, 0, b.Left, b.Top, width, height,
                        winapi::SWP_NOSIZE | winapi::SWP_NOMOVE | winapi::SWP_NOZORDER |
                            winapi::SWP_FRAMECHANGED);
    } catch (const std::exception&) {
    }
    if (wm.IsWindowVisible(w)) {
        wm.ShowWindow(w, winapi::SW_HIDE);
        if (!rule.Invisible) wm.ShowWindow(w, winapi::SW_SHOW);
        wm.PostMessageA(w, winapi::WM_PAINT, 0, 0);
    }
}

// --- AnswerWait

bool AnswerWait::add(WindowManager& wm, WindowHandle window) {
    if (waiting(window)) return true;
    wm.SetLastError(0);
    const std::uint32_t thread = wm.GetWindowThreadId(window);
    if (thread == 0) return false;
    Thread& t = threads_[thread];
    if (t.asked == 0) {
        if (!wm.AskThread(window)) {
            if (t.windows.empty()) threads_.erase(thread);
            return false;
        }
        t.asked = window;
    }
    t.windows.push_back(window);
    windows_.put(window, thread);
    return true;
}

void AnswerWait::takeAnswered(WindowManager& wm, std::vector<WindowHandle>& out) {
    out.clear();
    for (std::uint32_t thread : wm.TakeAnsweredThreads()) {
        auto it = threads_.find(thread);
        if (it == threads_.end()) continue;
        for (WindowHandle w : it->second.windows) {
            windows_.erase(w);
            out.push_back(w);
        }
        threads_.erase(it);
    }
}

void AnswerWait::forget(WindowHandle window) {
    const std::uint32_t* thread = windows_.find(window);
    if (!thread) return;
    auto it = threads_.find(*thread);
    windows_.erase(window);
    if (it == threads_.end()) return;
    std::erase(it->second.windows, window);
    // The question stays out: the thread's answer still comes, and ends the
    // entry when no window waits on it any more.
}

void AnswerWait::forgetGone(WindowManager& wm) {
    if (windows_.empty() && threads_.empty()) return;
    windows_.eraseIf([&](WindowHandle w, std::uint32_t) { return !wm.IsWindow(w); });
    for (auto it = threads_.begin(); it != threads_.end();) {
        Thread& t = it->second;
        std::erase_if(t.windows, [&](WindowHandle w) { return !windows_.find(w); });
        if (t.windows.empty()) {
            // Its answer, should it come, finds nothing waiting.
            it = threads_.erase(it);
            continue;
        }
        // The question went to a window that is gone: the answer may never
        // come, so ask through one that is still there.
        if (!wm.IsWindow(t.asked)) {
            t.asked = 0;
            for (WindowHandle w : t.windows)
                if (wm.AskThread(w)) {
                    t.asked = w;
                    break;
                }
        }
        ++it;
    }
}

// --- Enforcer

namespace {
// Full walks at the start: the first, and one more for whatever the z-order
// hid from it while it ran.
constexpr std::uint32_t kStartWalks = 2;
constexpr std::size_t kPendingPruneFloor = 1024;
// Deeper than any real window tree; ends the climb on a broken parent chain.
constexpr int kMaxDepth = 256;
} // namespace

void Enforcer::reset() {
    applied_.clear();
    answerWait_.clear();
    toTreat_.clear();
    known_.clear();
    pending_.clear();
    parked_.clear();
    newWindows_.clear();
    waiters_.clear();
    classIds_.clear();
    classes_.clear();
    freeClassIds_.clear();
    ruleClassIds_.clear();
    classRules_.clear();
    rules_.clear();
    rulesKnown_ = false;
    walksToConfirm_ = kStartWalks;
    ticksSinceWalk_ = 0;
    walkOwed_ = false;
    disturbed_ = false;
}

bool Enforcer::rulesChanged(std::span<const TSavedWindow> rules) const {
    return !rulesKnown_ || !std::equal(rules.begin(), rules.end(), rules_.begin(), rules_.end());
}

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

void Enforcer::learnRules(std::span<const TSavedWindow> rules) {
    rules_.assign(rules.begin(), rules.end());
    rulesKnown_ = true;
    waiters_.clear(); // their slots go
    for (std::uint32_t id : ruleClassIds_)
        classes_[id].slot = -1;
    std::vector<std::uint32_t> before;
    before.swap(ruleClassIds_);
    classRules_.clear();
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const TSavedWindow& r = rules_[i];
        auto it = classIds_.find(r.ClassName);
        std::uint32_t id;
        if (it == classIds_.end() || classes_[it->second].slot < 0) {
            id = intern(r.ClassName);
            classes_[id].slot = static_cast<std::int32_t>(classRules_.size());
            classRules_.emplace_back();
            ruleClassIds_.push_back(id);
        } else {
            id = it->second;
        }
        ClassRules& cls = classRules_[static_cast<std::size_t>(classes_[id].slot)];
        auto index = static_cast<std::uint16_t>(i);
        if (r.ByCaption)
            cls.byCaption[r.Caption].push_back(index);
        else
            cls.anyCaption.push_back(index);
        cls.needsText |= r.ByCaption;
        cls.needsRect |= r.ByPosition;
    }
    for (std::size_t slot = 0; slot < classRules_.size(); ++slot) {
        ClassRules& cls = classRules_[slot];
        cls.slot = static_cast<std::uint32_t>(slot);
        if (cls.byCaption.size() <= kFewCaptions) {
            cls.fewCaptions.assign(cls.byCaption.begin(), cls.byCaption.end());
            cls.byCaption.clear();
        }
    }
    for (std::uint32_t id : before)
        release(id);
    walkOwed_ = true; // the windows that wait are to be compared anew
}

bool Enforcer::takeRules(std::span<const TSavedWindow> rules) {
    if (rules.empty()) {
        rulesKnown_ = false; // whatever rules come next are news
        // Windows whose threads answered meanwhile have no rule to get.
        answerWait_.takeAnswered(wm_, answered_);
        toTreat_.clear();
        newWindows_.clear();
        return false;
    }
    if (rulesChanged(rules)) learnRules(rules);
    return true;
}

const Enforcer::ClassRules* Enforcer::rulesOfClass(std::uint32_t classId) const {
    if (classId == kNoClass) return nullptr;
    std::int32_t slot = classes_[classId].slot;
    return slot < 0 ? nullptr : &classRules_[static_cast<std::size_t>(slot)];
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
    if (!watching_) return;
    for (WindowHandle w : wm_.SnapshotWindows())
        pending_.put(w, kListedAtStart);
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
            pending_.put(w, kAnnounced);
            newWindows_.push_back({w, now, true});
            break;
        }
        case winapi::WindowEventKind::Destroyed:
            // Announced late, after the handle went to a new window that a
            // walk took for the old one: that window is still to be compared.
            if ((applied_.contains(w) || known_.find(w)) && wm_.IsWindow(w))
                pending_.put(w, kListedAtStart);
            applied_.destroyed(w);
            forgetKnown(w);
            answerWait_.forget(w);
            pending_.erase(w);
            parked_.erase(w);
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

bool Enforcer::waiterNowMatches() {
    char buffer[kTextBuffer];
    for (const Waiter& waiter : waiters_) {
        const ClassRules& cls = classRules_[waiter.slot];
        std::string_view text;
        if (cls.needsText) {
            buffer[0] = 0;
            int n = wm_.GetWindowTextA(waiter.window, buffer, kTextBuffer);
            text = std::string_view(buffer,
                                    static_cast<std::size_t>(std::clamp(n, 0, kTextBuffer - 1)));
        }
        winapi::Rect rect;
        if (cls.needsRect) wm_.GetWindowRect(waiter.window, rect);
        if (anyRuleMatches(cls, text, rect)) return true;
    }
    return false;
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

bool Enforcer::isOwn(WindowHandle window, const WalkScope& scope) const {
    return listed(scope.own, window);
}

Enforcer::Reach Enforcer::reach(WindowHandle window, const WalkScope& scope) {
    int depth = 0;
    WindowHandle top = window;
    for (WindowHandle w = window; w != 0 && depth < kMaxDepth;
         top = w, w = wm_.GetParentWindow(w), ++depth)
        if (isOwn(w, scope)) return Reach::Own;
    return wm_.IsBelowDesktop(top) ? Reach::Walked : Reach::Unreachable;
}

std::uint32_t Enforcer::ownThread(const WalkScope& scope) {
    if (ownThread_ == 0) ownThread_ = wm_.GetWindowThreadId(scope.levelOf);
    return ownThread_;
}

void Enforcer::tick(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    lastTickWalked_ = false;
    if (!watchAsked_) startWatching();
    // Taken at every tick, rules or not, so that no event is lost.
    if (watching_) takeEvents();
    if (!takeRules(rules)) return;
    treatAnswered(scope);
    bool walkNow = !watching_ || walkOwed_ || disturbed_ || walksToConfirm_ > 0 ||
                   ticksSinceWalk_ + 1 >= kSafetyWalkTicks;
    // A new window of a ruled class, one that left an own window, or a rename
    // or move that makes a waiting window match is what a walk can do something about.
    if (!walkNow) walkNow = classifyPending();
    if (!walkNow) walkNow = parkedMoved(scope);
    if (!walkNow) walkNow = waiterNowMatches();
    if (!walkNow) {
        ++ticksSinceWalk_;
        return;
    }
    walk(scope);
}

bool Enforcer::onAnnouncements(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    if (!watchAsked_) return false; // the first tick looks at the desktop first
    if (watching_) takeEvents();
    if (!takeRules(rules)) return false;
    if (treatAnswered(scope, kTurnBudgetMs)) return true;
    if (newWindows_.empty()) return false;
    const std::uint32_t now = wm_.GetTickCount();
    std::vector<NewWindow> watched;
    for (const NewWindow& n : newWindows_) {
        const WindowHandle w = n.window;
        if (applied_.contains(w) || answerWait_.waiting(w)) continue;
        // A window that is gone has no class, or no way up to the desktop.
        const ClassRules* cls = rulesOfClass(classIdOf(w, n.created));
        if (!cls) continue;
        if (reach(w, scope) != Reach::Walked) continue;
        // Most programs make a window hidden, place it and then show it: a
        // rule applied before that would be undone.
        if (!wm_.IsWindowVisible(w) && now - n.since < kNewWindowWatchMs) {
            if (std::none_of(watched.begin(), watched.end(),
                             [&](const NewWindow& o) { return o.window == w; }))
                watched.push_back(n);
            continue;
        }
        checkWindow(w, *cls);
    }
    newWindows_.swap(watched);
    // Windows whose threads answered at once are treated now, not a turn later.
    const bool more = treatAnswered(scope, kTurnBudgetMs);
    return more || !newWindows_.empty();
}

void Enforcer::walk(const WalkScope& scope) {
    lastTickWalked_ = true;
    ++walk_;
    ticksSinceWalk_ = 0;
    if (walksToConfirm_ > 0) --walksToConfirm_;
    walkOwed_ = false;
    disturbed_ = false;
    waiters_.clear();
    walkLevel(wm_.GetWindow(scope.levelOf, winapi::GW_HWNDFIRST), scope);
    afterWalk(scope);
}

void Enforcer::walkLevel(WindowHandle w, const WalkScope& scope) {
    for (; w != 0; w = wm_.GetWindow(w, winapi::GW_HWNDNEXT)) {
        if (isOwn(w, scope)) continue;
        if (!applied_.touch(w, walk_) && !answerWait_.waiting(w)) {
            const std::uint8_t* listed = pending_.empty() ? nullptr : pending_.find(w);
            const bool announced = listed && *listed == kAnnounced;
            // Neither met by an earlier walk nor announced: those walks missed
            // it, so they may have missed others too.
            if (watching_ && walk_ > 1 && !listed && !known_.find(w)) disturbed_ = true;
            if (listed) pending_.erase(w);
            if (const ClassRules* cls = rulesOfClass(classIdOf(w, announced))) checkWindow(w, *cls);
        }
        if (WindowHandle child = wm_.GetWindow(w, winapi::GW_CHILD))
            walkLevel(wm_.GetWindow(child, winapi::GW_HWNDFIRST), scope);
    }
}

// The walk went down GW_HWNDNEXT while other programs raised, activated,
// created and destroyed windows: what it did not meet may still exist. Such
// windows are asked for, and those that may match are compared now.
void Enforcer::afterWalk(const WalkScope& scope) {
    auto gone = [this](WindowHandle w) { return !wm_.IsWindow(w); };
    applied_.forgetUnseen(walk_, gone);
    answerWait_.forgetGone(wm_);
    if (!watching_) return; // the next tick walks again anyway
    missed_.clear();
    known_.eraseIf([&](WindowHandle w, const KnownWindow& k) {
        if (k.seen == walk_) return false;
        if (gone(w)) {
            release(k.classId);
            return true;
        }
        missed_.push_back(w);
        return false;
    });
    const std::size_t knownMissed = missed_.size();
    takePending();
    for (std::size_t i = 0; i < missed_.size(); ++i) {
        WindowHandle w = missed_[i];
        if (applied_.contains(w) || answerWait_.waiting(w)) continue;
        switch (reach(w, scope)) {
        case Reach::Own:
            // Never walked while it stays there; another program's window may
            // be moved out (SetParent), and is looked after until then.
            if (wm_.GetWindowThreadId(w) != ownThread(scope)) parked_.put(w, 1);
            forgetKnown(w);
            continue;
        case Reach::Unreachable:
            forgetKnown(w); // message-only: no walk ever meets it
            continue;
        case Reach::Walked:
            break;
        }
        // A window that exists and that the walk did not meet: the z-order
        // moved under it, and it may have missed windows no one has seen yet.
        // The next tick walks again, until a walk goes through undisturbed.
        if (i < knownMissed) disturbed_ = true;
        if (const ClassRules* cls = rulesOfClass(classIdOf(w, wasAnnounced(w))))
            checkWindow(w, *cls);
    }
}

const std::vector<std::uint16_t>& Enforcer::captionRules(const ClassRules& cls,
                                                         std::string_view text) const {
    static const std::vector<std::uint16_t> none;
    for (const auto& [caption, indices] : cls.fewCaptions)
        if (caption == text) return indices;
    if (!cls.byCaption.empty())
        if (auto it = cls.byCaption.find(std::string(text)); it != cls.byCaption.end())
            return it->second;
    return none;
}

bool Enforcer::anyRuleMatches(const ClassRules& cls, std::string_view text,
                              const winapi::Rect& rect) const {
    auto fits = [&](std::uint16_t i) {
        const TSavedWindow& rule = rules_[i];
        return !rule.ByPosition || rectEquals(rect, rule.Bounds);
    };
    return std::any_of(cls.anyCaption.begin(), cls.anyCaption.end(), fits) ||
           std::ranges::any_of(captionRules(cls, text), fits);
}

void Enforcer::matchingRules(const ClassRules& cls, std::string_view text, const winapi::Rect& rect,
                             std::vector<std::uint16_t>& out) const {
    out.clear();
    const std::vector<std::uint16_t>& captioned = captionRules(cls, text);
    // Both lists are in rule order: merge them.
    auto a = cls.anyCaption.begin(), b = captioned.begin();
    while (a != cls.anyCaption.end() || b != captioned.end()) {
        std::uint16_t i;
        if (b == captioned.end() || (a != cls.anyCaption.end() && *a < *b))
            i = *a++;
        else
            i = *b++;
        const TSavedWindow& rule = rules_[i];
        if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) continue;
        out.push_back(i);
    }
}

void Enforcer::checkWindow(WindowHandle w, const ClassRules& cls) {
    std::string text;
    if (cls.needsText) text = windowText(wm_, w);
    winapi::Rect rect;
    if (cls.needsRect) wm_.GetWindowRect(w, rect);
    matchingRules(cls, text, rect, matched_);
    if (matched_.empty()) {
        addWaiter(w, cls.slot);
        return;
    }
    if (!refused(w) && !answerWait_.add(wm_, w)) refused(w, true);
}

// A window Windows does not let us change (its program runs as administrator
// and we do not) counts as treated: nothing is waited for or asked again.
// `asked`: whether the question to its thread just failed.
bool Enforcer::refused(WindowHandle w, bool asked) {
    if (asked ? !winapi::accessDenied(wm_) : !wm_.RunsAtHigherIntegrity(w)) return false;
    applied_.insert(w, announcedNow(w), walk_);
    forgetKnown(w);
    return true;
}

bool Enforcer::treatAnswered(const WalkScope& scope, std::uint32_t budgetMs) {
    answerWait_.takeAnswered(wm_, answered_);
    toTreat_.insert(toTreat_.end(), answered_.begin(), answered_.end());
    const std::uint32_t start = budgetMs ? wm_.GetTickCount() : 0;
    std::size_t done = 0;
    while (done < toTreat_.size()) {
        treat(toTreat_[done++], scope);
        // A fade holds the loop for 200 ms where the system performs it: the
        // user's input goes first before the next window.
        if (budgetMs && wm_.GetTickCount() - start >= budgetMs) break;
    }
    toTreat_.erase(toTreat_.begin(), toTreat_.begin() + static_cast<std::ptrdiff_t>(done));
    return !toTreat_.empty();
}

// Whether the system announced the window before now (every window counts
// as announced where there are no announcements).
bool Enforcer::announcedNow(WindowHandle w) const {
    if (!watching_) return true;
    const KnownWindow* k = known_.find(w);
    return k && k->announced;
}

// The window's thread answered: compared again as it is now, and treated
// with every rule that still matches.
void Enforcer::treat(WindowHandle w, const WalkScope& scope) {
    if (applied_.contains(w)) return;
    const bool announced = announcedNow(w);
    const ClassRules* cls = rulesOfClass(classIdOf(w, false));
    if (!cls) return;
    std::string text;
    if (cls->needsText) text = windowText(wm_, w);
    winapi::Rect rect;
    if (cls->needsRect) wm_.GetWindowRect(w, rect);
    matchingRules(*cls, text, rect, matched_);
    if (matched_.empty()) {
        addWaiter(w, cls->slot);
        return;
    }
    for (std::uint16_t i : matched_)
        applyRule(wm_, w, rules_[i], scope.setLayered);
    applied_.insert(w, announced, walk_);
    forgetKnown(w);
}

// --- ReferenceWalk

void ReferenceWalk::tick(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    std::vector<WindowHandle> answered;
    answerWait_.takeAnswered(wm_, answered);
    for (WindowHandle w : answered)
        if (!listed(applied_, w)) CheckWnd(w, windowText(wm_, w), scope, rules, true);
    ScanChildsPro(wm_.GetWindow(scope.levelOf, winapi::GW_HWNDFIRST), scope, rules);
}

void ReferenceWalk::ScanChildsPro(WindowHandle w, const WalkScope& scope,
                                  std::span<const TSavedWindow> rules) {
    while (w != 0) {
        if (!listed(scope.own, w)) {
            std::string text = windowText(wm_, w);
            if (!listed(applied_, w) && !answerWait_.waiting(w))
                CheckWnd(w, text, scope, rules, false);
            if (WindowHandle child = wm_.GetWindow(w, winapi::GW_CHILD))
                ScanChildsPro(wm_.GetWindow(child, winapi::GW_HWNDFIRST), scope, rules);
        }
        w = wm_.GetWindow(w, winapi::GW_HWNDNEXT);
    }
}

void ReferenceWalk::CheckWnd(WindowHandle w, const std::string& text, const WalkScope& scope,
                             std::span<const TSavedWindow> rules, bool answered) {
    winapi::Rect rect;
    wm_.GetWindowRect(w, rect);
    for (const TSavedWindow& rule : rules) {
        if (rule.ByCaption && text != rule.Caption) continue;
        if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) continue;
        if (className(wm_, w) != rule.ClassName) continue;
        if (!answered) {
            // Windows refuses every change: treated, with nothing to apply.
            if (wm_.RunsAtHigherIntegrity(w)) {
                applied_.push_back(w);
                return;
            }
            wm_.SetLastError(0);
            if (!answerWait_.add(wm_, w) && winapi::accessDenied(wm_)) applied_.push_back(w);
            return;
        }
        applyRule(wm_, w, rule, scope.setLayered);
        applied_.push_back(w);
    }
}

} // namespace veilon::rules

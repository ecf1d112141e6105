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

// --- UnansweringWindows

UnansweringWindows::Answer UnansweringWindows::ask(WindowManager& wm, WindowHandle window) {
    if (pausing(window, wm.GetTickCount())) return Answer::Pausing;
    // Nothing to wait for: Windows refuses every change to it.
    if (wm.RunsAtHigherIntegrity(window)) return Answer::Refused;
    if (waitedInVain_) return Answer::NextTick;
    wm.SetLastError(0);
    if (winapi::answersInTime(wm, window)) {
        paused_.erase(window);
        return Answer::Answered;
    }
    // The probe itself was refused, not left unanswered.
    if (wm.GetLastError() == static_cast<std::uint32_t>(winapi::ERROR_ACCESS_DENIED)) {
        paused_.erase(window);
        return Answer::Refused;
    }
    waitedInVain_ = true;
    const Pause* before = paused_.find(window);
    std::uint32_t length = before ? std::min(before->length * 2, kLongestPauseMs) : kFirstPauseMs;
    paused_.put(window, {wm.GetTickCount() + length, length, wm.CreationStamp()});
    return Answer::Silent;
}

bool UnansweringWindows::pausing(WindowHandle window, std::uint32_t now) const {
    const Pause* p = paused_.find(window);
    return p && winapi::stampedAfter(p->until, now);
}

void UnansweringWindows::forgetGone(WindowManager& wm) {
    paused_.eraseIf([&](WindowHandle w, const Pause&) { return !wm.IsWindow(w); });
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
    unanswering_.clear();
    known_.clear();
    pending_.clear();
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
    retryNextTick_ = false;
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
}

const Enforcer::ClassRules* Enforcer::rulesOfClass(std::uint32_t classId) const {
    if (classId == kNoClass) return nullptr;
    std::int32_t slot = classes_[classId].slot;
    return slot < 0 ? nullptr : &classRules_[static_cast<std::size_t>(slot)];
}

std::uint32_t Enforcer::classIdOf(WindowHandle window) {
    if (!watching_) {
        // Unannounced, a handle may carry a new window at every walk: read the
        // class each time, and only the rules' classes are interned.
        auto it = classIds_.find(className(wm_, window));
        return it == classIds_.end() ? kNoClass : it->second;
    }
    if (KnownWindow* k = known_.find(window)) {
        k->seen = walk_;
        return k->classId;
    }
    return learnClass(window);
}

// A window's class never changes while it exists: read it once. kNoClass for
// a window that is gone.
std::uint32_t Enforcer::learnClass(WindowHandle window) {
    std::uint32_t stamp = wm_.CreationStamp();
    std::string name = className(wm_, window);
    if (name.empty() && !wm_.IsWindow(window)) return kNoClass;
    std::uint32_t id = intern(name);
    known_.put(window, {id, walk_, stamp});
    return id;
}

// Moves the announced windows that no walk met yet onto missed_.
void Enforcer::takePending() {
    pending_.forEach([this](WindowHandle w, std::uint32_t) { missed_.push_back(w); });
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

void Enforcer::takeCreations() {
    for (const winapi::CreatedWindow& c : wm_.TakeCreatedWindows()) {
        applied_.created(c.window, c.stamp);
        unanswering_.created(c.window, c.stamp);
        // Treated or met since this creation: the same window, already dealt with.
        if (applied_.contains(c.window)) continue;
        if (const KnownWindow* k = known_.find(c.window);
            k && !winapi::stampedAfter(c.stamp, k->stamp))
            continue;
        forgetKnown(c.window);
        pending_.put(c.window, c.stamp);
    }
    // Nobody may tick for a long time (no rules, an interval of 0): what is
    // gone again is let go whenever the list has doubled.
    if (pending_.size() > pendingPruneAt_) {
        pending_.eraseIf([this](WindowHandle w, std::uint32_t) { return !wm_.IsWindow(w); });
        pendingPruneAt_ = std::max(kPendingPruneFloor, 2 * pending_.size());
    }
}

bool Enforcer::classifyPending() {
    bool ruled = false;
    missed_.clear();
    takePending();
    // Not met by a walk yet: the next walk, or the look after it, compares them.
    for (WindowHandle w : missed_)
        ruled |= rulesOfClass(learnClass(w)) != nullptr;
    return ruled;
}

bool Enforcer::waiterNowMatches() {
    const std::uint32_t now = wm_.GetTickCount();
    const bool anyPausing = unanswering_.size() != 0;
    char buffer[kTextBuffer];
    for (const Waiter& waiter : waiters_) {
        const ClassRules& cls = classRules_[waiter.slot];
        if (anyPausing && unanswering_.pausing(waiter.window, now)) continue;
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

bool Enforcer::isOwn(WindowHandle window, const WalkScope& scope) const {
    return listed(scope.own, window);
}

bool Enforcer::underOwn(WindowHandle window, const WalkScope& scope) {
    int depth = 0;
    for (WindowHandle w = window; w != 0 && depth < kMaxDepth; w = wm_.GetParentWindow(w), ++depth)
        if (isOwn(w, scope)) return true;
    return false;
}

void Enforcer::tick(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    lastTickWalked_ = false;
    if (!watchAsked_) {
        watchAsked_ = true;
        watching_ = wm_.WatchWindowCreation();
    }
    unanswering_.startTick();
    // Taken at every tick, rules or not, so that no creation is lost.
    if (watching_) takeCreations();
    if (rules.empty()) {
        rulesKnown_ = false; // whatever rules come next are news
        return;
    }
    const bool changed = rulesChanged(rules);
    if (changed) learnRules(rules);
    bool walkNow = !watching_ || changed || retryNextTick_ || disturbed_ || walksToConfirm_ > 0 ||
                   ticksSinceWalk_ + 1 >= kSafetyWalkTicks;
    // A new window of a ruled class, or a rename or move that makes a waiting
    // window match, is what a walk can do something about.
    if (!walkNow) walkNow = classifyPending();
    if (!walkNow) walkNow = waiterNowMatches();
    if (!walkNow) {
        ++ticksSinceWalk_;
        return;
    }
    walk(scope);
}

void Enforcer::walk(const WalkScope& scope) {
    lastTickWalked_ = true;
    ++walk_;
    ticksSinceWalk_ = 0;
    if (walksToConfirm_ > 0) --walksToConfirm_;
    retryNextTick_ = false;
    disturbed_ = false;
    waiters_.clear();
    walkLevel(wm_.GetWindow(scope.levelOf, winapi::GW_HWNDFIRST), scope);
    afterWalk(scope);
}

void Enforcer::walkLevel(WindowHandle w, const WalkScope& scope) {
    for (; w != 0; w = wm_.GetWindow(w, winapi::GW_HWNDNEXT)) {
        if (isOwn(w, scope)) continue;
        if (!applied_.touch(w, walk_)) {
            bool announced = !pending_.empty() && pending_.find(w);
            if (announced) pending_.erase(w);
            // Neither met by an earlier walk nor announced: those walks missed
            // it, so they may have missed others too.
            if (watching_ && walk_ > 1 && !announced && !known_.find(w)) disturbed_ = true;
            if (const ClassRules* cls = rulesOfClass(classIdOf(w))) checkWindow(w, *cls, scope);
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
    unanswering_.forgetGone(wm_);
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
        if (applied_.contains(w)) continue;
        if (underOwn(w, scope)) {
            forgetKnown(w); // never walked: not worth knowing
            continue;
        }
        // A window that exists and that the walk did not meet: the z-order
        // moved under it, and it may have missed windows no one has seen yet.
        // The next tick walks again, until a walk goes through undisturbed.
        if (i < knownMissed) disturbed_ = true;
        const KnownWindow* k = known_.find(w);
        if (const ClassRules* cls = rulesOfClass(k ? k->classId : learnClass(w)))
            checkWindow(w, *cls, scope);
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

void Enforcer::checkWindow(WindowHandle w, const ClassRules& cls, const WalkScope& scope) {
    if (unanswering_.size() != 0 && unanswering_.pausing(w, wm_.GetTickCount())) {
        addWaiter(w, cls.slot);
        return;
    }
    std::string text;
    if (cls.needsText) text = windowText(wm_, w);
    winapi::Rect rect;
    if (cls.needsRect) wm_.GetWindowRect(w, rect);
    matchingRules(cls, text, rect, matched_);
    if (matched_.empty()) {
        addWaiter(w, cls.slot);
        return;
    }
    const UnansweringWindows::Answer answer = unanswering_.ask(wm_, w);
    switch (answer) {
    case UnansweringWindows::Answer::Answered:
    case UnansweringWindows::Answer::Refused:
        break;
    case UnansweringWindows::Answer::NextTick:
        retryNextTick_ = true;
        [[fallthrough]];
    default:
        addWaiter(w, cls.slot);
        return;
    }
    // A creation announced later with a stamp after this one is another window.
    const std::uint32_t stamp = wm_.CreationStamp();
    // A window Windows does not let Veilon change counts as treated all the same.
    if (answer == UnansweringWindows::Answer::Answered)
        for (std::uint16_t i : matched_)
            applyRule(wm_, w, rules_[i], scope.setLayered);
    applied_.insert(w, stamp, walk_);
    forgetKnown(w);
}

// --- ReferenceWalk

void ReferenceWalk::tick(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    unanswering_.startTick();
    ScanChildsPro(wm_.GetWindow(scope.levelOf, winapi::GW_HWNDFIRST), scope, rules);
}

void ReferenceWalk::ScanChildsPro(WindowHandle w, const WalkScope& scope,
                                  std::span<const TSavedWindow> rules) {
    while (w != 0) {
        if (!listed(scope.own, w)) {
            std::string text = windowText(wm_, w);
            if (!listed(applied_, w)) CheckWnd(w, text, scope, rules);
            if (WindowHandle child = wm_.GetWindow(w, winapi::GW_CHILD))
                ScanChildsPro(wm_.GetWindow(child, winapi::GW_HWNDFIRST), scope, rules);
        }
        w = wm_.GetWindow(w, winapi::GW_HWNDNEXT);
    }
}

void ReferenceWalk::CheckWnd(WindowHandle w, const std::string& text, const WalkScope& scope,
                             std::span<const TSavedWindow> rules) {
    winapi::Rect rect;
    wm_.GetWindowRect(w, rect);
    bool treated = false, refused = false;
    for (const TSavedWindow& rule : rules) {
        if (rule.ByCaption && text != rule.Caption) continue;
        if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) continue;
        if (className(wm_, w) != rule.ClassName) continue;
        if (!treated) {
            UnansweringWindows::Answer answer = unanswering_.ask(wm_, w);
            refused = answer == UnansweringWindows::Answer::Refused;
            if (!refused && answer != UnansweringWindows::Answer::Answered) return;
        }
        if (!refused) applyRule(wm_, w, rule, scope.setLayered);
        applied_.push_back(w);
        treated = true;
    }
}

} // namespace veilon::rules

#include "rules/enforcement.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>

#include "rules/rule_placement.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"
#include "winapi/trace.h"

namespace veilon::rules {

using winapi::WindowHandle;
using winapi::WindowManager;

namespace {
// Full walks at the start: the first, and one more for whatever the z-order
// hid from it while it ran.
constexpr std::uint32_t kStartWalks = 2;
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
    askedHidden_.clear();
    waiters_.clear();
    classIds_.clear();
    classes_.clear();
    freeClassIds_.clear();
    ruleClassIds_.clear();
    classRules_.clear();
    rules_.clear();
    prepared_.clear();
    programs_.clear();
    rulesKnown_ = false;
    walksToConfirm_ = kStartWalks;
    ticksSinceWalk_ = 0;
    walkOwed_ = false;
    disturbed_ = false;
}

bool Enforcer::rulesChanged(std::span<const TSavedWindow> rules) const {
    return !rulesKnown_ || !std::equal(rules.begin(), rules.end(), rules_.begin(), rules_.end());
}

void Enforcer::learnRules(std::span<const TSavedWindow> rules) {
    rules_.assign(rules.begin(), rules.end());
    prepared_.clear();
    for (const TSavedWindow& r : rules_)
        prepared_.push_back(prepareRule(wm_, r));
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
        cls.name = r.ClassName;
        auto index = static_cast<std::uint16_t>(i);
        if (!r.ByCaption) {
            cls.anyCaption.push_back(index);
        } else if (r.Match != CaptionMatch::Is || r.CaptionWide.kind == WideText::Kind::Digest) {
            cls.otherCaptions.push_back(index);
            cls.needsTitle = true;
        } else if (r.CaptionWide.kind == WideText::Kind::Text) {
            cls.byWideCaption[r.CaptionWide.text].push_back(index);
            cls.needsTitle = true;
        } else {
            cls.byCaption[r.Caption].push_back(index);
            cls.needsText = true;
        }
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
        waiters_.clear();
        watchRenames();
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
        if (anyRuleMatches(cls, text, rect, waiter.window)) return true;
    }
    return false;
}

bool Enforcer::isOwn(WindowHandle window, const WalkScope& scope) const {
    return std::find(scope.own.begin(), scope.own.end(), window) != scope.own.end();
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
    takeSnapshot();
    const bool haveRules = takeRules(rules);
    if (haveRules) treatAnswered(scope);
    // A question put through a window that went may never be called back
    // (Wine), and where nothing announces the window's end no walk may come
    // for half a minute: the thread is asked through another window now.
    answerWait_.forgetGone(wm_);
    answerWait_.askAgainLate(wm_);
    if (!haveRules) return;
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
    winapi::Trace::step("turn", 0);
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
        winapi::Trace::step("classified", w);
        if (!wm_.IsWindowVisible(w) && now - n.since < kNewWindowWatchMs) {
            winapi::Trace::step("hidden", w);
            // Announced from inside CreateWindowEx, before the show: its
            // thread answers once it takes messages again, mostly with the
            // window shown, and the answer is the look again.
            if (!n.asked) {
                if (refused(w)) continue;
                if (answerWait_.add(wm_, w)) {
                    askedHidden_.put(w, n.since);
                    winapi::Trace::step("asked hidden", w);
                } else {
                    refused(w, true);
                }
                continue;
            }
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
    watchRenames();
}

// Renames matter only while a window waits on its caption.
void Enforcer::watchRenames() {
    const bool wanted =
        watching_ && std::any_of(waiters_.begin(), waiters_.end(), [this](const Waiter& w) {
            return classRules_[w.slot].watchesTitle() && !applied_.contains(w.window);
        });
    if (wanted == renamesWatched_) return;
    renamesWatched_ = wanted;
    wm_.WatchRenames(wanted);
}

void Enforcer::walkLevel(WindowHandle w, const WalkScope& scope) {
    for (; w != 0; w = wm_.GetWindow(w, winapi::GW_HWNDNEXT)) {
        if (isOwn(w, scope)) continue;
        if (!applied_.touch(w, walk_) && !waitsForAnswer(w)) {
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
        if (applied_.contains(w) || waitsForAnswer(w)) continue;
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

// A walk compares every window as it is, shown or not: one whose thread was
// asked while it was hidden is treated at the answer as it is then.
bool Enforcer::waitsForAnswer(WindowHandle w) {
    if (!answerWait_.waiting(w)) return false;
    if (!askedHidden_.empty()) askedHidden_.erase(w);
    return true;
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

namespace {
// Titles kept per class with what the other captions make of them; a clock
// in a title makes a new one every second.
constexpr std::size_t kMaxTitlesKept = 1024;
} // namespace

const std::vector<std::uint16_t>& Enforcer::otherCaptionRules(const ClassRules& cls,
                                                              WindowReading& window) const {
    const std::string& title = window.title();
    if (auto it = cls.otherByTitle.find(title); it != cls.otherByTitle.end()) return it->second;
    std::vector<std::uint16_t> fitting;
    for (std::uint16_t i : cls.otherCaptions)
        if (captionMeets(rules_[i], prepared_[i], {}, window)) fitting.push_back(i);
    if (cls.otherByTitle.size() >= kMaxTitlesKept) cls.otherByTitle.clear();
    return cls.otherByTitle.emplace(title, std::move(fitting)).first->second;
}

bool Enforcer::anyRuleMatches(const ClassRules& cls, std::string_view text,
                              const winapi::Rect& rect, WindowHandle window) const {
    matchingRules(cls, text, rect, window, anyMatched_);
    return !anyMatched_.empty();
}

// The rules whose caption criterion the window meets come from the lists
// above, each in rule order; position and program are then tested in turn,
// the program read only where a rule with all else met asks for it.
void Enforcer::matchingRules(const ClassRules& cls, std::string_view text, const winapi::Rect& rect,
                             WindowHandle window, std::vector<std::uint16_t>& out) const {
    out.clear();
    WindowReading reading(wm_, window, programs_, std::string_view(cls.name));
    std::vector<std::uint16_t>& candidates = candidates_;
    candidates.assign(cls.anyCaption.begin(), cls.anyCaption.end());
    std::size_t lists = 1;
    auto take = [&](const std::vector<std::uint16_t>& more) {
        if (more.empty()) return;
        candidates.insert(candidates.end(), more.begin(), more.end());
        ++lists;
    };
    if (cls.needsText) take(captionRules(cls, text));
    if (!cls.byWideCaption.empty())
        if (auto it = cls.byWideCaption.find(reading.title()); it != cls.byWideCaption.end())
            take(it->second);
    if (!cls.otherCaptions.empty()) take(otherCaptionRules(cls, reading));
    if (lists > 1) std::sort(candidates.begin(), candidates.end());
    for (std::uint16_t i : candidates) {
        const TSavedWindow& rule = rules_[i];
        if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) continue;
        if (rule.ByModule && !programMeets(prepared_[i], reading)) continue;
        out.push_back(i);
    }
}

void Enforcer::checkWindow(WindowHandle w, const ClassRules& cls) {
    std::string text;
    if (cls.needsText) text = windowText(wm_, w);
    winapi::Rect rect;
    if (cls.needsRect) wm_.GetWindowRect(w, rect);
    matchingRules(cls, text, rect, w, matched_);
    if (matched_.empty()) {
        addWaiter(w, cls.slot);
        return;
    }
    winapi::Trace::step("compared", w);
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
    // Its windows' questions all answered or let go: nothing is left to look at again.
    if (toTreat_.empty() && answerWait_.size() == 0) askedHidden_.clear();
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
    if (const std::uint32_t* asked = askedHidden_.find(w)) {
        const std::uint32_t since = *asked;
        askedHidden_.erase(w);
        // Hidden still: watched as a new window is, until it shows or its
        // time is up.
        if (!wm_.IsWindowVisible(w) && wm_.GetTickCount() - since < kNewWindowWatchMs) {
            winapi::Trace::step("hidden at the answer", w);
            newWindows_.push_back({w, since, true, true});
            return;
        }
    }
    winapi::Trace::step("treat", w);
    const bool announced = announcedNow(w);
    const ClassRules* cls = rulesOfClass(classIdOf(w, false));
    if (!cls) return;
    std::string text;
    if (cls->needsText) text = windowText(wm_, w);
    winapi::Rect rect;
    if (cls->needsRect) wm_.GetWindowRect(w, rect);
    matchingRules(*cls, text, rect, w, matched_);
    if (matched_.empty()) {
        addWaiter(w, cls->slot);
        return;
    }
    // Made where a wait on the window's program holds nobody else: its
    // thread answered a moment ago, and may be busy again by now. Nothing is
    // handed to the program from this thread: a call that does not wait
    // elsewhere waits here on a program whose input is joined to this
    // thread's, and what it posts lands behind the program's own work and
    // after any change sent later.
    auto matching = std::make_shared<std::vector<TSavedWindow>>();
    matching->reserve(matched_.size());
    for (std::uint16_t i : matched_)
        matching->push_back(rules_[i]);
    const ApplyWay way{scope.setLayered, wm_.GetWindowThreadId(w) != ownThread(scope)};
    // The one place a rule's job for a window starts.
    if (beforeChange_) beforeChange_(w);
    const std::uint32_t ticket = wm_.StartChanges(w, [w, matching, way](WindowManager& wm) {
        winapi::Trace::step("job-start", w);
        applyRules(wm, w, *matching, way);
        winapi::Trace::step("job-end", w);
    });
    // No worker could be made for its program: the window is not treated, and
    // the next walk that meets it compares it again.
    if (ticket == 0) return;
    applied_.insert(w, announced, walk_);
    forgetKnown(w);
    if (renamesWatched_) watchRenames();
}

} // namespace veilon::rules

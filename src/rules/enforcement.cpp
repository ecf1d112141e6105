#include "rules/enforcement.h"

#include <algorithm>
#include <exception>

#include "rules/rule_placement.h"
#include "winapi/constants.h"
#include "winapi/foreign_window.h"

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

bool contains(const std::vector<WindowHandle>& list, WindowHandle window) {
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
        wm.AnimateWindow(w, 200, winapi::AW_BLEND | winapi::AW_HIDE);
        wm.SetWindowLongA(w, winapi::GWL_EXSTYLE, rule.ExStyle);
        wm.SetWindowLongA(w, winapi::GWL_STYLE, rule.Style);
        if (rule.Layered && setLayered != 0)
            wm.CallSetLayeredWindowAttributes(setLayered, w,
                                              static_cast<winapi::Color>(rule.KeyColor),
                                              static_cast<std::uint8_t>(rule.Alpha & 0xFF),
                                              static_cast<std::uint32_t>(rule.LayeredFlags));
        if (rule.StayOnTop) {
            // The saved bounds are screen coordinates, perhaps of a monitor that
            // is gone: a topmost window put off every monitor is out of reach.
            winapi::Point at = rulePlacementPoint(wm, w, {b.Left, b.Top, b.Right, b.Bottom});
            wm.SetWindowPos(w, winapi::HWND_TOPMOST, at.x, at.y, width, height, 0);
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

// --- Enforcer

void Enforcer::reset() {
    applied_.clear();
    known_.clear();
    rulesKnown_ = false;
    waiting_ = 0;
}

bool Enforcer::rulesChanged(std::span<const TSavedWindow> rules) const {
    return !rulesKnown_ || !std::equal(rules.begin(), rules.end(), rules_.begin(), rules_.end());
}

void Enforcer::learnRules(std::span<const TSavedWindow> rules) {
    rules_.assign(rules.begin(), rules.end());
    rulesKnown_ = true;
    classRules_.clear();
    std::unordered_map<std::string_view, std::size_t> slotOf;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const TSavedWindow& r = rules_[i];
        auto [it, added] = slotOf.try_emplace(r.ClassName, classRules_.size());
        if (added) classRules_.emplace_back();
        ClassRules& cls = classRules_[it->second];
        cls.rules.push_back(static_cast<std::uint16_t>(i));
        cls.needsText |= r.ByCaption;
        cls.needsRect |= r.ByPosition;
    }
    for (std::size_t id = 0; id < classNames_.size(); ++id) {
        auto it = slotOf.find(classNames_[id]);
        classRuleSlot_[id] = it == slotOf.end() ? -1 : static_cast<std::int32_t>(it->second);
    }
    // Keep the names the rules mention resolvable for windows met later.
    for (const auto& [name, slot] : slotOf) {
        std::string key(name);
        if (classIds_.count(key)) continue;
        classIds_.emplace(key, static_cast<std::uint32_t>(classNames_.size()));
        classNames_.push_back(key);
        classRuleSlot_.push_back(static_cast<std::int32_t>(slot));
    }
}

std::uint32_t Enforcer::classIdOf(WindowHandle window) {
    if (KnownWindow* k = known_.find(window)) {
        k->seen = walk_;
        return k->classId;
    }
    // A window's class never changes while it exists: read it once.
    std::string name = className(wm_, window);
    auto [it, added] = classIds_.try_emplace(name, static_cast<std::uint32_t>(classNames_.size()));
    if (added) {
        classNames_.push_back(name);
        classRuleSlot_.push_back(-1); // a class the rules named is interned already
    }
    known_.put(window, {it->second, walk_});
    return it->second;
}

bool Enforcer::isOwn(WindowHandle window, const WalkScope& scope) const {
    return contains(scope.own, window);
}

void Enforcer::tick(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    lastTickWalked_ = false;
    if (!watchAsked_) {
        watchAsked_ = true;
        watching_ = wm_.WatchWindowCreation();
    }
    bool created = false;
    if (watching_) {
        // A new window may carry the handle of one that is gone: it is a
        // stranger, whatever that handle received or was.
        for (WindowHandle w : wm_.TakeCreatedWindows()) {
            applied_.erase(w);
            known_.erase(w);
            created = true;
        }
    }
    if (rules.empty()) return;
    bool changed = rulesChanged(rules);
    if (changed) learnRules(rules);
    // Announced creation covers new windows; renames and moves are not
    // announced, so windows that wait on a caption or position keep the walk going.
    if (watching_ && !changed && !created && waiting_ == 0) return;

    lastTickWalked_ = true;
    ++walk_;
    waiting_ = 0;
    unanswered_.clear();
    walkLevel(wm_.GetWindow(scope.levelOf, winapi::GW_HWNDFIRST), scope, rules_);
    // Whatever the walk did not meet no longer exists.
    applied_.forgetUnseen(walk_);
    known_.eraseIf([this](const KnownWindow& k) { return k.seen != walk_; });
}

void Enforcer::walkLevel(WindowHandle w, const WalkScope& scope,
                         std::span<const TSavedWindow> rules) {
    for (; w != 0; w = wm_.GetWindow(w, winapi::GW_HWNDNEXT)) {
        if (isOwn(w, scope)) continue;
        if (!applied_.touch(w, walk_)) {
            std::int32_t slot = classRuleSlot_[classIdOf(w)];
            if (slot >= 0)
                checkWindow(w, classRules_[static_cast<std::size_t>(slot)], scope, rules);
        }
        if (WindowHandle child = wm_.GetWindow(w, winapi::GW_CHILD))
            walkLevel(wm_.GetWindow(child, winapi::GW_HWNDFIRST), scope, rules);
    }
}

void Enforcer::checkWindow(WindowHandle w, const ClassRules& cls, const WalkScope& scope,
                           std::span<const TSavedWindow> rules) {
    // A window that did not answer is left alone for the rest of the tick.
    if (contains(unanswered_, w)) {
        ++waiting_;
        return;
    }
    std::string text;
    if (cls.needsText) text = windowText(wm_, w);
    winapi::Rect rect;
    if (cls.needsRect) wm_.GetWindowRect(w, rect);
    const std::string& name = rules[cls.rules.front()].ClassName;
    bool treated = false;
    for (std::uint16_t i : cls.rules) {
        const TSavedWindow& rule = rules[i];
        if (!ruleMatches(rule, text, rect, name)) continue;
        if (!treated && !winapi::answersInTime(wm_, w)) {
            unanswered_.push_back(w);
            break;
        }
        applyRule(wm_, w, rule, scope.setLayered);
        treated = true;
    }
    if (treated)
        applied_.insert(w, walk_);
    else
        ++waiting_;
}

// --- ReferenceWalk

void ReferenceWalk::tick(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    unanswered_.clear();
    ScanChildsPro(wm_.GetWindow(scope.levelOf, winapi::GW_HWNDFIRST), scope, rules);
}

void ReferenceWalk::ScanChildsPro(WindowHandle w, const WalkScope& scope,
                                  std::span<const TSavedWindow> rules) {
    while (w != 0) {
        if (!contains(scope.own, w)) {
            std::string text = windowText(wm_, w);
            if (!contains(applied_, w)) CheckWnd(w, text, scope, rules);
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
    bool treated = false;
    for (const TSavedWindow& rule : rules) {
        if (rule.ByCaption && text != rule.Caption) continue;
        if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) continue;
        if (className(wm_, w) != rule.ClassName) continue;
        if (!treated) {
            if (contains(unanswered_, w)) return;
            if (!winapi::answersInTime(wm_, w)) {
                unanswered_.push_back(w);
                return;
            }
        }
        applyRule(wm_, w, rule, scope.setLayered);
        applied_.push_back(w);
        treated = true;
    }
}

} // namespace veilon::rules

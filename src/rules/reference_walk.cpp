/*
 * Each tick walks the window tree, compares untreated windows with the rules and starts the
 * changes of those that match. A window goes through CheckWnd twice: a first match only hands it
 * to answerWait_, and once it has answered, a later tick compares it afresh and gathers its
 * matching rules. Both passes share applied_, the list of treated windows, which are not compared
 * again.
 */
#include "rules/reference_walk.h"

#include <algorithm>

#include "rules/rule_steps.h"
#include "rules/rule_match.h"
#include "winapi/refused_changes.h"

namespace veilon::rules {

using winapi::WindowHandle;

namespace {
bool listedIn(const std::vector<WindowHandle>& list, WindowHandle window) {
    return std::find(list.begin(), list.end(), window) != list.end();
}
} // namespace

void ReferenceWalk::tick(const WalkScope& scope, std::span<const TSavedWindow> rules) {
    std::vector<WindowHandle> answered;
    answerWait_.takeAnswered(wm_, answered);
    for (WindowHandle w : answered)
        if (!listedIn(applied_, w)) CheckWnd(w, windowText(wm_, w), scope, rules, true);
    answerWait_.askAgainLate(wm_);
    ScanChildsPro(wm_.GetWindow(scope.levelOf, winapi::GW_HWNDFIRST), scope, rules);
}

void ReferenceWalk::ScanChildsPro(WindowHandle w, const WalkScope& scope,
                                  std::span<const TSavedWindow> rules) {
    while (w != 0) {
        // A window listed as own is passed over with everything below it, since the descent is
        // inside this test.
        if (!listedIn(scope.own, w)) {
            std::string text = windowText(wm_, w);
            if (!listedIn(applied_, w) && !answerWait_.waiting(w))
                CheckWnd(w, text, scope, rules, false);
            // Treated and waiting windows are descended into as well: their children are compared
            // in their own right.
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
    std::vector<TSavedWindow> matching;
    ProgramCache programs; // read anew for each window
    WindowReading reading(wm_, w, programs);
    for (const TSavedWindow& rule : rules) {
        const PreparedRule prepared = prepareRule(wm_, rule);
        if (rule.ByCaption && !captionMeets(rule, prepared, text, reading)) continue;
        if (rule.ByPosition && !rectEquals(rect, rule.Bounds)) continue;
        if (className(wm_, w) != rule.ClassName) continue;
        if (rule.ByModule && !programMeets(prepared, reading)) continue;
        // On the first pass one matching rule is enough to ask the window; the remaining rules
        // wait for the second pass.
        if (!answered) {
            // Windows refuses every change: treated, with nothing to apply.
            if (wm_.RunsAtHigherIntegrity(w)) {
                applied_.push_back(w);
                return;
            }
            // Cleared so that an error left by an earlier call is not taken for a refusal of this
            // one.
            wm_.SetLastError(0);
            if (!answerWait_.add(wm_, w) && winapi::accessDenied(wm_)) applied_.push_back(w);
            return;
        }
        matching.push_back(rule);
        // Three matching rules list w three times; the std::erase below removes all the copies.
        applied_.push_back(w);
    }
    // The changes, as enforcement makes them: where a wait on the program
    // holds nobody else.
    if (matching.empty()) return;
    const bool otherThread = wm_.GetWindowThreadId(w) != wm_.GetWindowThreadId(scope.levelOf);
    // The callback owns copies of the handle and the rules, so it needs nothing of this call's
    // locals.
    const std::uint32_t ticket = wm_.StartChanges(
        w, [w, matching, setLayered = scope.setLayered, otherThread](winapi::WindowManager& wm) {
            applyRules(wm, w, matching, {setLayered, otherThread});
        });
    // Not started (no worker could be made): not treated, compared again later.
    if (ticket == 0) std::erase(applied_, w);
}

} // namespace veilon::rules

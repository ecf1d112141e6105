#pragma once
// The literal walk that enforcement is measured against.
#include <span>
#include <vector>

#include "rules/answer_wait.h"
#include "rules/enforcement.h"
#include "rules/saved_window.h"

namespace veilon::rules {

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

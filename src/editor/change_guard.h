#pragma once
// What every change to the selected window goes through first: a window whose
// thread does not answer is left alone, so a hung program never freezes Veilon,
// and a window Windows does not let Veilon change is said so plainly.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "winapi/foreign_window.h"
#include "winapi/refused_changes.h"

namespace veilon::editor {

// Shows a fixed text to the user (the plain message box); modal.
using Tell = std::function<void(const std::string& text)>;
// Told of a window right before Veilon's change to it begins, once it has
// answered: what it was can still be read then.
using BeforeChange = std::function<void(winapi::WindowHandle window)>;

inline constexpr const char* kNoResponseMessage =
    "This window does not respond; nothing was changed.";
inline constexpr const char* kRefusedMessage =
    "Windows does not let Veilon change windows of programs that run as administrator. Run "
    "Veilon as administrator to change them.";

inline constexpr const char* kStoppedMessage =
    "This window stopped responding during the change; it was changed only in part.";

inline constexpr const char* kPendingMessage =
    "This window stopped responding during the change; it may still change when it answers.";

// How long the user's change waits for each of its parts on a window of
// another program. A fade the system performs takes 200 ms of it.
inline constexpr std::uint32_t kPartWaitMs = 750;

// Where a part of a change has got to. The part and its caller race for the
// first step: a part that has not begun when its caller stops waiting never
// begins.
struct PartProgress {
    enum Phase : int { Waiting, Running, Cancelled, Ended };
    std::atomic<int> phase{Waiting};
    bool ended() const { return phase.load() == Ended; }
};
// A part still under way after its caller stopped waiting for it.
using PendingPart = std::shared_ptr<const PartProgress>;

// A change to the selected window in parts, each made where a wait on the
// window's program holds nobody but the part (WindowManager::StartChanges),
// and waited for kPartWaitMs at most: a program that answered the check
// and stops taking messages a moment later leaves Veilon free. Each part
// reads what it changes when it runs, so parts and rules queued on the same
// worker compose in order.
class ChangeParts {
public:
    // What the parts share with their caller.
    struct State {
        std::atomic<int> made{0}; // changes made so far
        std::exception_ptr error; // an error the part did not catch
        // Set once the caller stopped waiting: a part makes no further change.
        std::atomic<bool> stop{false};
        // Checked before each change.
        bool carryOn() const { return !stop.load(); }
    };

    ChangeParts(winapi::WindowManager& wm, winapi::WindowHandle window)
        : wm_(wm), window_(window), state_(std::make_shared<State>()) {}

    // Runs `part(wm, state)`; true when it ended in time. An error it did not
    // catch is raised here, as if the part had run here. When it did not end
    // in time, it is stopped: not begun, it never begins; under way, it makes
    // no change after the call it is in.
    template <typename Part> bool run(Part part) {
        auto state = state_;
        auto progress = std::make_shared<PartProgress>();
        const std::uint32_t ticket =
            wm_.StartChanges(window_, [state, progress, part](winapi::WindowManager& wm) {
                int waiting = PartProgress::Waiting;
                if (!progress->phase.compare_exchange_strong(waiting, PartProgress::Running))
                    return;
                try {
                    part(wm, *state);
                } catch (...) {
                    state->error = std::current_exception();
                }
                progress->phase.store(PartProgress::Ended);
            });
        if (ticket != 0 && wm_.WaitForChanges(ticket, kPartWaitMs)) return ended();
        int waiting = PartProgress::Waiting;
        if (ticket == 0 ||
            progress->phase.compare_exchange_strong(waiting, PartProgress::Cancelled))
            return false;
        // Ended just now: in time, and the parts after it still run. The stop
        // is given only to a part still under way.
        if (waiting == PartProgress::Ended) return ended();
        state_->stop.store(true);
        pending_ = progress;
        return false;
    }
    // After a part that did not end in time: what the user is told.
    void tellLate(const Tell& tell) const {
        if (pending_)
            tell(kPendingMessage);
        else
            tell(state_->made > 0 ? kStoppedMessage : kNoResponseMessage);
    }
    // The part that was still under way when its caller stopped waiting.
    PendingPart pending() const { return pending_; }

private:
    bool ended() {
        if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
        return true;
    }
    winapi::WindowManager& wm_;
    winapi::WindowHandle window_;
    std::shared_ptr<State> state_;
    PendingPart pending_;
};

// True when the window answers in time; otherwise tells the user why nothing
// is changed and answers false.
inline bool answersOrTell(winapi::WindowManager& wm, winapi::WindowHandle window,
                          const Tell& tell) {
    switch (winapi::reachOf(wm, window)) {
    case winapi::Reach::Answers:
        return true;
    case winapi::Reach::Refused:
        tell(kRefusedMessage);
        return false;
    case winapi::Reach::Silent:
        break;
    }
    tell(kNoResponseMessage);
    return false;
}

} // namespace veilon::editor

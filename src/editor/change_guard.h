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

inline constexpr const char* kNoResponseMessage =
    "This window does not respond; nothing was changed.";
inline constexpr const char* kRefusedMessage =
    "Windows does not let Veilon change windows of programs that run as administrator. Run "
    "Veilon as administrator to change them.";

inline constexpr const char* kStoppedMessage =
    "This window stopped responding during the change; it was changed only in part.";

// How long the user's change waits for each of its parts on a window of
// another program. A fade the system performs takes 200 ms of it.
inline constexpr std::uint32_t kPartWaitMs = 750;

// A change to the selected window in parts, each made where a wait on the
// window's program holds nobody but the part (WindowManager::StartChanges),
// and waited for kPartWaitMs at most: a program that answered the check
// and stops taking messages a moment later leaves Veilon free.
class ChangeParts {
public:
    // What a part writes and the caller reads once it has ended. A part that
    // did not end in time may still write later: the state lives on with it.
    struct State {
        std::atomic<int> made{0}; // changes made so far
        std::exception_ptr error; // an error the part did not catch
    };

    ChangeParts(winapi::WindowManager& wm, winapi::WindowHandle window)
        : wm_(wm), window_(window), state_(std::make_shared<State>()) {}

    // Runs `part(wm, state)`; true when it ended in time. An error it did not
    // catch is raised here, as if the part had run here.
    template <typename Part> bool run(Part part) {
        auto state = state_;
        std::uint32_t ticket = wm_.StartChanges(window_, [state, part](winapi::WindowManager& wm) {
            try {
                part(wm, *state);
            } catch (...) {
                state->error = std::current_exception();
            }
        });
        if (!wm_.WaitForChanges(ticket, kPartWaitMs)) return false;
        if (state_->error) std::rethrow_exception(std::exchange(state_->error, nullptr));
        return true;
    }
    // After a part that did not end in time: what the user is told.
    void tellLate(const Tell& tell) const {
        tell(state_->made > 0 ? kStoppedMessage : kNoResponseMessage);
    }

private:
    winapi::WindowManager& wm_;
    winapi::WindowHandle window_;
    std::shared_ptr<State> state_;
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

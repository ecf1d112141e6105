#pragma once
// What enforcement remembers of windows between ticks: the windows treated,
// and the windows that wait for their thread's answer.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "rules/handle_table.h"
#include "winapi/window_manager.h"

namespace veilon::rules {

// The windows that received rules (AppliedHandles): a treated window is not
// compared with the rules again while it exists. No cap; the lookup does not
// grow with the number of entries.
class AppliedHandles {
public:
    bool contains(winapi::WindowHandle window) const { return table_.find(window) != nullptr; }
    // `announced`: whether the system had announced the window when it was
    // treated. A window is walkable while its creation still runs, and then
    // its announcement comes after the treatment.
    void insert(winapi::WindowHandle window, bool announced, std::uint32_t walk) {
        table_.put(window, {walk, !announced});
    }
    // The system announced a window created with this handle: the treated
    // window's own late announcement, or a new window that took the handle.
    void created(winapi::WindowHandle window) {
        Entry* e = table_.find(window);
        if (!e) return;
        if (e->unannounced)
            e->unannounced = false;
        else
            table_.erase(window);
    }
    void destroyed(winapi::WindowHandle window) { table_.erase(window); }
    // Marks a treated window as met by the walk `walk`; false when not treated.
    bool touch(winapi::WindowHandle window, std::uint32_t walk) {
        Entry* e = table_.find(window);
        if (!e) return false;
        e->seen = walk;
        return true;
    }
    // Forgets the windows the walk `walk` did not meet and that `gone` says no
    // longer exist. A walk misses live windows whenever the z-order changes
    // under it, so not meeting one proves nothing by itself.
    template <typename Gone> void forgetUnseen(std::uint32_t walk, Gone gone) {
        table_.eraseIf(
            [&](winapi::WindowHandle w, const Entry& e) { return e.seen != walk && gone(w); });
    }
    std::size_t size() const { return table_.size(); }
    void clear() { table_.clear(); }

private:
    struct Entry {
        std::uint32_t seen = 0;   // the last walk that met it
        bool unannounced = false; // treated before its announcement came
    };
    HandleTable<Entry> table_;
};

// Windows that match a rule and wait for their thread before they are
// changed. Changing a window of another thread waits on that thread, so the
// thread is asked first, without waiting (WindowManager::AskThread), and its
// windows are treated once it has answered. One question to a thread is
// outstanding at a time: a thread busy for long costs nothing until it takes
// messages again, however many of its windows wait.
class AnswerWait {
public:
    // A question unanswered this long is looked at again: put again through
    // another window when the window asked went without a call-back. The
    // wait doubles each time, so a thread hung for good costs little.
    static constexpr std::uint32_t kAskAgainMs = 1000;
    static constexpr std::uint32_t kAskAgainMaxMs = 32000;

    // Adds a window and asks its thread unless a question to it is
    // outstanding. False when the window is gone.
    bool add(winapi::WindowManager& wm, winapi::WindowHandle window);
    bool waiting(winapi::WindowHandle window) const {
        return !windows_.empty() && windows_.find(window) != nullptr;
    }
    // The windows whose threads took their question since the last call, in
    // the order they were added; they wait no more. A call-back for a window
    // that went or a thread that ended is no answer: the thread's other
    // windows go on waiting, on a question put through one of them.
    void takeAnswered(winapi::WindowManager& wm, std::vector<winapi::WindowHandle>& out);
    void forget(winapi::WindowHandle window);
    // Lets go of windows that are gone; asks again through another window of
    // the thread when the one asked is gone.
    void forgetGone(winapi::WindowManager& wm);
    // Puts again, through another of the thread's windows, the questions out
    // longer than their wait whose window went; a thread keeps one question.
    void askAgainLate(winapi::WindowManager& wm);
    std::size_t size() const { return windows_.size(); }
    // Threads with a question out.
    std::size_t questions() const { return threads_.size(); }
    void clear() {
        windows_.clear();
        threads_.clear();
    }

private:
    struct Thread {
        winapi::WindowHandle asked = 0; // 0: no question out
        std::uint32_t askedAt = 0;
        std::uint32_t wait = kAskAgainMs;
        std::vector<winapi::WindowHandle> windows; // in the order added
    };
    // Puts the question through the first of the thread's windows that is
    // still the thread's; false when none is (they are let go).
    bool ask(winapi::WindowManager& wm, std::uint32_t thread, Thread& t);
    void release(std::uint32_t thread, Thread& t);
    HandleTable<std::uint32_t> windows_; // window -> its thread
    std::unordered_map<std::uint32_t, Thread> threads_;
};

} // namespace veilon::rules

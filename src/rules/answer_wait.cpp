#include "rules/answer_wait.h"

#include <algorithm>

namespace veilon::rules {

using winapi::WindowHandle;
using winapi::WindowManager;

namespace {
// Whether the window still exists and still belongs to the thread: thread
// ids are reused once a thread ends, and handles once a window is gone.
bool stillOf(WindowManager& wm, WindowHandle window, std::uint32_t thread) {
    return wm.IsWindow(window) && wm.GetWindowThreadId(window) == thread;
}
} // namespace

bool AnswerWait::ask(WindowManager& wm, std::uint32_t thread, Thread& t) {
    t.asked = 0;
    std::size_t kept = 0;
    for (WindowHandle w : t.windows) {
        if (!stillOf(wm, w, thread)) {
            windows_.erase(w);
            continue;
        }
        t.windows[kept++] = w;
        if (t.asked == 0 && wm.AskThread(w)) t.asked = w;
    }
    t.windows.resize(kept);
    t.askedAt = wm.GetTickCount();
    return t.asked != 0;
}

void AnswerWait::release(std::uint32_t, Thread& t) {
    for (WindowHandle w : t.windows)
        windows_.erase(w);
    t.windows.clear();
}

bool AnswerWait::add(WindowManager& wm, WindowHandle window) {
    if (waiting(window)) return true;
    wm.SetLastError(0);
    const std::uint32_t thread = wm.GetWindowThreadId(window);
    if (thread == 0) return false;
    Thread& t = threads_[thread];
    // A question put to an earlier thread with this id tells nothing of this one.
    if (t.asked != 0 && !stillOf(wm, t.asked, thread)) t.asked = 0;
    if (t.asked == 0) {
        if (!wm.AskThread(window)) {
            if (t.windows.empty()) threads_.erase(thread);
            return false;
        }
        t.asked = window;
        t.askedAt = wm.GetTickCount();
        t.wait = kAskAgainMs;
    }
    t.windows.push_back(window);
    windows_.put(window, thread);
    return true;
}

void AnswerWait::takeAnswered(WindowManager& wm, std::vector<WindowHandle>& out) {
    out.clear();
    for (const winapi::ThreadAnswer& a : wm.TakeAnswers()) {
        auto it = threads_.find(a.thread);
        if (it == threads_.end()) continue;
        Thread& t = it->second;
        if (stillOf(wm, a.asked, a.thread)) {
            for (WindowHandle w : t.windows) {
                windows_.erase(w);
                out.push_back(w);
            }
            threads_.erase(it);
            continue;
        }
        // Called back for a window that went, or a thread that ended: the
        // thread took nothing. An older question's call-back leaves the
        // newer question out.
        if (a.asked != t.asked) continue;
        if (!ask(wm, a.thread, t)) threads_.erase(it);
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
        if (!stillOf(wm, t.asked, it->first) && !ask(wm, it->first, t)) {
            release(it->first, t);
            it = threads_.erase(it);
            continue;
        }
        ++it;
    }
}

void AnswerWait::askAgainLate(WindowManager& wm) {
    if (threads_.empty()) return;
    const std::uint32_t now = wm.GetTickCount();
    for (auto it = threads_.begin(); it != threads_.end();) {
        Thread& t = it->second;
        if (now - t.askedAt < t.wait) {
            ++it;
            continue;
        }
        t.wait = std::min(2 * t.wait, kAskAgainMaxMs);
        // A question to a window that is still the thread's is answered once
        // the thread takes messages again, however long it hangs: it is not
        // put again. One whose window went may never be answered (Wine calls
        // nothing back then), so it goes through another window.
        if (stillOf(wm, t.asked, it->first)) {
            t.askedAt = now;
            ++it;
            continue;
        }
        if (!ask(wm, it->first, t)) {
            release(it->first, t);
            it = threads_.erase(it);
            continue;
        }
        ++it;
    }
}

} // namespace veilon::rules

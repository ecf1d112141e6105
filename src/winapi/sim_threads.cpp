// The simulated desktop: threads, the questions put to them and their
// answers, changes made on their behalf, and the announcements of windows.
// As on Windows, a change to a window of another thread waits until that
// thread takes messages, an answer comes only when the program retrieves
// messages, and a thread that ends leaves its id free for a new one.
#include <algorithm>

#include "winapi/sim_desktop.h"

namespace veilon::winapi {

// --- announcements

void SimDesktop::announce(WindowHandle window, WindowEventKind kind) {
    if (!watchingEvents_) return;
    if (creationEventsOnly_ && kind != WindowEventKind::Created) return;
    if (kind == WindowEventKind::Renamed && !renamesWatched_) return;
    if (intake_.note(window, kind)) notify();
}

void SimDesktop::announceObject(WindowHandle window, WindowEventKind kind, std::int32_t objectId,
                                std::int32_t childId) {
    ++objectEvents_;
    if (!watchingEvents_) return;
    if (creationEventsOnly_ && kind != WindowEventKind::Created) return;
    if (kind == WindowEventKind::Renamed && !renamesWatched_) return;
    if (intake_.note(window, kind, objectId, childId)) notify();
}

void SimDesktop::announceCreation(WindowHandle window) {
    if (exists(window)) announce(window, WindowEventKind::Created);
}

bool SimDesktop::WatchWindowEvents() {
    record("WatchWindowEvents");
    watchingEvents_ = creationEventsAvailable_;
    return watchingEvents_;
}

void SimDesktop::WatchRenames(bool on) {
    if (on != renamesWatched_) record("WatchRenames", on ? 1 : 0);
    renamesWatched_ = on;
}

std::vector<WindowEvent> SimDesktop::TakeWindowEvents() {
    return intake_.take();
}

// --- threads

SimDesktop::ThreadState* SimDesktop::threadOf(WindowHandle window) {
    const Node* n = find(window);
    return n ? &threads_[n->thread] : nullptr;
}

void SimDesktop::setHung(WindowHandle window, bool hung) {
    const Node* n = find(window);
    if (!n) return;
    threads_[n->thread].busyUntil = hung ? kForever : 0;
    if (!hung) released(n->thread);
}

// A worker that waited for good on the thread goes on from now: the call it
// waits in returns, and the next job may start.
void SimDesktop::released(std::uint32_t thread) {
    // What was posted to it while it hung lands now, in order.
    if (auto t = threads_.find(thread); t != threads_.end() && t->second.postedUntil == kForever)
        t->second.postedUntil = clock_;
    for (Posted& p : posted_)
        if (p.thread == thread && p.at == kForever) p.at = clock_;
    deliverPosted(clock_);
    auto lane = lanes_.find(thread);
    if (lane == lanes_.end()) return;
    // The job's own clock goes on from now too, or its next call would wait
    // from "never".
    if (Fiber* fiber = lane->second.running.get(); fiber && fiber->wakeAt == kForever) {
        fiber->wakeAt = clock_;
        fiber->time = clock_;
    }
    if (lane->second.freeAt == kForever) lane->second.freeAt = clock_;
}

void SimDesktop::setBusyFor(WindowHandle window, std::uint64_t milliseconds) {
    if (ThreadState* t = threadOf(window)) t->busyUntil = clock_ + milliseconds;
}

void SimDesktop::setWorkAfterMessages(WindowHandle window, std::uint32_t milliseconds) {
    if (ThreadState* t = threadOf(window)) t->workAfterMessages = milliseconds;
}

void SimDesktop::endThread(std::uint32_t thread) {
    std::vector<WindowHandle> windows;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].alive && nodes_[i].thread == thread)
            windows.push_back(kFirstHandle + static_cast<WindowHandle>(i) * kHandleStep);
    for (WindowHandle w : windows)
        destroy(w);
    // The system answers what was asked of it, as for a destroyed window.
    threads_.erase(thread);
    released(thread);
}

bool SimDesktop::threadBusy(WindowHandle window) const {
    const Node* n = find(window);
    if (!n) return false;
    auto t = threads_.find(n->thread);
    if (t != threads_.end() && t->second.busyUntil > clock_) return true;
    auto lane = lanes_.find(n->thread);
    return lane != lanes_.end() &&
           (!lane->second.jobs.empty() || lane->second.running || lane->second.freeAt > clock_);
}

bool SimDesktop::isCaller(const Node& node) const {
    return node.ownThread || node.thread == kProgramThread;
}

// The thread takes messages at `at`: when it is not busy then, or once it
// is no more. kForever: never.
std::uint64_t SimDesktop::takenAt(ThreadState& t, std::uint64_t at) {
    std::uint64_t when = std::max(at, t.busyUntil);
    if (when != kForever && t.workAfterMessages) t.busyUntil = when + t.workAfterMessages;
    return when;
}

// A change made the waiting way: whoever makes it waits until the window's
// thread takes the message. A worker's job pauses there until the clock gets
// that far, so what it changes lands when its time says. Answers the window
// again after the wait: it may have gone meanwhile (nullptr).
SimDesktop::Node* SimDesktop::waitOn(WindowHandle window) {
    Node* node = find(window);
    if (!node || isCaller(*node)) return node;
    auto it = threads_.find(node->thread);
    if (it == threads_.end()) return node;
    if (inLane_) {
        const std::uint64_t from = laneTime_;
        laneTime_ = takenAt(it->second, laneTime_);
        if (laneTime_ != kForever) workerHeldMs_ += laneTime_ - from;
        if (laneTime_ > clock_) pauseJob(laneTime_);
        // What the thread handled of its posted messages before it took this one.
        if (laneTime_ > 0) deliverPosted(laneTime_ - 1);
        return find(window);
    }
    const std::uint64_t until = takenAt(it->second, clock_);
    if (until == kForever) {
        // The program would hang here for good; the test sees it counted.
        ++heldForever_;
        heldMs_ += kForeverHold;
        clock_ += kForeverHold;
        return find(window);
    }
    heldMs_ += until - clock_;
    clock_ = until;
    if (until > 0) deliverPosted(until - 1);
    return find(window);
}

// --- each thread's queue of posted messages

void SimDesktop::post(WindowHandle window, std::string what, std::function<void()> land,
                      std::uint64_t duration) {
    const Node* node = find(window);
    if (!node) return;
    const std::uint32_t thread = node->thread;
    ThreadState& t = threads_[thread];
    const std::uint64_t now = inLane_ ? laneTime_ : clock_;
    // Work of the thread's own lands, and is noted, when it is done.
    std::uint64_t at = std::max({now, t.busyUntil, t.postedUntil});
    if (at != kForever) at += duration;
    t.postedUntil = at;
    posted_.push_back({at, ++postedOrder_, thread, window, std::move(what), std::move(land)});
    // A thread with nothing before it takes it at once.
    deliverPosted(now);
}

void SimDesktop::deliverPosted(std::uint64_t upTo) {
    for (;;) {
        auto next = posted_.end();
        for (auto it = posted_.begin(); it != posted_.end(); ++it)
            if (it->at <= upTo && it->at != kForever &&
                (next == posted_.end() || it->at < next->at ||
                 (it->at == next->at && it->order < next->order)))
                next = it;
        if (next == posted_.end()) return;
        Posted landing = std::move(*next);
        posted_.erase(next);
        // A window gone meanwhile takes nothing.
        if (!find(landing.window)) continue;
        if (landing.land) landing.land();
        if (!landing.what.empty()) noteLanded(landing.window, std::move(landing.what));
    }
}

void SimDesktop::setQueuedWork(WindowHandle window, std::uint32_t milliseconds) {
    post(window, "own work", nullptr, milliseconds);
}

void SimDesktop::advanceClock(std::uint64_t ms) {
    clock_ += ms;
    // A worker still behind lands its changes first, at its own moments
    // (retrieveMessages runs it): only what was posted before those lands now.
    std::uint64_t upTo = clock_;
    for (const auto& [thread, lane] : lanes_) {
        std::uint64_t due = kForever;
        if (lane.running)
            due = lane.running->wakeAt;
        else if (!lane.jobs.empty())
            due = lane.freeAt;
        if (due <= upTo) upTo = due > 0 ? due - 1 : 0;
    }
    deliverPosted(upTo);
}

void SimDesktop::attachThreadInput(std::uint32_t a, std::uint32_t b, bool attach) {
    ThreadState& ta = threads_[a];
    ThreadState& tb = threads_[b];
    if (!attach) {
        tb.inputQueue = 0;
        return;
    }
    if (ta.inputQueue == 0) ta.inputQueue = nextInputQueue_++;
    const std::uint32_t joined = ta.inputQueue, before = tb.inputQueue;
    for (auto& [id, t] : threads_)
        if (id == b || (before != 0 && t.inputQueue == before)) t.inputQueue = joined;
}

bool SimDesktop::inputJoined(std::uint32_t a, std::uint32_t b) const {
    if (a == b) return true;
    auto ta = threads_.find(a), tb = threads_.find(b);
    return ta != threads_.end() && tb != threads_.end() && ta->second.inputQueue != 0 &&
           ta->second.inputQueue == tb->second.inputQueue;
}

// A worker's thread is one of its own, joined to nobody.
bool SimDesktop::callerJoinedWith(const Node& node) const {
    return !inLane_ && inputJoined(kProgramThread, node.thread);
}

void SimDesktop::noteLanded(WindowHandle window, std::string what) {
    const Node* n = find(window);
    if (n && !isCaller(*n)) landed_.push_back({window, std::move(what)});
}

std::vector<std::string> SimDesktop::received(WindowHandle window) const {
    std::vector<std::string> out;
    for (const Landing& l : landed_)
        if (l.window == window) out.push_back(l.what);
    return out;
}

std::string SimDesktop::changeText(std::string_view name,
                                   std::initializer_list<std::int64_t> args) {
    std::string s(name);
    s += '(';
    bool first = true;
    for (std::int64_t a : args) {
        if (!first) s += ',';
        s += std::to_string(a);
        first = false;
    }
    return s + ')';
}

bool SimDesktop::RespondsWithin(WindowHandle window, std::uint32_t milliseconds) {
    record("RespondsWithin", window, milliseconds);
    const Node* n = find(window);
    if (n && refuses(*n) && probeOfRefusedBlocked_) {
        lastError_ = kErrorAccessDenied; // the message is blocked, not waited for
        return false;
    }
    if (!n || isCaller(*n)) return true;
    ThreadState& t = threads_[n->thread];
    const std::uint64_t start = inLane_ ? laneTime_ : clock_;
    const bool answers = t.busyUntil <= start + milliseconds;
    const std::uint64_t end = answers ? takenAt(t, start) : start + milliseconds;
    if (inLane_) {
        laneTime_ = end;
        if (laneTime_ > clock_) pauseJob(laneTime_);
    } else {
        heldMs_ += end - clock_;
        clock_ = end;
    }
    return answers;
}

std::uint32_t SimDesktop::GetWindowThreadId(WindowHandle window) {
    record("GetWindowThreadId", window);
    const Node* n = find(window);
    return n ? n->thread : 0;
}

bool SimDesktop::AskThread(WindowHandle window) {
    record("AskThread", window);
    const Node* n = find(window);
    if (!n) {
        lastError_ = kErrorInvalidWindowHandle;
        return false;
    }
    if (refuses(*n) && probeOfRefusedBlocked_) {
        lastError_ = kErrorAccessDenied; // the message is blocked
        return false;
    }
    questions_.push_back({n->thread, window});
    return true;
}

std::vector<ThreadAnswer> SimDesktop::TakeAnswers() {
    std::vector<ThreadAnswer> out;
    out.swap(answers_);
    return out;
}

// --- the program's loop takes its messages

void SimDesktop::retrieveMessages() {
    bool news = false;
    // Questions: a thread that takes messages now answers; a window that is
    // gone, or a thread that ended, is answered as well, as Windows does.
    for (auto it = questions_.begin(); it != questions_.end();) {
        auto t = threads_.find(it->thread);
        const Node* n = find(it->window);
        const bool threadGone = t == threads_.end();
        const bool windowGone = !n || n->thread != it->thread;
        if (!threadGone && !windowGone && t->second.busyUntil > clock_) {
            ++it;
            continue;
        }
        if (!threadGone && !windowGone) takenAt(t->second, clock_);
        answers_.push_back({it->thread, it->window});
        it = questions_.erase(it);
        news = true;
    }
    deliverSent();
    runLanes();
    deliverPosted(clock_);
    for (auto it = finishing_.begin(); it != finishing_.end();) {
        if (it->at > clock_) {
            ++it;
            continue;
        }
        it = finishing_.erase(it); // ended: nothing is left to wait for
    }
    if (news) notify();
}

std::uint64_t SimDesktop::nextArrival() const {
    std::uint64_t next = 0;
    auto consider = [&](std::uint64_t at) {
        if (at > clock_ && at != kForever && (next == 0 || at < next)) next = at;
    };
    for (const Question& q : questions_)
        if (auto t = threads_.find(q.thread); t != threads_.end()) consider(t->second.busyUntil);
    for (const Finished& f : finishing_)
        consider(f.at);
    for (const auto& [thread, lane] : lanes_)
        if (lane.running)
            consider(lane.running->wakeAt);
        else if (!lane.jobs.empty())
            consider(lane.freeAt);
    for (const Sent& sent : sent_)
        consider(sent.at);
    for (const Posted& p : posted_)
        consider(p.at);
    return next;
}

bool SimDesktop::somethingToRetrieve() const {
    for (const Question& q : questions_) {
        auto t = threads_.find(q.thread);
        if (t == threads_.end() || t->second.busyUntil <= clock_) return true;
    }
    for (const Finished& f : finishing_)
        if (f.at <= clock_) return true;
    for (const auto& [thread, lane] : lanes_)
        if (lane.running && lane.running->wakeAt <= clock_) return true;
    for (const Sent& sent : sent_)
        if (sent.at <= clock_) return true;
    return false;
}

} // namespace veilon::winapi

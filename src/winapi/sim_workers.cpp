// The simulated desktop's workers: the changes made on the program's behalf
// by a worker per thread, and what other threads send the program meanwhile.
// Each job runs on a thread of its own, but only while the program's thread
// waits for it to pause or end: the two never run at once, so a test stays
// as deterministic as if everything ran on one thread, and a job's changes
// land at the moment its waits say.
#include <algorithm>

#include "winapi/sim_desktop.h"

namespace veilon::winapi {

SimDesktop::~SimDesktop() {
    abandoning_ = true;
    for (auto& [thread, lane] : lanes_)
        if (lane.running) {
            resume(lane); // the paused wait throws, and the job unwinds
            idleFibers_.push_back(std::move(lane.running));
        }
    for (auto& fiber : idleFibers_) {
        {
            std::unique_lock lock(fiberMutex_);
            fiber->quit = true;
            fiber->turn = true;
            fiberTurn_.notify_all();
        }
        fiber->thread.join();
    }
}

void SimDesktop::fiberMain(Fiber* fiber) {
    std::unique_lock lock(fiberMutex_);
    for (;;) {
        fiberTurn_.wait(lock, [&] { return fiber->turn; });
        if (fiber->quit) return;
        lock.unlock();
        try {
            fiber->work();
        } catch (...) {
            // A worker ends its job on a failure, as the real one does.
        }
        fiber->work = nullptr;
        lock.lock();
        fiber->done = true;
        fiber->turn = false;
        fiberTurn_.notify_all();
    }
}

std::unique_ptr<SimDesktop::Fiber> SimDesktop::takeFiber() {
    if (!idleFibers_.empty()) {
        std::unique_ptr<Fiber> fiber = std::move(idleFibers_.back());
        idleFibers_.pop_back();
        std::lock_guard lock(fiberMutex_);
        fiber->done = false;
        fiber->wakeAt = 0;
        return fiber;
    }
    auto fiber = std::make_unique<Fiber>();
    fiber->thread = std::thread(&SimDesktop::fiberMain, this, fiber.get());
    return fiber;
}

void SimDesktop::resume(Lane& lane) {
    Fiber* fiber = lane.running.get();
    inLane_ = &lane;
    laneTime_ = fiber->time;
    {
        std::unique_lock lock(fiberMutex_);
        fiber->turn = true;
        fiberTurn_.notify_all();
        fiberTurn_.wait(lock, [&] { return !fiber->turn; });
    }
    if (fiber->done) fiber->time = laneTime_;
    inLane_ = nullptr;
}

void SimDesktop::pauseJob(std::uint64_t at) {
    if (abandoning_) throw SimJobAbandoned{};
    Lane* lane = inLane_;
    Fiber* fiber = lane->running.get();
    fiber->wakeAt = at;
    fiber->time = at;
    inLane_ = nullptr;
    {
        std::unique_lock lock(fiberMutex_);
        fiber->turn = false;
        fiberTurn_.notify_all();
        fiberTurn_.wait(lock, [&] { return fiber->turn; });
    }
    // resume() has set the lane and its time again.
    if (abandoning_) throw SimJobAbandoned{};
}

std::uint32_t SimDesktop::StartChanges(WindowHandle window, ChangeJob job) {
    if (changesEnded_) return 0;
    if (changeStartHook_) changeStartHook_(window);
    const Node* n = find(window);
    if (!n || isCaller(*n)) {
        const std::uint32_t ticket = ++lastTicket_;
        job(*this);
        finishing_.push_back({ticket, clock_, 0});
        return ticket;
    }
    const std::uint32_t thread = n->thread;
    auto found = lanes_.find(thread);
    const bool needsWorker =
        found == lanes_.end() || (!found->second.running && found->second.jobs.empty());
    if (needsWorker && workerStartFailures_ != 0) {
        // No worker: the lane is left as it was, and the job never runs.
        if (workerStartFailures_ > 0) --workerStartFailures_;
        return 0;
    }
    const std::uint32_t ticket = ++lastTicket_;
    Lane& lane = lanes_[thread];
    if (needsWorker) lane.freeAt = std::max(lane.freeAt, clock_ + workerStartDelay_);
    lane.jobs.push_back({ticket, std::move(job)});
    runLane(thread, lane);
    return ticket;
}

// Runs the lane's jobs while its worker is free: each until it pauses in a
// wait that ends later than now, or ends.
void SimDesktop::runLane(std::uint32_t thread, Lane& lane) {
    if (inLane_) return; // a job's own calls start no other job
    for (;;) {
        if (!lane.running) {
            if (lane.jobs.empty() || lane.freeAt > clock_) return;
            Job job = std::move(lane.jobs.front());
            lane.jobs.pop_front();
            lane.running = takeFiber();
            lane.running->ticket = job.ticket;
            lane.running->time = clock_;
            lane.running->work = [this, run = std::move(job.run)] { run(*this); };
        } else if (lane.running->wakeAt > clock_) {
            lane.freeAt = lane.running->wakeAt;
            return;
        }
        resume(lane);
        if (!lane.running->done) {
            lane.freeAt = lane.running->wakeAt;
            return;
        }
        finishing_.push_back({lane.running->ticket, lane.running->time, thread});
        lane.freeAt = lane.running->time;
        idleFibers_.push_back(std::move(lane.running));
    }
}

void SimDesktop::runLanes() {
    for (auto& [thread, lane] : lanes_)
        runLane(thread, lane);
}

bool SimDesktop::changeEnded(std::uint32_t ticket) const {
    for (const Finished& f : finishing_)
        if (f.ticket == ticket) return f.at <= clock_;
    for (const auto& [thread, lane] : lanes_) {
        if (lane.running && lane.running->ticket == ticket) return false;
        for (const Job& job : lane.jobs)
            if (job.ticket == ticket) return false;
    }
    return true; // ended and forgotten already
}

// The program's thread waits, answering what other threads send it, until
// the job has ended or the time is up; the clock moves to whichever comes
// first, through every moment something happens on the way.
bool SimDesktop::WaitForChanges(std::uint32_t ticket, std::uint32_t milliseconds) {
    if (ticket == 0) return false;
    ++changeWaits_;
    struct Leave {
        int& waits;
        ~Leave() { --waits; }
    } leave{changeWaits_};
    const std::uint64_t limit = clock_ + milliseconds;
    for (;;) {
        deliverSent();
        runLanes();
        deliverPosted(clock_);
        if (changeEnded(ticket)) return true;
        if (clock_ >= limit) return false;
        std::uint64_t next = limit;
        for (const Finished& f : finishing_)
            if (f.ticket == ticket && f.at > clock_) next = std::min(next, f.at);
        for (const auto& [thread, lane] : lanes_) {
            if (lane.running && lane.running->wakeAt > clock_)
                next = std::min(next, lane.running->wakeAt);
            else if (!lane.running && !lane.jobs.empty() && lane.freeAt > clock_)
                next = std::min(next, lane.freeAt);
        }
        for (const Sent& sent : sent_)
            if (sent.at > clock_) next = std::min(next, sent.at);
        for (const Posted& p : posted_)
            if (p.at > clock_ && p.at != kForever) next = std::min(next, p.at);
        heldMs_ += next - clock_;
        clock_ = next;
    }
}

void SimDesktop::sendToProgram(std::uint64_t at, std::function<void()> message) {
    sent_.push_back({at, std::move(message)});
}

void SimDesktop::deliverSent() {
    if (inLane_) return;
    for (;;) {
        auto due = std::min_element(sent_.begin(), sent_.end(),
                                    [](const Sent& a, const Sent& b) { return a.at < b.at; });
        if (due == sent_.end() || due->at > clock_) return;
        std::function<void()> message = std::move(due->message);
        sent_.erase(due);
        message();
    }
}

} // namespace veilon::winapi

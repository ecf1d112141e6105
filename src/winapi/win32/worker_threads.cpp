// What the real window manager does on threads of its own: the workers that
// change other programs' windows, and the list of the desktop made off the
// loop. Project headers first: constants.h uses the Win32 names that
// <windows.h> defines as macros.
#include "winapi/win32/real_window_manager.h"
#include "winapi/trace.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <windows.h>
#include "winapi/win32/native_window.h"

namespace veilon::winapi {

namespace {
BOOL CALLBACK collectWindow(HWND hwnd, LPARAM list) {
    reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(toWindowHandle(hwnd));
    return TRUE;
}
} // namespace

// EnumWindows lists the top level as it stands at the call; each top-level
// window's descendants are listed the same way.
namespace {
std::vector<WindowHandle> listDesktop() {
    std::vector<WindowHandle> top, out;
    ::EnumWindows(&collectWindow, reinterpret_cast<LPARAM>(&top));
    out.reserve(top.size() * 2);
    for (WindowHandle w : top) {
        out.push_back(w);
        ::EnumChildWindows(native(w), &collectWindow, reinterpret_cast<LPARAM>(&out));
    }
    return out;
}
} // namespace

std::vector<WindowHandle> RealWindowManager::SnapshotWindows() {
    return listDesktop();
}

struct SnapshotMaking {
    std::mutex mutex;
    bool done = false;
    std::vector<WindowHandle> list;
};

bool RealWindowManager::TakeSnapshot(std::vector<WindowHandle>& out) {
    if (!snapshot_) {
        auto making = std::make_shared<SnapshotMaking>();
        try {
            std::thread([making] {
                std::vector<WindowHandle> list = listDesktop();
                std::lock_guard lock(making->mutex);
                making->list = std::move(list);
                making->done = true;
            }).detach();
        } catch (...) {
            // No thread to make it: made here, once, rather than waited for in vain.
            out = listDesktop();
            return true;
        }
        snapshot_ = std::move(making);
        return false;
    }
    std::lock_guard lock(snapshot_->mutex);
    if (!snapshot_->done) return false;
    out = std::move(snapshot_->list);
    snapshot_->list.clear();
    return true;
}

// --- changes made by workers

// One worker thread per thread whose windows are being changed: a wait on a
// busy or hung program holds its worker only. Jobs of one thread run in the
// order started; a worker ends after a while with nothing to do (a thread's
// start costs more than a change under some systems, and a program's windows
// tend to come in runs). Everything a worker touches is held by the workers
// themselves: a worker blocked on a hung program may come back after the
// program's own window manager, or main's objects, are gone.
struct ChangeLanes {
    struct Job {
        std::uint32_t ticket = 0;
        ChangeJob run;
    };
    struct Lane {
        std::deque<Job> jobs;
        bool working = false;
        std::condition_variable more;
    };
    static constexpr auto kIdleEnd = std::chrono::seconds(10);
    // Signalled once its job has ended; held by whoever waits for it.
    struct Done {
        HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ~Done() {
            if (event) ::CloseHandle(event);
        }
    };
    std::mutex mutex;
    std::map<DWORD, Lane> lanes;
    std::map<std::uint32_t, std::shared_ptr<Done>> running; // started, not ended
    std::uint32_t lastTicket = 0;
    bool ended = false; // the session ends: no job is started any more
    // What the workers call through.
    RealWindowManager calls{RealWindowManager::ForWorkers{}};

    static void work(std::shared_ptr<ChangeLanes> self, DWORD thread) {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(self->mutex);
                Lane& lane = self->lanes[thread];
                if (lane.jobs.empty() &&
                    !lane.more.wait_for(lock, kIdleEnd, [&] { return !lane.jobs.empty(); })) {
                    self->lanes.erase(thread);
                    return;
                }
                job = std::move(lane.jobs.front());
                lane.jobs.pop_front();
            }
            try {
                job.run(self->calls);
            } catch (...) {
                // Nothing is left to tell of it: the job's owner reads what it wrote.
            }
            std::lock_guard lock(self->mutex);
            auto it = self->running.find(job.ticket);
            if (it != self->running.end()) {
                ::SetEvent(it->second->event);
                self->running.erase(it);
            }
        }
    }
};

void RealWindowManager::endChanges(ChangeLanes& lanes) {
    std::lock_guard lock(lanes.mutex);
    lanes.ended = true;
}

void RealWindowManager::EndSession() {
    unhook();
    if (!lanes_) lanes_ = std::make_shared<ChangeLanes>();
    endChanges(*lanes_);
}

std::uint32_t RealWindowManager::StartChanges(WindowHandle window, ChangeJob job) {
    if (!lanes_) lanes_ = std::make_shared<ChangeLanes>();
    const DWORD thread = ::GetWindowThreadProcessId(native(window), nullptr);
    std::unique_lock lock(lanes_->mutex);
    if (lanes_->ended) return 0;
    const std::uint32_t ticket = ++lanes_->lastTicket;
    Trace::step("handed", window);
    if (thread == 0 || thread == ::GetCurrentThreadId()) {
        // Our own window waits on nobody; every call on a window that is gone fails at once.
        lock.unlock();
        job(*this);
        return ticket;
    }
    auto found = lanes_->lanes.find(thread);
    auto done = std::make_shared<ChangeLanes::Done>();
    if (!done->event) return 0; // nothing could tell when it ended
    if (found == lanes_->lanes.end() || !found->second.working) {
        // A new worker. If it cannot be made, the lane is left as it was and
        // the job is refused: never queued where nothing would run it.
        try {
            std::thread(&ChangeLanes::work, lanes_, thread).detach();
        } catch (...) {
            return 0;
        }
        found = lanes_->lanes.try_emplace(thread).first;
        found->second.working = true;
    }
    lanes_->running.emplace(ticket, std::move(done));
    found->second.jobs.push_back({ticket, std::move(job)});
    found->second.more.notify_one();
    return ticket;
}

// While it waits, this thread answers what other threads send it: one of
// them may be the program the worker waits on.
bool RealWindowManager::WaitForChanges(std::uint32_t ticket, std::uint32_t milliseconds) {
    if (ticket == 0) return false;
    if (!lanes_) return true;
    std::shared_ptr<ChangeLanes::Done> done;
    {
        std::lock_guard lock(lanes_->mutex);
        auto it = lanes_->running.find(ticket);
        if (it == lanes_->running.end()) return true; // ended already
        done = it->second;
    }
    ++changeWaits_;
    struct Leave {
        int& waits;
        ~Leave() { --waits; }
    } leave{changeWaits_};
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD spent = ::GetTickCount() - start;
        if (spent >= milliseconds) return ::WaitForSingleObject(done->event, 0) == WAIT_OBJECT_0;
        const DWORD r =
            ::MsgWaitForMultipleObjectsEx(1, &done->event, milliseconds - spent, QS_SENDMESSAGE, 0);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return ::WaitForSingleObject(done->event, 0) == WAIT_OBJECT_0;
        MSG m;
        ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace veilon::winapi

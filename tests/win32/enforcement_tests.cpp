// Saved rules enforced by the running program on windows of another program
// and of other threads: a treated window that the user set back stays so while
// its windows keep rising during the walks, and windows that do not answer
// never hold the program's loop longer than one wait.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rules/rule_store.h"
#include "win32/program_under_wine.h"

// After the project's headers: it brings in the SDK.
#include "win32/piped_program.h"

namespace veilon::test {
namespace {

const char* ruledClass() {
    static const char* name = registerPlainClass("VeilonRuledWindow");
    return name;
}

// Windows made and served by a thread of their own. While `raising`, the
// thread lifts one of them to the top after another, as fast as it can, and
// every 250 ms makes one more; while `silent` it takes no message at all.
class WindowThread {
public:
    explicit WindowThread(int count) : count_(count) {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
        WaitForSingleObject(ready_, 10000);
    }
    ~WindowThread() {
        quit_ = true;
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    // The first `count` windows; later ones are counted by made().
    std::vector<HWND> windows() const { return std::vector<HWND>(all_, all_ + count_); }
    std::vector<HWND> made() const {
        return std::vector<HWND>(all_ + count_, all_ + madeCount_.load());
    }
    std::atomic<bool> raising{false};
    std::atomic<bool> silent{false};
    std::atomic<bool> enableAll{false};

private:
    static constexpr int kMax = 400;

    HWND make(int i) {
        char caption[32];
        std::snprintf(caption, sizeof caption, "Ruled %d", i);
        return CreateWindowExA(0, ruledClass(), caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               20 + (i % 20) * 30, 20 + (i / 20) * 30, 240, 160, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    static DWORD WINAPI run(void* self) {
        auto* me = static_cast<WindowThread*>(self);
        for (int i = 0; i < me->count_; ++i)
            me->all_[i] = me->make(i);
        me->madeCount_ = me->count_;
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        SetEvent(me->ready_);
        DWORD nextMake = 0;
        int next = 0;
        while (!me->quit_) {
            if (me->silent) {
                Sleep(5);
                continue;
            }
            if (me->enableAll.exchange(false))
                for (int i = 0; i < me->count_; ++i)
                    EnableWindow(me->all_[i], TRUE);
            if (me->raising) {
                SetWindowPos(me->all_[next++ % me->count_], HWND_TOP, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                if (GetTickCount() - nextMake < 0x80000000u && me->madeCount_ < kMax) {
                    me->all_[me->madeCount_] = me->make(me->madeCount_);
                    ++me->madeCount_;
                    nextMake = GetTickCount() + 250;
                }
            }
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            Sleep(me->raising ? 0 : 2);
        }
        for (int i = me->madeCount_ - 1; i >= 0; --i)
            DestroyWindow(me->all_[i]);
        return 0;
    }

    int count_;
    HWND all_[kMax] = {};
    std::atomic<int> madeCount_{0};
    std::atomic<bool> quit_{false};
    HANDLE ready_, thread_;
};

class EnforcementUnderWine : public ProgramUnderWine {
protected:
    // One rule: every window of the ruled class disabled.
    void saveDisablingRule() {
        rules::RuleTable table;
        rules::TSavedWindow& r = table.SavedWindows[0];
        r.ClassName = ruledClass();
        r.Style = static_cast<std::int32_t>(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        r.Disabled = true;
        table.SavedCount = 1;
        table.save(store);
    }
    static int countEnabled(const std::vector<HWND>& ws) {
        return static_cast<int>(std::count_if(ws.begin(), ws.end(),
                                              [](HWND h) { return IsWindowEnabled(h) != FALSE; }));
    }
};

// The windows are another program's (ruled_windows.exe): its new windows are
// announced, as this process's own are not.
TEST_F(EnforcementUnderWine, ATreatedWindowSetBackStaysSoWhileWindowsKeepRisingDuringTheWalks) {
    ruledClass();
    saveDisablingRule();
    PipedProgram other("ruled_windows.exe", std::string(ruledClass()) + " 40");
    ASSERT_EQ(other.readLine([] { Sleep(5); }), "ready");
    auto ruled = [&](int from, int to) {
        std::vector<HWND> out;
        for (int i = from; i < to; ++i)
            out.push_back(FindWindowA(ruledClass(), ("Ruled " + std::to_string(i)).c_str()));
        return out;
    };
    const std::vector<HWND> first = ruled(0, 40);
    ASSERT_EQ(std::count(first.begin(), first.end(), nullptr), 0);
    startProgram();
    for (int i = 0; i < 100 && countEnabled(first) > 0; ++i)
        backend->pump(100);
    ASSERT_EQ(countEnabled(first), 0) << "all treated after the start";

    // The user sets them all back; the other program keeps raising them and
    // making new ones, which keeps the program walking.
    auto loop = [&] { backend->pump(5); };
    ASSERT_EQ(other.ask("enable", loop), "enabled");
    backend->pump(300);
    ASSERT_EQ(countEnabled(first), 40);
    ASSERT_EQ(other.ask("raise", loop), "raising");
    backend->pump(8000);
    const std::string stopped = other.ask("stop", loop);
    ASSERT_EQ(stopped.rfind("made ", 0), 0u) << stopped;
    backend->pump(800);
    std::vector<HWND> made = ruled(40, 40 + std::atoi(stopped.c_str() + 5));
    std::printf("[ measure  ] %zu windows made during the walks, %d of them left untreated;"
                " %d of the 40 set back treated again\n",
                made.size(), countEnabled(made), 40 - countEnabled(first));
    EXPECT_GE(made.size(), 10u);
    EXPECT_EQ(std::count(made.begin(), made.end(), nullptr), 0);
    EXPECT_EQ(countEnabled(made), 0) << "each new window treated";
    EXPECT_EQ(countEnabled(first), 40) << "none of the windows set back treated again";
}

// Posted messages of the GUI thread, timed from their posting to their handling.
class PostedProbe {
public:
    PostedProbe() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VeilonPostedProbe";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
        thread_ = CreateThread(nullptr, 0, poster, this, 0, nullptr);
    }
    ~PostedProbe() {
        quit_ = true;
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        DestroyWindow(window_);
    }
    static inline DWORD longest = 0;

private:
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_APP) longest = std::max<DWORD>(longest, GetTickCount() - static_cast<DWORD>(l));
        return DefWindowProcA(h, m, w, l);
    }
    static DWORD WINAPI poster(void* self) {
        auto* me = static_cast<PostedProbe*>(self);
        while (!me->quit_) {
            PostMessageA(me->window_, WM_APP, 0, static_cast<LPARAM>(GetTickCount()));
            Sleep(10);
        }
        return 0;
    }
    HWND window_;
    HANDLE thread_;
    std::atomic<bool> quit_{false};
};

TEST_F(EnforcementUnderWine, ThreeWindowsThatDoNotAnswerNeverHoldTheLoopLongerThanOneWait) {
    ruledClass();
    saveDisablingRule();
    startProgram();
    backend->pump(2900); // the first scan has read every window; enforcement is about to start
    // The system calls a thread hung after 5 s without taking a message and
    // stops waiting on it then: the measure stays within that time.
    WindowThread hung(3);
    hung.silent = true;
    PostedProbe::longest = 0;
    {
        PostedProbe probe;
        backend->pump(4000);
    }
    std::printf("[ measure  ] longest a posted message waited while three ruled windows hung: "
                "%lu ms\n",
                static_cast<unsigned long>(PostedProbe::longest));
    EXPECT_TRUE(f().AutoApplyArmed);
    EXPECT_LT(PostedProbe::longest, 250u);
    EXPECT_EQ(countEnabled(hung.windows()), 3) << "nothing changed on a window that did not answer";
    hung.silent = false;
}

} // namespace
} // namespace veilon::test

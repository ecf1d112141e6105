// Rules on what real desktops have, with the running program and windows of
// another thread or program: message-only windows, a window that takes
// messages while it is made, a window moved out from below the program's own,
// a busy program that answers again, and a new window treated as it appears.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "rules/rule_store.h"
#include "win32/program_under_wine.h"

// After the project's headers: it brings in the SDK.
#include "win32/piped_program.h"

namespace veilon::test {
namespace {

const char* ruledClass() {
    static const char* name = registerPlainClass("VeilonRealDesktopRuled");
    return name;
}

// Another program's thread: runs a job given to it, and takes its messages
// between jobs unless it is busy.
class OtherProgram {
public:
    OtherProgram() { thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr); }
    ~OtherProgram() {
        busy = false;
        quit_ = true;
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    // Starts the job; done() tells when it has returned.
    void start(std::function<HWND()> job) {
        done_ = false;
        job_ = std::move(job);
        pending_ = true;
    }
    bool done() const { return done_; }
    HWND result() const { return result_; }
    std::atomic<bool> busy{false};

private:
    static DWORD WINAPI run(void* self) {
        auto* me = static_cast<OtherProgram*>(self);
        MSG m;
        while (!me->quit_) {
            if (me->pending_.exchange(false)) {
                me->result_ = me->job_();
                me->done_ = true;
            }
            if (!me->busy)
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&m);
            Sleep(1);
        }
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        return 0;
    }
    std::function<HWND()> job_;
    std::atomic<bool> pending_{false}, done_{false}, quit_{false};
    std::atomic<HWND> result_{nullptr};
    HANDLE thread_;
};

// Counts what a rule's treatment sends a window that is as the rule has it
// already: style changes and enabling each wait on the window's program.
std::atomic<int> g_styleMessages{0}, g_enableMessages{0};
LRESULT CALLBACK countingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_STYLECHANGING) ++g_styleMessages;
    if (m == WM_ENABLE) ++g_enableMessages;
    return DefWindowProcA(h, m, w, l);
}
const char* countingClass() {
    static const char* name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = countingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "VeilonCountingWindow";
        RegisterClassA(&wc);
        return "VeilonCountingWindow";
    }();
    return name;
}

HWND makeOn(const char* cls, HWND parent = nullptr,
            DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    if (parent) style = WS_CHILD | WS_VISIBLE;
    return CreateWindowExA(0, cls, "Ruled", style, 40, 40, 200, 120, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

class RealDesktopEnforcement : public ProgramUnderWine {
protected:
    // One rule: every window of the class disabled.
    void saveDisablingRule(const char* cls) {
        rules::RuleTable table;
        rules::TSavedWindow& r = table.SavedWindows[0];
        r.ClassName = cls;
        r.Style = static_cast<std::int32_t>(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        r.Disabled = true;
        table.SavedCount = 1;
        table.save(store);
    }
    void startArmed() {
        startProgram();
        backend->pump(3600);
        ASSERT_TRUE(f().AutoApplyArmed);
    }
    // Runs a job on the other program's thread while the loop goes on.
    HWND onOther(OtherProgram& other, std::function<HWND()> job) {
        other.start(std::move(job));
        while (!other.done())
            backend->pump(5);
        return other.result();
    }
    // Pumps until the window is disabled; milliseconds taken, or -1.
    long msUntilDisabled(HWND w, DWORD limit) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < limit) {
            if (!IsWindowEnabled(w)) return static_cast<long>(GetTickCount() - start);
            backend->pump(2);
        }
        return -1;
    }
};

TEST_F(RealDesktopEnforcement, AMessageOnlyWindowIsNeverTreatedNorWalkedFor) {
    saveDisablingRule(ruledClass());
    OtherProgram other;
    startArmed();
    HWND hidden = onOther(other, [] { return makeOn(ruledClass(), HWND_MESSAGE, 0); });
    ASSERT_NE(hidden, nullptr);
    HWND below = onOther(other, [&] { return makeOn(ruledClass(), hidden); });
    int walks = 0;
    for (int i = 0; i < 10; ++i) {
        backend->pump(500);
        walks += f().Enforcement.lastTickWalked();
    }
    std::printf("[ measure  ] %d of 10 ticks walked after a message-only window appeared\n", walks);
    EXPECT_TRUE(IsWindowEnabled(hidden));
    EXPECT_TRUE(IsWindowEnabled(below));
    EXPECT_LE(walks, 2);
    onOther(other, [&] { return DestroyWindow(hidden) ? nullptr : nullptr; });
}

// Another program's window whose WM_CREATE takes messages for 1.5 s, as one
// that shows a dialog there: walkable before its creation is announced.
TEST_F(RealDesktopEnforcement, AWindowThatTakesMessagesWhileItIsMadeIsTreatedOnce) {
    saveDisablingRule("VeilonTalkingWindow");
    startArmed();
    auto loop = [&] { backend->pump(5); };
    PipedProgram other("ruled_windows.exe", "VeilonTalkingWindow 1 talking");
    ASSERT_EQ(other.readLine(loop), "ready");
    HWND w = FindWindowA("VeilonTalkingWindow", "Ruled 0");
    ASSERT_NE(w, nullptr);
    backend->pump(700);
    ASSERT_FALSE(IsWindowEnabled(w)) << "treated";
    ASSERT_EQ(other.ask("enable", loop), "enabled"); // the user sets it back
    backend->pump(2000);
    EXPECT_TRUE(IsWindowEnabled(w)) << "treated once: nothing that comes later treats it again";
}

// The window is another program's: this process's own windows are not
// announced, and only the announcement of its making tells that it is there.
TEST_F(RealDesktopEnforcement, AWindowMovedOutFromBelowTheMainWindowIsTreatedAtTheNextTick) {
    saveDisablingRule(ruledClass());
    startArmed();
    HWND main = static_cast<HWND>(backend->nativeWindow(f()));
    auto loop = [&] { backend->pump(5); };
    char parent[16];
    std::snprintf(parent, sizeof parent, "%08lX",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(main)));
    PipedProgram other("adopted_window.exe", std::string(parent) + " " + ruledClass());
    HWND w = native(
        static_cast<winapi::WindowHandle>(std::strtoul(other.readLine(loop).c_str(), nullptr, 16)));
    ASSERT_TRUE(IsWindow(w));
    ASSERT_EQ(GetParent(w), main);
    backend->pump(1500);
    ASSERT_TRUE(IsWindowEnabled(w)) << "below an own window: left alone";
    ASSERT_EQ(other.ask("move", loop), "moved");
    long ms = msUntilDisabled(w, 3000);
    std::printf("[ measure  ] treated %ld ms after it left the main window\n", ms);
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 1100) << "by the next tick";
}

TEST_F(RealDesktopEnforcement, ABusyProgramsWindowIsTreatedSoonAfterItAnswers) {
    saveDisablingRule(ruledClass());
    OtherProgram other;
    startArmed();
    HWND w = onOther(other, [&] {
        HWND h = makeOn(ruledClass());
        other.busy = true; // loading: no message taken for a while
        return h;
    });
    backend->pump(3000);
    EXPECT_TRUE(IsWindowEnabled(w)) << "nothing changed while it did not answer";
    other.busy = false;
    long ms = msUntilDisabled(w, 5000);
    std::printf("[ measure  ] treated %ld ms after its program took messages again\n", ms);
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, 1000);
    onOther(other, [&] { return DestroyWindow(w) ? nullptr : nullptr; });
}

// Ticks 20 s apart: only the window's announcement can bring its rule. The
// window is another process's: this process's own are not announced (Wine
// hands them to the hooks all the same; Windows does not, nor does Veilon).
TEST_F(RealDesktopEnforcement, ANewWindowOfAnotherProgramIsTreatedAsItAppears) {
    saveDisablingRule("VeilonFarmWindow");
    startArmed();
    f().Timer.setInterval(20000);
    backend->pump(600);
    for (int i = 0; i < 5; ++i) {
        WindowFarm farm(1);
        ASSERT_TRUE(farm.started());
        HWND w = FindWindowA("VeilonFarmWindow", "Farm window 0");
        long ms = msUntilDisabled(w, 3000);
        std::printf("[ measure  ] treated %ld ms after it was found\n", ms);
        EXPECT_GE(ms, 0);
        EXPECT_LE(ms, 1000);
    }
    // And not at all with the interval 0, which stops enforcement.
    f().Timer.setInterval(0);
    WindowFarm farm(1);
    ASSERT_TRUE(farm.started());
    backend->pump(1500);
    EXPECT_TRUE(IsWindowEnabled(FindWindowA("VeilonFarmWindow", "Farm window 0")));
}

// A new window of another program that has the rule's styles and enabled
// state already gets none of them again, only the placement, the frame and
// the showing, and ends as the rule says.
TEST_F(RealDesktopEnforcement, AWindowAsTheRuleHasItIsSentNoChangeThatChangesNothing) {
    OtherProgram other;
    HWND probe = onOther(other, [] { return makeOn(countingClass()); });
    const LONG style = GetWindowLongA(probe, GWL_STYLE),
               exStyle = GetWindowLongA(probe, GWL_EXSTYLE);
    onOther(other, [&] { return DestroyWindow(probe) ? nullptr : nullptr; });
    rules::RuleTable table;
    rules::TSavedWindow& r = table.SavedWindows[0];
    r.ClassName = countingClass();
    r.Style = static_cast<std::int32_t>(style);
    r.ExStyle = static_cast<std::int32_t>(exStyle);
    r.StayOnTop = true;
    r.Bounds = {130, 120, 530, 420};
    table.SavedCount = 1;
    table.save(store);
    startArmed();
    g_styleMessages = 0;
    g_enableMessages = 0;
    HWND w = onOther(other, [] { return makeOn(countingClass()); });
    RECT rect{};
    const DWORD start = GetTickCount();
    bool ruled = false;
    // A window of this process is never announced: a walk meets it, one of
    // those right after the start if it comes in time, else the safety walk
    // every 60 ticks.
    while (!ruled && GetTickCount() - start < 40000) {
        backend->pump(2);
        GetWindowRect(w, &rect);
        ruled = rect.left == 130 && rect.top == 120 && rect.right == 530 && rect.bottom == 420 &&
                (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    EXPECT_TRUE(ruled) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom
                       << " ex " << std::hex << GetWindowLongA(w, GWL_EXSTYLE) << " treated "
                       << f().Enforcement.applied().contains(winapi::toWindowHandle(w));
    backend->pump(300); // the rest of the job is made by now
    EXPECT_EQ(g_styleMessages.load(), 0);
    EXPECT_EQ(g_enableMessages.load(), 0);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), style);
    onOther(other, [&] { return DestroyWindow(w) ? nullptr : nullptr; });
}

// Programs that place their window themselves as they start, as Wine ships
// them: a "stay on top" rule with bounds holds 2 s after the window appeared.
TEST_F(RealDesktopEnforcement, RulesOnProgramsThatPlaceTheirOwnWindowsStillHoldTwoSecondsLater) {
    struct Case {
        const char* program;
        const char* cls;
    };
    const Case cases[] = {{"notepad.exe", "Notepad"},
                          {"regedit.exe", "RegEdit_RegEdit"},
                          {"winemine.exe", "WineMine"}};
    rules::RuleTable table;
    for (const Case& c : cases) {
        rules::TSavedWindow& r = table.SavedWindows[static_cast<std::size_t>(table.SavedCount++)];
        r.ClassName = c.cls;
        r.Style = static_cast<std::int32_t>(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        r.StayOnTop = true;
        r.Bounds = {120, 110, 620, 470};
    }
    table.save(store);
    startArmed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        char command[64];
        std::snprintf(command, sizeof command, "%s", c.program);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &si, &pi));
        HWND w = nullptr;
        const DWORD start = GetTickCount();
        while (!w && GetTickCount() - start < 15000) {
            backend->pump(2);
            w = FindWindowA(c.cls, nullptr);
        }
        ASSERT_NE(w, nullptr) << "the program's window did not appear";
        const DWORD appeared = GetTickCount();
        long treatedAfter = -1;
        RECT rect{};
        while (GetTickCount() - appeared < 2000) {
            backend->pump(2);
            GetWindowRect(w, &rect);
            if (treatedAfter < 0 && rect.left == 120 && rect.top == 110 && rect.right == 620 &&
                rect.bottom == 470)
                treatedAfter = static_cast<long>(GetTickCount() - appeared);
        }
        std::printf("[ measure  ] %s: rule applied %ld ms after its window appeared\n", c.program,
                    treatedAfter);
        GetWindowRect(w, &rect);
        EXPECT_EQ(rect.left, 120);
        EXPECT_EQ(rect.top, 110);
        EXPECT_EQ(rect.right, 620);
        EXPECT_EQ(rect.bottom, 470);
        EXPECT_TRUE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

} // namespace
} // namespace veilon::test

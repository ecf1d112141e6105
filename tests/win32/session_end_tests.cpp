// The session ends (sign-out, shutdown) while Veilon is inside one of its
// nested loops: a message box, the chooser, the tray menu, a change's wait.
// The system's messages come from another thread, as at a real sign-out,
// and are handled inside whatever loop is running.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <functional>
#include <string>

#include "forms/controls.h"
#include "ui/nit3.h"
#include "win32/program_under_wine.h"
#include "winapi/win32/real_window_manager.h"

// After the project's headers: <windows.h> defines their names as macros.
#include "win32/foreign_thread_window.h"

namespace veilon::test {
namespace {

// The system's part: asks the main window whether the session may end, and
// tells it the outcome, `rounds` times (a user signing out again after a
// refusal), starting `afterMs` from now.
class SignOut {
public:
    SignOut(HWND main, DWORD afterMs, int rounds)
        : main_(main), afterMs_(afterMs), rounds_(rounds) {
        thread_ = CreateThread(nullptr, 0, &SignOut::run, this, 0, nullptr);
    }
    // Answers what the system's thread still sends while it waits for it.
    ~SignOut() {
        while (MsgWaitForMultipleObjects(1, &thread_, FALSE, 10000, QS_SENDMESSAGE) ==
               WAIT_OBJECT_0 + 1) {
            MSG m;
            PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(thread_);
    }
    int granted() const { return granted_; }

private:
    static DWORD WINAPI run(void* p) {
        auto* me = static_cast<SignOut*>(p);
        Sleep(me->afterMs_);
        for (int i = 0; i < me->rounds_; ++i) {
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutA(me->main_, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000,
                                     &answer))
                return 0;
            if (answer) ++me->granted_;
            SendMessageTimeoutA(me->main_, WM_ENDSESSION, answer ? TRUE : FALSE, 0, SMTO_NORMAL,
                                5000, nullptr);
            Sleep(50);
        }
        return 0;
    }
    HWND main_;
    DWORD afterMs_;
    int rounds_;
    int granted_ = 0;
    HANDLE thread_ = nullptr;
};

struct LoopCase {
    const char* name;
    std::function<void(ProgramUnderWine&, ForeignThreadWindow&)> enter;
};

class SessionEndUnderWine : public ProgramUnderWine,
                            public ::testing::WithParamInterface<LoopCase> {};

void selectWindow(ProgramUnderWine& t, ui::TForm1& f, HWND window) {
    (void)t;
    auto& handles = f.WindowHandles;
    auto at = std::find(handles.begin(), handles.end(), winapi::toWindowHandle(window));
    ASSERT_NE(at, handles.end());
    f.Tree->userClickNode(f.Tree->nodeAt(static_cast<std::size_t>(at - handles.begin())));
}

const LoopCase kLoops[] = {
    {"MessageBox",
     [](ProgramUnderWine&, ForeignThreadWindow&) { ui::Form1->app().messageBox("Hello"); }},
    {"Chooser",
     [](ProgramUnderWine&, ForeignThreadWindow&) { ui::Form1->RxTrayIcon1.userDblClick(); }},
    {"TrayMenu",
     [](ProgramUnderWine&, ForeignThreadWindow&) {
         ui::Form1->RxTrayIcon1.userRightClick({300, 300});
     }},
    {"ChangeWait",
     [](ProgramUnderWine& t, ForeignThreadWindow& foreign) {
         selectWindow(t, *ui::Form1, foreign.window());
         foreign.answerThenWork(INFINITE);
         ui::Form1->CheckBox(3).userClick(); // "Tool window"
     }},
};

// Every loop ends soon after the system's word; nothing is used after it is
// gone (a crash ends the test run), and the forms stay until the outermost
// loop has unwound.
TEST_P(SessionEndUnderWine, EndsEveryLoopAndDestroysTheFormsOnlyAfterwards) {
    ForeignThreadWindow foreign;
    startProgram();
    backend->pump(300); // hidden, first scan made
    HWND main = native(f().handle());
    bool destroyed = false;
    auto destroy = f().OnDestroy;
    f().OnDestroy = [&](forms::Control& s) {
        destroyed = true;
        destroy(s);
    };
    const DWORD start = GetTickCount();
    {
        SignOut signOut(main, 300, 2);
        GetParam().enter(*this, foreign);
        const DWORD took = GetTickCount() - start;
        std::printf("[ measure  ] %s: the loop ended %lu ms after it began\n", GetParam().name,
                    static_cast<unsigned long>(took));
        EXPECT_LT(took, 3000u) << "the loop ended with the session";
        EXPECT_NE(ui::Form1, nullptr) << "the forms outlive the loops under way";
        EXPECT_FALSE(destroyed);
        foreign.release();
    }
    EXPECT_TRUE(app->sessionEnded());
    EXPECT_TRUE(app->terminated());
    // Nothing of the user's or the timers' runs any more.
    bool ran = false;
    ui::Form1->Timer.OnTimer = [&](forms::Timer&) { ran = true; };
    backend->pump(700);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(IsWindowVisible(main));
    app.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(ui::Form1, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Loops, SessionEndUnderWine, ::testing::ValuesIn(kLoops),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             return std::string(info.param.name);
                         });

// "Exit" while a worker waits on a program that never answers: Veilon's
// objects go at once, and the worker that comes back afterwards calls
// nothing of theirs.
TEST_F(ProgramUnderWine, ExitWhileAWorkerWaitsOnAHungProgramEndsAtOnceAndTheWorkerComesBackSafely) {
    ForeignThreadWindow foreign;
    startProgram();
    backend->pump(300);
    selectWindow(*this, f(), foreign.window());
    foreign.answerThenWork(INFINITE); // answers the check, then never again
    const UINT_PTR closer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
        if (HWND box = FindWindowA("#32770", "Veilon")) PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    f().CheckBox(3).userClick(); // its worker now waits on the hung thread
    KillTimer(nullptr, closer);
    const DWORD start = GetTickCount();
    f().Exit1Click(*f().Exit1);
    EXPECT_TRUE(app->terminated());
    app.reset(); // as main's return does
    backend.reset();
    const DWORD took = GetTickCount() - start;
    std::printf("[ measure  ] Exit with a worker waiting on a hung program: %lu ms\n",
                static_cast<unsigned long>(took));
    EXPECT_LT(took, 1000u);
    // The program answers again: the worker goes on and ends on its own.
    foreign.release();
    Sleep(500);
    EXPECT_TRUE(IsWindow(foreign.window()));
}

// A worker blocked on a hung program may come back after the window manager
// that started it is gone and its memory is used again: it calls nothing of it.
TEST(RealWorkers, AWorkerThatComesBackAfterItsWindowManagerWentCallsNothingOfIt) {
    ForeignThreadWindow foreign;
    const HWND target = foreign.window();
    const auto w = winapi::toWindowHandle(target);
    alignas(
        winapi::RealWindowManager) static unsigned char storage[sizeof(winapi::RealWindowManager)];
    auto* wm = new (storage) winapi::RealWindowManager;
    static std::atomic<bool> done{false};
    done = false;
    const LONG ex = GetWindowLongA(target, GWL_EXSTYLE);
    foreign.hang();
    wm->StartChanges(w, [w, ex](winapi::WindowManager& m) {
        m.SetWindowLongA(w, GWL_EXSTYLE, ex | WS_EX_TOOLWINDOW); // waits on the hung thread
        m.SetWindowLongA(w, GWL_EXSTYLE, ex | WS_EX_TOOLWINDOW | WS_EX_CONTEXTHELP);
        done = true;
    });
    Sleep(100);
    wm->~RealWindowManager();
    std::memset(storage, 0xCC, sizeof storage);
    foreign.release();
    for (DWORD start = GetTickCount(); !done && GetTickCount() - start < 5000;)
        Sleep(10);
    EXPECT_TRUE(done);
    EXPECT_TRUE(GetWindowLongA(target, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
}

} // namespace
} // namespace veilon::test

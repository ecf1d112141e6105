#pragma once
// A window on a thread of its own that the test makes busy or hung: how a
// program that stops taking messages looks to Veilon.
#include <atomic>

#include "win32/wine_helpers.h"

#include <windows.h>

namespace veilon::test {

class ForeignThreadWindow {
public:
    ForeignThreadWindow() {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &ForeignThreadWindow::run, this, 0, nullptr);
        WaitForSingleObject(ready_, 5000);
    }
    ~ForeignThreadWindow() {
        release();
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(release_);
        CloseHandle(wake_);
        CloseHandle(ready_);
    }
    HWND window() const { return window_; }
    DWORD threadId() const { return threadId_; }
    // The thread takes no message until release().
    void hang() {
        ResetEvent(release_);
        mode_ = Hang;
        SetEvent(wake_);
        Sleep(20); // asleep before the caller goes on
    }
    void release() { SetEvent(release_); }
    // The thread answers the next WM_NULL (Veilon's check that it answers),
    // then works `ms` (INFINITE: until release()) without taking messages.
    void answerThenWork(DWORD ms) {
        ResetEvent(release_);
        workMs_ = ms;
        workAfterNull_ = true;
    }
    // The thread answers everything until a style change reaches it, then
    // works `ms` before it takes that change.
    void workAtStyleChange(DWORD ms) {
        ResetEvent(release_);
        workMs_ = ms;
        workAtStyleChange_ = true;
    }

private:
    enum Mode { Normal, Hang };
    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* me = reinterpret_cast<ForeignThreadWindow*>(GetPropA(h, "veilon.test"));
        if (m == WM_NULL && me && me->workAfterNull_.exchange(false)) {
            ReplyMessage(0);
            WaitForSingleObject(me->release_, me->workMs_);
            return 0;
        }
        // The change itself comes while the program works: it is taken once
        // the work is done.
        if (m == WM_STYLECHANGING && me && me->workAtStyleChange_.exchange(false))
            WaitForSingleObject(me->release_, me->workMs_);
        return DefWindowProcA(h, m, w, l);
    }
    static DWORD WINAPI run(void* self) {
        auto* me = static_cast<ForeignThreadWindow*>(self);
        me->threadId_ = GetCurrentThreadId();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ForeignThreadWindow::proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VeilonForeignThreadWindow";
        RegisterClassA(&wc); // a second registration fails harmlessly
        me->window_ = CreateWindowExA(0, wc.lpszClassName, "Foreign thread window",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 220, 160, 300, 200, nullptr,
                                      nullptr, wc.hInstance, nullptr);
        SetPropA(me->window_, "veilon.test", me);
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists
        SetEvent(me->ready_);
        for (;;) {
            DWORD woke = MsgWaitForMultipleObjects(1, &me->wake_, FALSE, INFINITE, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0 && me->mode_ == Hang) {
                WaitForSingleObject(me->release_, INFINITE);
                me->mode_ = Normal;
            }
            bool quit = false;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) quit = true;
                DispatchMessageA(&m);
            }
            if (quit) break;
        }
        DestroyWindow(me->window_);
        return 0;
    }

    HANDLE ready_, wake_, release_, thread_;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    std::atomic<int> mode_{Normal};
    std::atomic<bool> workAfterNull_{false};
    std::atomic<bool> workAtStyleChange_{false};
    std::atomic<DWORD> workMs_{0};
};

} // namespace veilon::test

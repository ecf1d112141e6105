// Answers the posted loop probe from inside Veilon's process, so that the
// probe needs nothing from Veilon itself. churn.exe (and anyone timing
// Veilon's loop) loads this library and installs LoopProbeGetMessage as a
// WH_GETMESSAGE hook on the thread of Veilon's main window; the system loads
// the library into Veilon's process and calls the hook whenever that thread's
// loop takes a message from its queue.
//
// The protocol: the prober posts the registered message "VeilonLoopProbe" to
// Veilon's main window with wParam = the prober's thread id and lParam = a
// sequence number; when the loop takes it from the queue, the answer is that
// same message posted to the prober's thread with wParam 0 and the same
// lParam. The round trip is how long a posted message (user input, say)
// waits in Veilon's queue, plus two posts.
#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK
    LoopProbeGetMessage(int code, WPARAM removal, LPARAM message) {
    static const UINT probe = RegisterWindowMessageA("VeilonLoopProbe");
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const MSG* m = reinterpret_cast<const MSG*>(message);
        if (probe && m->message == probe && m->wParam != 0)
            PostThreadMessageA(static_cast<DWORD>(m->wParam), probe, 0, m->lParam);
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

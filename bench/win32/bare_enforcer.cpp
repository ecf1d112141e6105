// The least a rule can cost under this window manager: a program that does
// only what Veilon must do for the rule "class AnnounceRuled: stay on top at
// 200,150 - 640,450" of bench/announce-latency-wine, and nothing else. It
// hooks window creations (out of context), reads the new window's class, asks
// its thread without waiting (SendMessageCallback with WM_NULL) and, in the
// answer's callback, makes the rule's change with one SetWindowPos (top-most
// at the rule's bounds). bench/announce-latency-wine times the same windows
// beside it and beside Veilon in one run.
//
//   bare_enforcer.exe SECONDS
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const RECT kRuleBounds{200, 150, 640, 450};

void CALLBACK answered(HWND hwnd, UINT, ULONG_PTR, LRESULT) {
    if (!IsWindow(hwnd)) return;
    SetWindowPos(hwnd, HWND_TOPMOST, kRuleBounds.left, kRuleBounds.top,
                 kRuleBounds.right - kRuleBounds.left, kRuleBounds.bottom - kRuleBounds.top, 0);
}

void CALLBACK created(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF || !hwnd) return;
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, "AnnounceRuled") != 0) return;
    SendMessageCallbackA(hwnd, WM_NULL, 0, 0, answered, 0);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, created,
                                         0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    if (!hook) return 1;
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, nullptr);
    MSG msg;
    while (static_cast<LONG>(end - GetTickCount()) > 0 && GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    UnhookWinEvent(hook);
    return 0;
}

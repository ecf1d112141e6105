// The other programs of bench/event-intake-wine: what makes object events
// that Veilon's hooks receive, a bare program hooked the same way for scale,
// and the user choosing Veilon's timer interval.
//
//   event_flood.exe names COUNT      COUNT renames of a non-window object:
//                                    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE,
//                                    own window, OBJID_CLIENT, CHILDID_SELF),
//                                    as list items and accessibility objects do
//   event_flood.exe creations COUNT  COUNT creations of non-window objects
//                                    (OBJID_CLIENT, child ids 1..COUNT), as a
//                                    program filling a large tree announces its items
//   event_flood.exe windows COUNT    its window announced as made COUNT times
//                                    (OBJID_WINDOW, CHILDID_SELF), as a program
//                                    making windows by the thousand, only quicker
//   event_flood.exe tree COUNT       a real tree view control filled with COUNT
//                                    items (whatever the system announces for them)
//   event_flood.exe renames COUNT    SetWindowText on one window of its own, COUNT
//                                    times, each announced as Windows does
//   event_flood.exe hook SECONDS     the bare hooked program: an out-of-context
//                                    hook for the events from creation to rename,
//                                    a callback that only counts, its loop, for
//                                    SECONDS; prints the count as it grows
//   event_flood.exe interval MS      sets Veilon's timer interval as the user
//                                    does: the main menu's "Select timer
//                                    frequency..." (through menu_command_hook.dll)
//                                    and its input box
//
// The senders print one line: "MODE: COUNT events in T ms" (tree: items).
// Exit code 1 when something could not be done.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kVeilonCaption[] = "Veilon v1.4  CONTROL YOUR WINDOWS [2k]";
const char kIntervalItem[] = "Select timer frequency...";

double nowMs() {
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perMs;
}

void takeMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A window of a class no rule names, captioned so that no rule waits on it.
HWND ownWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "EventFloodTarget";
    RegisterClassA(&wc);
    // No caption bar: under Wine one is drawn again at every rename (~3 ms).
    HWND h = CreateWindowExA(0, wc.lpszClassName, "Event flood", WS_POPUP | WS_VISIBLE, 900, 600,
                             300, 300, nullptr, nullptr, wc.hInstance, nullptr);
    takeMessages();
    return h;
}

long g_events = 0;
void CALLBACK countEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) { ++g_events; }

int hook(int seconds) {
    HWINEVENTHOOK h = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                      countEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (!h) {
        std::fprintf(stderr, "hook: SetWinEventHook failed\n");
        return 1;
    }
    // The count so far, whenever it changed, at most twice a second: whoever
    // runs this reads how many events of each flood reached a hooked program.
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    long shown = -1;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        takeMessages();
        if (g_events != shown) {
            shown = g_events;
            std::printf("hook: %ld events\n", shown);
            std::fflush(stdout);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT);
    }
    UnhookWinEvent(h);
    std::printf("hook: %ld events\n", g_events);
    return 0;
}

struct ChildSearch {
    const char* cls;
    const char* text; // nullptr: any
    HWND found;
};

BOOL CALLBACK matchChild(HWND h, LPARAM l) {
    auto* s = reinterpret_cast<ChildSearch*>(l);
    char cls[64] = {}, text[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpiA(cls, s->cls) != 0) return TRUE;
    if (s->text) {
        GetWindowTextA(h, text, sizeof text);
        if (std::strcmp(text, s->text) != 0) return TRUE;
    }
    s->found = h;
    return FALSE;
}

HWND child(HWND parent, const char* cls, const char* text) {
    ChildSearch s{cls, text, nullptr};
    EnumChildWindows(parent, matchChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND waitForWindow(const char* caption, bool present, DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    for (;;) {
        HWND h = FindWindowA(nullptr, caption);
        if ((h != nullptr) == present || static_cast<LONG>(end - GetTickCount()) <= 0) return h;
        Sleep(20);
    }
}

int interval(const char* value) {
    HWND veilon = FindWindowA(nullptr, kVeilonCaption);
    if (!veilon) {
        std::fprintf(stderr, "interval: Veilon's main window not found\n");
        return 1;
    }
    // The menu is chosen from inside Veilon's process (menu_command_hook.dll,
    // next to this program): under Wine a menu handle means nothing elsewhere.
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dll(path, n);
    dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "menu_command_hook.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    auto proc = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                             GetProcAddress(module, "MenuCommandGetMessage")))
                       : nullptr;
    HHOOK hook = proc ? SetWindowsHookExA(WH_GETMESSAGE, proc, module,
                                          GetWindowThreadProcessId(veilon, nullptr))
                      : nullptr;
    const ATOM item = GlobalAddAtomA(kIntervalItem);
    if (!hook || !item) {
        std::fprintf(stderr, "interval: cannot reach Veilon's menu (%s)\n", dll.c_str());
        return 1;
    }
    PostMessageA(veilon, RegisterWindowMessageA("VeilonMenuCommand"), 0, item);
    HWND box = waitForWindow(kIntervalItem, true, 5000);
    UnhookWindowsHookEx(hook);
    GlobalDeleteAtom(item);
    HWND edit = box ? child(box, "Edit", nullptr) : nullptr;
    HWND ok = box ? child(box, "Button", "OK") : nullptr;
    if (!edit || !ok) {
        std::fprintf(stderr, "interval: the input box did not come\n");
        return 1;
    }
    DWORD_PTR result;
    SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value), SMTO_NORMAL, 5000,
                        &result);
    // The button's click as its parent hears it.
    PostMessageA(GetParent(ok), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ok), BN_CLICKED),
                 reinterpret_cast<LPARAM>(ok));
    if (waitForWindow(kIntervalItem, false, 5000)) {
        std::fprintf(stderr, "interval: the input box did not close\n");
        return 1;
    }
    std::printf("interval: set to %s ms\n", value);
    return 0;
}

int send(const char* mode, long count) {
    HWND h = ownWindow();
    if (!h) return 1;
    const bool names = std::strcmp(mode, "names") == 0;
    const bool creations = std::strcmp(mode, "creations") == 0;
    const bool windows = std::strcmp(mode, "windows") == 0;
    const bool renames = std::strcmp(mode, "renames") == 0;
    const bool tree = std::strcmp(mode, "tree") == 0;
    if (!names && !creations && !windows && !renames && !tree) return 2;
    HWND view = nullptr;
    if (tree) {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        RECT r;
        GetClientRect(h, &r);
        view = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES, 0, 0,
                               r.right, r.bottom, h, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!view) return 1;
    }
    const double start = nowMs();
    char text[32];
    HTREEITEM parent = TVI_ROOT;
    for (long i = 1; i <= count; ++i) {
        if (names) {
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, h, OBJID_CLIENT, CHILDID_SELF);
        } else if (creations) {
            NotifyWinEvent(EVENT_OBJECT_CREATE, h, OBJID_CLIENT, static_cast<LONG>(i));
        } else if (windows) {
            NotifyWinEvent(EVENT_OBJECT_CREATE, h, OBJID_WINDOW, CHILDID_SELF);
        } else if (renames) {
            std::snprintf(text, sizeof text, "Event flood %ld", i);
            SetWindowTextA(h, text);
            // What Windows announces on a rename; Wine announces nothing.
            NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, h, OBJID_WINDOW, CHILDID_SELF);
        } else {
            // Groups of 100 under a node of their own, as a large tree has.
            std::snprintf(text, sizeof text, "Item %ld", i);
            TVINSERTSTRUCTA ins{};
            ins.hParent = i % 100 == 1 ? TVI_ROOT : parent;
            ins.hInsertAfter = TVI_LAST;
            ins.item.mask = TVIF_TEXT;
            ins.item.pszText = text;
            HTREEITEM item = reinterpret_cast<HTREEITEM>(
                SendMessageA(view, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
            if (i % 100 == 1) parent = item;
        }
        if (i % 1000 == 0) takeMessages();
    }
    takeMessages();
    std::printf("%s: %ld %s in %.0f ms\n", mode, count, tree ? "items" : "events", nowMs() - start);
    std::fflush(stdout);
    DestroyWindow(h);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const char* value = argc > 2 ? argv[2] : "";
    int rc = 2;
    if (std::strcmp(mode, "hook") == 0)
        rc = hook(std::max(1, std::atoi(value)));
    else if (std::strcmp(mode, "interval") == 0)
        rc = interval(*value ? value : "0");
    else if (*mode)
        rc = send(mode, std::max(1L, std::atol(value)));
    if (rc == 2)
        std::fprintf(stderr, "usage: event_flood.exe names|creations|windows|tree|renames "
                             "COUNT | hook SECONDS | interval MS\n");
    std::fflush(stdout);
    return rc;
}

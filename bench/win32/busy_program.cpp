// A program that behaves as busy real ones do, beside Veilon enforcing the
// rule "class AnnounceRuled: stay on top at 200,150 - 640,450"
// (bench/busy-programs-wine runs it while announce_latency.exe times an idle
// program's new windows).
//
//   busy_program.exe MODE SECONDS
//
// MODE:
//   idle      - no window of its own: only the probe below, for the figures
//               of Veilon with nobody holding it;
//   slices    - its UI thread takes its messages (PeekMessage until none is
//               left) and then works 400 ms, over and over, as programs that
//               do their work in slices on the UI thread; every third slice it
//               makes a new window of the ruled class (the two newest are
//               kept), so Veilon keeps asking this thread, gets its answer,
//               and changes the window right after: a change waits for the
//               thread's next turn, up to 400 ms each;
//   destroyer - its UI thread makes two windows of the ruled class, works
//               3 s without taking a message and destroys the first of them
//               (the one Veilon asks) at +1 s; then takes its messages and
//               starts again. The question's callback comes for the
//               destroyed window although the thread never answered.
// "Works" is a Sleep: the thread holds its messages just the same, and the
// two cores stay free for Veilon and the timed program.
//
// In slices mode each of its own windows is also timed from its creation to
// the first of its turns that finds the rule's effect (top-most at the rule's
// bounds), as the program itself would see it.
//
// Throughout, a second thread times the round trip of a message posted to
// Veilon's main window every 50 ms (loop_probe_hook.dll, next to this
// program, answers it from inside Veilon's loop), and at the end one line is
// printed:
//   MODE: W windows made[, own windows ruled R of W: median M ms, max X ms];
//   loop probe: median M ms, 99th percentile P ms, longest L ms; over 250 ms
//   K of N (S s in all), unanswered U
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSliceMs = 400;
constexpr int kSlicesPerWindow = 3;
constexpr std::size_t kKeptWindows = 2;
constexpr DWORD kDestroyAtMs = 1000;
constexpr DWORD kBusyMs = 3000;
constexpr DWORD kProbeEveryMs = 50;
constexpr double kProbeGiveUpMs = 30000;
constexpr double kLongMs = 250;
const char kVeilonCaption[] = "Veilon v1.4  CONTROL YOUR WINDOWS [2k]";

std::atomic<bool> g_done{false};
// Read by main only after the prober ended.
std::vector<double> g_roundTrips;
long g_unanswered = 0;
bool g_hooked = false;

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

HHOOK hookLoop(HWND veilon) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dll(path, n);
    dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "loop_probe_hook.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    auto proc = module ? reinterpret_cast<HOOKPROC>(
                             reinterpret_cast<void*>(GetProcAddress(module, "LoopProbeGetMessage")))
                       : nullptr;
    if (!proc) return nullptr;
    return SetWindowsHookExA(WH_GETMESSAGE, proc, module,
                             GetWindowThreadProcessId(veilon, nullptr));
}

// Waits for the answer to probe `sequence`, dropping late answers to earlier
// ones. False when none came within the limit or the program ends first.
bool awaitAnswer(UINT probeMessage, LPARAM sequence) {
    const double deadline = nowMs() + kProbeGiveUpMs;
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message == probeMessage && m.lParam == sequence) return true;
        const double left = deadline - nowMs();
        if (left <= 0 || g_done) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min(left, 100.0)) + 1,
                                  QS_POSTMESSAGE);
    }
}

DWORD WINAPI probe(void*) {
    const UINT probeMessage = RegisterWindowMessageA("VeilonLoopProbe");
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue, before anything is posted
    HWND veilon = nullptr;
    HHOOK hook = nullptr;
    LPARAM sequence = 0;
    while (!g_done) {
        if (!veilon || !IsWindow(veilon)) {
            veilon = FindWindowA(nullptr, kVeilonCaption);
            if (hook) UnhookWindowsHookEx(hook);
            hook = veilon ? hookLoop(veilon) : nullptr;
            g_hooked = g_hooked || hook;
        }
        if (hook) {
            const double posted = nowMs();
            if (PostMessageA(veilon, probeMessage, GetCurrentThreadId(), ++sequence)) {
                if (awaitAnswer(probeMessage, sequence))
                    g_roundTrips.push_back(nowMs() - posted);
                else if (!g_done || nowMs() - posted > kLongMs)
                    ++g_unanswered; // one cut short by the end counts if it waited long already
            }
        }
        Sleep(kProbeEveryMs);
    }
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
}

// Own windows of slices mode: made when, ruled when (0 before).
struct OwnWindow {
    HWND hwnd;
    double made, ruled;
};
std::vector<OwnWindow> g_own;

bool ruled(HWND h) {
    RECT r;
    return (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) && GetWindowRect(h, &r) &&
           r.left == 200 && r.top == 150 && r.right == 640 && r.bottom == 450;
}

void noteRuled() {
    for (OwnWindow& o : g_own)
        if (o.ruled == 0 && IsWindow(o.hwnd) && ruled(o.hwnd)) o.ruled = nowMs();
}

HWND makeRuledWindow(int n) {
    const int x = 700 + (n % 6) * 40, y = 500 + (n % 4) * 40;
    return CreateWindowExA(0, "AnnounceRuled", "Busy program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x,
                           y, 300, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void takeMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int slices(DWORD end) {
    std::deque<HWND> kept;
    int made = 0;
    for (int slice = 0; static_cast<LONG>(end - GetTickCount()) > 0; ++slice) {
        if (slice % kSlicesPerWindow == 0) {
            if (HWND h = makeRuledWindow(made)) {
                ++made;
                kept.push_back(h);
                g_own.push_back({h, nowMs(), 0});
            }
            while (kept.size() > kKeptWindows) {
                DestroyWindow(kept.front());
                kept.pop_front();
            }
        }
        takeMessages();
        noteRuled();
        Sleep(kSliceMs);
    }
    for (HWND h : kept)
        DestroyWindow(h);
    return made;
}

int destroyer(DWORD end) {
    int made = 0;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        // Announced in this order: the first is the one Veilon asks.
        HWND asked = makeRuledWindow(made++);
        HWND other = makeRuledWindow(made++);
        Sleep(kDestroyAtMs);
        if (asked) DestroyWindow(asked);
        Sleep(kBusyMs - kDestroyAtMs);
        takeMessages();
        // Long enough for Veilon to finish with the other window.
        const DWORD pumpUntil = GetTickCount() + 300;
        while (static_cast<LONG>(pumpUntil - GetTickCount()) > 0) {
            takeMessages();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        if (other) DestroyWindow(other);
        takeMessages();
    }
    return made;
}

int idle(DWORD end) {
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        takeMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    int (*run)(DWORD) = nullptr;
    if (std::strcmp(mode, "idle") == 0)
        run = idle;
    else if (std::strcmp(mode, "slices") == 0)
        run = slices;
    else if (std::strcmp(mode, "destroyer") == 0)
        run = destroyer;
    if (!run) {
        std::fprintf(stderr, "usage: busy_program.exe idle|slices|destroyer SECONDS\n");
        return 2;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "AnnounceRuled";
    RegisterClassA(&wc);

    HANDLE prober = CreateThread(nullptr, 0, probe, nullptr, 0, nullptr);
    const int made = run(GetTickCount() + static_cast<DWORD>(seconds) * 1000);
    g_done = true;
    WaitForSingleObject(prober, static_cast<DWORD>(kProbeGiveUpMs) + 5000);

    std::vector<double>& p = g_roundTrips;
    std::sort(p.begin(), p.end());
    std::printf("%s: %d windows made; ", mode, made);
    if (!g_own.empty()) {
        std::vector<double> took;
        for (const OwnWindow& o : g_own)
            if (o.ruled > 0) took.push_back(o.ruled - o.made);
        std::sort(took.begin(), took.end());
        if (!took.empty())
            std::printf("own windows ruled %zu of %zu: median %.0f ms, max %.0f ms; ", took.size(),
                        g_own.size(), took[took.size() / 2], took.back());
        else
            std::printf("own windows ruled 0 of %zu; ", g_own.size());
    }
    if (p.empty()) {
        std::printf("loop probe: no answer (%s)\n",
                    g_hooked ? "Veilon's loop never answered"
                             : "Veilon's main window not found, or the hook not installed");
    } else {
        auto at = [&](double q) {
            return p[std::min(p.size() - 1, static_cast<std::size_t>(q * p.size()))];
        };
        // The long ones' total: how long the loop was held, as a probe sees it.
        const auto firstLong = std::upper_bound(p.begin(), p.end(), kLongMs);
        double held = 0;
        for (auto it = firstLong; it != p.end(); ++it)
            held += *it;
        std::printf("loop probe: median %.1f ms, 99th percentile %.1f ms, longest %.1f ms; "
                    "over 250 ms %ld of %zu (%.1f s in all), unanswered %ld\n",
                    at(0.5), at(0.99), p.back(), static_cast<long>(p.end() - firstLong), p.size(),
                    held / 1000, g_unanswered);
    }
    std::fflush(stdout);
    return 0;
}

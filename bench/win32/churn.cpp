// The other program of the soak under Wine (bench/soak-wine): for SECONDS it
// keeps creating, destroying, raising and renaming windows of three classes:
//   SoakRuled   - a rule disables every window of it;
//   SoakCaption - a rule disables those captioned "Wanted"; some are renamed so;
//   SoakOther   - no rule names it.
// Like a user, it enables again every window it finds disabled, and counts:
// a window disabled once is treated, a window disabled again after that is
// treated twice. Every 50 ms a thread probes Veilon's main window twice:
//   - sent: SendMessage WM_NULL. Veilon's thread answers a sent message even
//     while it waits inside a call to another thread, so this shows only
//     stalls in which it runs code;
//   - posted: the registered message "VeilonLoopProbe" (see
//     loop_probe_hook.cpp), answered only when Veilon's loop takes it from
//     its queue, as it takes user input: this shows every stall of the loop.
// Unless --veilon-answers is given, the answer comes from loop_probe_hook.dll
// (next to churn.exe), which churn hooks into Veilon's GUI thread; with it,
// Veilon is expected to answer the probe itself.
//
//   churn.exe SECONDS [--veilon-answers]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Window {
    HWND hwnd;
    bool treated;
    bool ruled; // of a class or a caption some rule names
};

std::atomic<bool> g_done{false};
std::atomic<DWORD> g_longest{0};
std::atomic<long> g_probes{0};
bool g_hook = true;

// Posted probe results, read by main only after the prober ended.
std::vector<double> g_posted; // round trips in ms
long g_unanswered = 0;        // probes with no answer within 30 s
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

// Waits for the answer to probe `sequence`, dropping late answers to earlier
// ones. Returns false after 30 s or when churn ends.
bool awaitAnswer(UINT probeMessage, LPARAM sequence) {
    const double deadline = nowMs() + 30000;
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

DWORD WINAPI probe(void*) {
    const UINT probeMessage = RegisterWindowMessageA("VeilonLoopProbe");
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue, before anything is posted
    HWND veilon = nullptr;
    HHOOK hook = nullptr;
    LPARAM sequence = 0;
    while (!g_done) {
        if (!veilon || !IsWindow(veilon)) {
            veilon = FindWindowA(nullptr, "Veilon v1.4  CONTROL YOUR WINDOWS [2k]");
            if (hook) UnhookWindowsHookEx(hook);
            hook = veilon && g_hook ? hookLoop(veilon) : nullptr;
            g_hooked = g_hooked || hook;
        }
        if (veilon) {
            DWORD start = GetTickCount();
            DWORD_PTR result;
            SendMessageTimeoutA(veilon, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
            DWORD took = GetTickCount() - start;
            if (took > g_longest) g_longest = took;
            ++g_probes;

            if (hook || !g_hook) {
                double posted = nowMs();
                if (PostMessageA(veilon, probeMessage, GetCurrentThreadId(), ++sequence)) {
                    if (awaitAnswer(probeMessage, sequence))
                        g_posted.push_back(nowMs() - posted);
                    else if (!g_done)
                        ++g_unanswered;
                }
            }
        }
        Sleep(50);
    }
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    g_hook = !(argc > 2 && std::strcmp(argv[2], "--veilon-answers") == 0);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const char* classes[] = {"SoakRuled", "SoakCaption", "SoakOther"};
    for (const char* name : classes) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = instance;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
    HANDLE prober = CreateThread(nullptr, 0, probe, nullptr, 0, nullptr);
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<Window> live;
    long created = 0, treated = 0, twice = 0, missedRule = 0;
    DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        int action = pick(10);
        if ((action < 3 && live.size() < 150) || live.size() < 20) {
            int c = pick(3);
            char caption[32];
            std::snprintf(caption, sizeof caption, "Soak %ld", created);
            HWND h =
                CreateWindowExA(0, classes[c], caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, pick(900),
                                pick(700), 200, 120, nullptr, nullptr, instance, nullptr);
            if (h) {
                if (pick(2)) {
                    CreateWindowExA(0, classes[pick(3)], "child", WS_CHILD | WS_VISIBLE, 5, 5, 60,
                                    20, h, nullptr, instance, nullptr);
                }
                live.push_back({h, false, c == 0});
                ++created;
            }
        } else if (action < 5 && !live.empty()) {
            std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(live.size())));
            if (live[i].ruled && !live[i].treated) ++missedRule;
            DestroyWindow(live[i].hwnd);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (action < 6 && !live.empty()) {
            Window& w = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
            char cls[32];
            GetClassNameA(w.hwnd, cls, sizeof cls);
            if (lstrcmpA(cls, "SoakCaption") == 0 && !w.ruled) {
                SetWindowTextA(w.hwnd, "Wanted");
                w.ruled = true;
            }
        } else if (!live.empty()) {
            // Activation and programs raising their windows.
            SetWindowPos(live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))].hwnd,
                         HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        for (Window& w : live) {
            if (IsWindowEnabled(w.hwnd)) continue;
            if (w.treated)
                ++twice;
            else
                ++treated;
            w.treated = true;
            EnableWindow(w.hwnd, TRUE); // the user sets it back
        }
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        Sleep(15);
    }
    g_done = true;
    WaitForSingleObject(prober, 35000);
    long waiting = 0;
    for (const Window& w : live)
        waiting += w.ruled && !w.treated;
    std::printf("windows created %ld; treated %ld, treated twice %ld; ruled windows closed "
                "before their treatment %ld, left untreated at the end %ld\n"
                "sent probe (WM_NULL, answered even while Veilon waits in a call): longest %lu ms "
                "over %ld probes\n",
                created, treated, twice, missedRule, waiting,
                static_cast<unsigned long>(g_longest.load()), g_probes.load());
    std::vector<double>& p = g_posted;
    std::sort(p.begin(), p.end());
    if (p.empty()) {
        std::printf("posted probe: no answer (%s)\n",
                    g_hook && !g_hooked ? "the hook could not be installed in Veilon's thread"
                                        : "Veilon's loop never answered");
    } else {
        auto at = [&](double q) {
            return p[std::min(p.size() - 1, static_cast<std::size_t>(q * p.size()))];
        };
        long over = static_cast<long>(p.end() - std::upper_bound(p.begin(), p.end(), 250.0));
        std::printf(
            "posted probe (round trip of a message waiting in Veilon's queue): median %.1f ms, "
            "99th percentile %.1f ms, longest %.1f ms; over 250 ms %ld of %zu, "
            "unanswered %ld\n",
            at(0.5), at(0.99), p.back(), over, p.size(), g_unanswered);
    }
    std::fflush(stdout);
    return 0;
}

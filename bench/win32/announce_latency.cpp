// Times how soon Veilon applies a rule to a new window of another process
// (bench/announce-latency-wine runs it, with Veilon enforcing the rule "class
// AnnounceRuled: stay on top at the bounds 200,150 - 640,450").
//
//   announce_latency.exe MODE [COUNT] [TICKS]
//
// It creates COUNT (default 40) windows of the class AnnounceRuled, one at a
// time, TICKS (default 1) ticks of 500 ms plus 500/COUNT ms apart, so that
// their moments of creation fall evenly over the phase of Veilon's 500 ms
// tick. Each window is timed from CreateWindowEx's return to the first moment
// it is top-most at the rule's bounds (the rule's effect), and looked at again
// 2 s after the program's own last change to it: does the effect still hold?
// MODE says how the program treats its window, as real programs do:
//   plain      - created visible, left alone;
//   reposition - created hidden, shown with ShowWindow and right after that
//                moved to its "saved place" (400,300 360x240) by the program
//                itself, as programs restoring their last position do;
//   hidden     - created hidden, shown 100 ms later.
// Prints one line:
//   MODE: N windows, T treated; creation to rule: median M ms, 90th percentile
//   P ms, max X ms; holding 2 s later: H of N
// A window not treated within 3 s counts as untreated and is left out of the
// figures.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const RECT kRuleBounds{200, 150, 640, 450};
const RECT kSavedPlace{400, 300, 760, 540};
constexpr double kHoldAfterMs = 2000;
constexpr double kLifeMs = 3000;

enum class Mode { Plain, Reposition, Hidden };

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

struct Probe {
    HWND hwnd = nullptr;
    HWND handle = nullptr; // kept after the window is destroyed
    double created = 0;    // CreateWindowEx returned
    double lastOwnChange = 0;
    double showAt = 0; // hidden mode: when to show it, 0 once shown
    double effect =
        -1;        // first moment at the rule's effect (even if the program undoes it), -1 before
    int held = -1; // the effect 2 s after the program's last own change: 1, 0, -1 not looked at yet
};

std::vector<Probe> g_probes;

bool ruleHolds(HWND h) {
    RECT r;
    return (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) && GetWindowRect(h, &r) &&
           EqualRect(&r, &kRuleBounds);
}

void noteEffect(HWND h) {
    for (Probe& p : g_probes)
        if (p.hwnd == h && p.effect < 0 && p.created > 0 && ruleHolds(h)) p.effect = nowMs();
}

// Veilon moves and raises the window through the window's own thread: the
// change is seen here the moment it happens.
LRESULT CALLBACK probeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    LRESULT result = DefWindowProcA(h, m, w, l);
    if (m == WM_WINDOWPOSCHANGED || m == WM_STYLECHANGED) noteEffect(h);
    return result;
}

// Handles messages and the windows' timed steps until `until`.
void pumpUntil(double until, Mode mode) {
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const double now = nowMs();
        for (Probe& p : g_probes) {
            if (!p.hwnd) continue;
            if (p.effect < 0 && ruleHolds(p.hwnd)) p.effect = now;
            if (mode == Mode::Hidden && p.showAt > 0 && now >= p.showAt) {
                ShowWindow(p.hwnd, SW_SHOWNOACTIVATE);
                p.showAt = 0;
                p.lastOwnChange = nowMs();
            }
            if (p.held < 0 && p.showAt == 0 && now >= p.lastOwnChange + kHoldAfterMs)
                p.held = ruleHolds(p.hwnd) ? 1 : 0;
            if (p.held >= 0 && (p.effect >= 0 || now >= p.created + kLifeMs)) {
                DestroyWindow(p.hwnd);
                p.hwnd = nullptr;
            }
        }
        if (now >= until) return;
        double next = until;
        for (const Probe& p : g_probes)
            if (p.hwnd)
                next = std::min(next, p.showAt > 0 ? p.showAt : p.lastOwnChange + kHoldAfterMs);
        // Wake for messages, and at least every 5 ms for a change no message shows.
        const double wait = std::clamp(next - now, 0.0, 5.0);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait) + 1, QS_ALLINPUT);
    }
}

double percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return -1;
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    const char* modeName = argc > 1 ? argv[1] : "plain";
    Mode mode = Mode::Plain;
    if (std::strcmp(modeName, "reposition") == 0)
        mode = Mode::Reposition;
    else if (std::strcmp(modeName, "hidden") == 0)
        mode = Mode::Hidden;
    else if (std::strcmp(modeName, "plain") != 0) {
        std::fprintf(stderr,
                     "usage: announce_latency.exe plain|reposition|hidden [COUNT] [TICKS]\n");
        return 2;
    }
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
    const int ticks = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const double gap = 500.0 * ticks + 500.0 / count;

    WNDCLASSA wc{};
    wc.lpfnWndProc = probeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "AnnounceRuled";
    RegisterClassA(&wc);

    g_probes.reserve(static_cast<std::size_t>(count));
    const double start = nowMs() + 100;
    for (int i = 0; i < count; ++i) {
        pumpUntil(start + i * gap, mode);
        const int x = 20 + (i % 8) * 30, y = 20 + (i % 5) * 30;
        const DWORD visible = mode == Mode::Plain ? WS_VISIBLE : 0;
        g_probes.push_back({});
        HWND h =
            CreateWindowExA(0, "AnnounceRuled", "Announce probe", WS_OVERLAPPEDWINDOW | visible, x,
                            y, 320, 200, nullptr, nullptr, wc.hInstance, nullptr);
        Probe& p = g_probes.back();
        p.created = nowMs();
        p.hwnd = h;
        p.handle = h;
        if (!h) {
            g_probes.pop_back();
            continue;
        }
        if (ruleHolds(h)) p.effect = p.created; // treated before CreateWindowEx returned
        if (mode == Mode::Reposition) {
            ShowWindow(h, SW_SHOWNOACTIVATE);
            SetWindowPos(h, nullptr, kSavedPlace.left, kSavedPlace.top,
                         kSavedPlace.right - kSavedPlace.left, kSavedPlace.bottom - kSavedPlace.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        p.lastOwnChange = nowMs();
        p.showAt = mode == Mode::Hidden ? p.created + 100 : 0;
    }
    // Until every window was looked at 2 s on and destroyed.
    for (;;) {
        bool alive = false;
        for (const Probe& p : g_probes)
            alive = alive || p.hwnd;
        if (!alive) break;
        pumpUntil(nowMs() + 50, mode);
    }

    std::vector<double> latencies;
    int held = 0;
    for (const Probe& p : g_probes) {
        if (p.effect >= 0 && p.effect - p.created <= kLifeMs)
            latencies.push_back(p.effect - p.created);
        held += p.held == 1;
    }
    // Each window's moments on the clock of Veilon's trace (VEILON_TRACE_FILE),
    // for the timeline of one window's path.
    if (const char* times = std::getenv("ANNOUNCE_LATENCY_TIMES"); times && *times)
        if (std::FILE* f = std::fopen(times, "w")) {
            for (const Probe& p : g_probes)
                std::fprintf(f, "%.3f created %u\n%.3f effect %u\n", p.created,
                             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p.handle)),
                             p.effect,
                             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p.handle)));
            std::fclose(f);
        }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%s: %zu windows, %zu treated; creation to rule: median %.1f ms, 90th percentile "
                "%.1f ms, max %.1f ms; holding 2 s later: %d of %zu\n",
                modeName, g_probes.size(), latencies.size(), percentile(latencies, 0.5),
                percentile(latencies, 0.9), latencies.empty() ? -1.0 : latencies.back(), held,
                g_probes.size());
    std::fflush(stdout);
    return 0;
}

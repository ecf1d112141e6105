// The light target of bench/announce-latency-wine: a program that makes
// windows of the ruled class and otherwise only takes its messages, waking
// at least every 2 ms. Beside it nothing but its own queued work (the
// showing, laying out and painting of a new window) stands between a change
// and its window: what lands behind that work shows.
//
//   light_target.exe [COUNT]
//
// It creates COUNT (default 40) visible windows of the class AnnounceRuled,
// 500 + 500/COUNT ms apart, so that their moments of creation fall evenly
// over the phase of Veilon's 500 ms tick, and times each from
// CreateWindowEx's return to the moment its window procedure sees the rule's
// effect (top-most at the rule's bounds 200,150 - 640,450). A window is
// destroyed 200 ms after its effect, or after 3 s without. Prints one line:
//   light: N windows, T treated; creation to rule: median M ms, 90th
//   percentile P ms, max X ms
// and, with ANNOUNCE_LATENCY_TIMES set, each window's moments to that file,
// as announce_latency.exe writes them.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const RECT kRuleBounds{200, 150, 640, 450};
constexpr double kLifeMs = 3000;
constexpr double kAfterEffectMs = 200;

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
    HWND handle = nullptr;
    double created = 0;
    double effect = -1;
};
std::vector<Probe> g_probes;

// The change is seen where the program sees it: in its window procedure.
LRESULT CALLBACK probeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    LRESULT result = DefWindowProcA(h, m, w, l);
    if (m == WM_WINDOWPOSCHANGED) {
        RECT r;
        if ((GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) && GetWindowRect(h, &r) &&
            EqualRect(&r, &kRuleBounds))
            for (Probe& p : g_probes)
                if (p.hwnd == h && p.effect < 0) p.effect = nowMs();
    }
    return result;
}

void pumpUntil(double until) {
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const double now = nowMs();
        for (Probe& p : g_probes)
            if (p.hwnd && ((p.effect >= 0 && now >= p.effect + kAfterEffectMs) ||
                           now >= p.created + kLifeMs)) {
                DestroyWindow(p.hwnd);
                p.hwnd = nullptr;
            }
        if (now >= until) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
}

double percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return -1;
    std::size_t i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const double gap = 500.0 + 500.0 / count;
    WNDCLASSA wc{};
    wc.lpfnWndProc = probeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "AnnounceRuled";
    RegisterClassA(&wc);
    g_probes.reserve(static_cast<std::size_t>(count));
    const double start = nowMs() + 100;
    for (int i = 0; i < count; ++i) {
        pumpUntil(start + i * gap);
        g_probes.push_back({});
        HWND h = CreateWindowExA(
            0, "AnnounceRuled", "Light probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + (i % 8) * 30,
            20 + (i % 5) * 30, 320, 200, nullptr, nullptr, wc.hInstance, nullptr);
        Probe& p = g_probes.back();
        p.created = nowMs();
        p.hwnd = p.handle = h;
        if (!h) g_probes.pop_back();
    }
    for (;;) {
        bool alive = false;
        for (const Probe& p : g_probes)
            alive = alive || p.hwnd;
        if (!alive) break;
        pumpUntil(nowMs() + 50);
    }
    std::vector<double> latencies;
    for (const Probe& p : g_probes)
        if (p.effect >= 0 && p.effect - p.created <= kLifeMs)
            latencies.push_back(p.effect - p.created);
    if (const char* times = std::getenv("ANNOUNCE_LATENCY_TIMES"); times && *times)
        if (std::FILE* f = std::fopen(times, "w")) {
            for (const Probe& p : g_probes) {
                const auto id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p.handle));
                std::fprintf(f, "%.3f created %u\n%.3f effect %u\n", p.created, id, p.effect, id);
            }
            std::fclose(f);
        }
    std::sort(latencies.begin(), latencies.end());
    std::printf("light: %zu windows, %zu treated; creation to rule: median %.1f ms, 90th "
                "percentile %.1f ms, max %.1f ms\n",
                g_probes.size(), latencies.size(), percentile(latencies, 0.5),
                percentile(latencies, 0.9), latencies.empty() ? -1.0 : latencies.back());
    std::fflush(stdout);
    return 0;
}

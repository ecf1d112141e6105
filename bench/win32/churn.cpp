// The other program of the soak under Wine (bench/soak-wine): for SECONDS it
// keeps creating, destroying, raising and renaming windows of three classes:
//   SoakRuled   - a rule disables every window of it;
//   SoakCaption - a rule disables those captioned "Wanted"; some are renamed so;
//   SoakOther   - no rule names it.
// Like a user, it enables again every window it finds disabled, and counts:
// a window disabled once is treated, a window disabled again after that is
// treated twice. A thread sends WM_NULL to Veilon's main window every 50 ms and
// keeps the longest round trip: how long Veilon's loop stalled at most.
//
//   churn.exe SECONDS
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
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

DWORD WINAPI probe(void*) {
    HWND veilon = nullptr;
    while (!g_done) {
        if (!veilon || !IsWindow(veilon))
            veilon = FindWindowA(nullptr, "Veilon v1.4  CONTROL YOUR WINDOWS [2k]");
        if (veilon) {
            DWORD start = GetTickCount();
            DWORD_PTR result;
            SendMessageTimeoutA(veilon, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
            DWORD took = GetTickCount() - start;
            if (took > g_longest) g_longest = took;
            ++g_probes;
        }
        Sleep(50);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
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
                "before their treatment %ld, left untreated at the end %ld; longest stall of "
                "Veilon's loop %lu ms over %ld probes\n",
                created, treated, twice, missedRule, waiting,
                static_cast<unsigned long>(g_longest.load()), g_probes.load());
    std::fflush(stdout);
    return 0;
}

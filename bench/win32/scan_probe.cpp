// Times veilon.exe from outside, as a user sees it, against a bare walk of the
// same desktop measured in the same run:
//
//   scan_probe.exe [--runs=N] [--turns=N] [--timeline=MS] PATH\veilon.exe [PATH\other.exe...]
//
// For each run and each program given (taken in turns, so that two builds
// meet the same machine) it starts Veilon, notes when its main window first
// exists, how long it stays visible at start and when the first scan is done,
// then clicks "Refresh list of windows..." at once (a refresh asked for right
// after the first scan, as opening the tray menu does) and takes a bare walk
// right after it, under the same load of the first seconds. It then waits until
// Veilon has settled (its loop takes a posted message within a few ms, again
// and again) and takes the bare walk and Veilon's refresh in turns, with the
// main window hidden and then shown, and ends Veilon through its close rule.
// Prints medians over the runs.
//
// With --timeline=MS the refresh right after the first scan is left out;
// instead a message is posted to Veilon's loop every 20 ms from its first
// window on for MS milliseconds, and each round trip is printed: what holds
// the loop after the start, and when.
//
// The posted probe is answered from inside Veilon's process by
// loop_probe_hook.dll, next to this program.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kMainCaption[] = "Veilon v1.4  CONTROL YOUR WINDOWS [2k]";

double nowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// --- the baseline: visit every window, read its text and class, insert one
// tree item each with redraw off, paint once. Hidden windows are passed over
// with what is below them, as Veilon's default filter does, so both list the
// same windows.

struct BareWalk {
    HWND tree;
    int items = 0;

    void level(HWND first, HTREEITEM parent) {
        char text[128], cls[128];
        for (HWND h = GetWindow(first, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT)) {
            if (!IsWindowVisible(h)) continue;
            GetWindowTextA(h, text, sizeof text);
            GetClassNameA(h, cls, sizeof cls);
            TVINSERTSTRUCTA insert{};
            insert.hParent = parent;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask = TVIF_TEXT;
            insert.item.pszText = text[0] ? text : cls;
            auto item = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
            ++items;
            if (HWND child = GetWindow(h, GW_CHILD)) level(child, item);
        }
    }
};

// The probe's own window and tree, for the bare walk.
struct Baseline {
    HWND host, tree;
    int items = 0;
};

double timeBareWalk(Baseline& base) {
    SendMessageA(base.tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    BareWalk walk{base.tree};
    double start = nowMs();
    SendMessageA(base.tree, WM_SETREDRAW, FALSE, 0);
    walk.level(base.host, TVI_ROOT);
    SendMessageA(base.tree, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(base.tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    double elapsed = nowMs() - start;
    base.items = walk.items;
    return elapsed;
}

// --- Veilon's loop, probed with a posted message its hook answers

class LoopProbe {
public:
    LoopProbe() : message_(RegisterWindowMessageA("VeilonLoopProbe")) {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue exists
    }
    ~LoopProbe() { unhook(); }

    bool hook(HWND veilon) {
        unhook();
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string dll(path, n);
        dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "loop_probe_hook.dll";
        HMODULE module = LoadLibraryA(dll.c_str());
        auto proc = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                 GetProcAddress(module, "LoopProbeGetMessage")))
                           : nullptr;
        if (!proc) return false;
        hook_ = SetWindowsHookExA(WH_GETMESSAGE, proc, module,
                                  GetWindowThreadProcessId(veilon, nullptr));
        veilon_ = veilon;
        return hook_ != nullptr;
    }
    void unhook() {
        if (hook_) UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
    // The round trip of one posted message in ms; -1 when no answer came in time.
    double roundTrip(DWORD timeoutMs = 30000) {
        if (!hook_) return -1;
        LPARAM sequence = ++sequence_;
        double posted = nowMs();
        if (!PostMessageA(veilon_, message_, GetCurrentThreadId(), sequence)) return -1;
        const double deadline = posted + timeoutMs;
        for (;;) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == message_ && m.lParam == sequence) return nowMs() - posted;
                if (m.message != message_) DispatchMessageA(&m);
            }
            double left = deadline - nowMs();
            if (left <= 0) return -1;
            MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                      static_cast<DWORD>(std::min(left, 50.0)) + 1, QS_ALLINPUT);
        }
    }

private:
    UINT message_;
    HHOOK hook_ = nullptr;
    HWND veilon_ = nullptr;
    LPARAM sequence_ = 0;
};

// --- Veilon from outside

HWND findChild(HWND parent, const char* cls, const char* text) {
    struct Search {
        const char* cls;
        const char* text;
        HWND found = nullptr;
    } search{cls, text};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<Search*>(l);
            char c[128], t[128];
            GetClassNameA(h, c, sizeof c);
            if (lstrcmpiA(c, s->cls) != 0) return TRUE;
            if (s->text) {
                GetWindowTextA(h, t, sizeof t);
                if (lstrcmpA(t, s->text) != 0) return TRUE;
            }
            s->found = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Options {
    int runs = 3;
    int turns = 5;
    int timelineMs = 0;
};

struct Run {
    double firstWindow = -1, visibleAtStart = -1, firstScanDone = -1;
    double earlyRefresh = -1; // asked for right after the first scan
    double earlyBare = -1;    // the bare walk right after it, under the same load
    double settledAt = -1;    // ms after the process start
    double bare = -1, refreshHidden = -1, refreshShown = -1; // medians of the turns
    double bareHidden = -1, bareShown = -1;
    // Each turn's refresh over the bare walk taken just before it.
    std::vector<double> hiddenRatios, shownRatios;
    LRESULT items = 0;
};

// Clicks "Refresh list of windows..." as the button would and waits until the
// main window has painted what the scan changed.
double timeRefresh(HWND main, HWND button) {
    double start = nowMs();
    SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return nowMs() - start;
}

// Settled: 20 posted messages in a row each taken within 15 ms, and at least
// 5 s after the start, past the arming of the rules at 3 s and its first ticks.
double waitUntilSettled(LoopProbe& probe, double start) {
    int quick = 0;
    while (nowMs() - start < 90000) {
        double trip = probe.roundTrip();
        quick = (trip >= 0 && trip < 15) ? quick + 1 : 0;
        if (quick >= 20 && nowMs() - start >= 5000) break;
        Sleep(25);
    }
    return nowMs() - start;
}

// Posts a probe every 20 ms for ms milliseconds and prints when each took long.
void printTimeline(LoopProbe& probe, double start, double firstScanDone, int ms) {
    std::printf("  loop timeline (ms after process start; first scan done at %.0f):\n",
                firstScanDone);
    std::vector<double> trips;
    const double end = nowMs() + ms;
    double longest = 0, longestAt = 0;
    int slow = 0;
    while (nowMs() < end) {
        double at = nowMs() - start;
        double trip = probe.roundTrip();
        trips.push_back(trip);
        if (trip > 50 || trip < 0) {
            ++slow;
            std::printf("    at %7.0f: round trip %8.1f ms\n", at, trip);
        }
        if (trip > longest) {
            longest = trip;
            longestAt = at;
        }
        Sleep(20);
    }
    std::printf("  %zu probes, median %.1f ms, %d over 50 ms, longest %.0f ms at %.0f\n",
                trips.size(), median(trips), slow, longest, longestAt);
}

bool runVeilon(const std::string& exe, const Options& options, Baseline& base, Run& run) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string command = "\"" + exe + "\"";
    double start = nowMs();
    if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
        std::fprintf(stderr, "scan_probe: cannot start %s (error %lu)\n", exe.c_str(),
                     GetLastError());
        return false;
    }
    LoopProbe probe;
    HWND main = nullptr;
    double shownAt = -1, hiddenAt = -1;
    while (nowMs() - start < 120000) {
        if (!main) {
            main = FindWindowA(nullptr, kMainCaption);
            if (main) run.firstWindow = nowMs() - start;
        }
        if (main) {
            bool visible = IsWindowVisible(main) != FALSE;
            if (visible && shownAt < 0) shownAt = nowMs();
            if (!visible && shownAt >= 0) {
                hiddenAt = nowMs();
                break;
            }
        }
        Sleep(1);
    }
    if (shownAt >= 0 && hiddenAt >= 0) run.visibleAtStart = hiddenAt - shownAt;
    if (!main) {
        TerminateProcess(pi.hProcess, 1);
        return false;
    }
    // Hooked from the start only for the timeline; otherwise once the first
    // refresh is timed, so that the hook's loading is in neither.
    auto hook = [&] {
        if (!probe.hook(main)) std::fprintf(stderr, "scan_probe: loop_probe_hook.dll not hooked\n");
    };
    if (options.timelineMs > 0) hook();
    // The first scan is done once the tree holds items and Veilon answers again.
    HWND tree = nullptr;
    while (nowMs() - start < 300000) {
        if (!tree) tree = findChild(main, "SysTreeView32", nullptr);
        if (tree) {
            DWORD_PTR count = 0;
            if (SendMessageTimeoutA(tree, TVM_GETCOUNT, 0, 0, SMTO_NORMAL, 1000, &count) &&
                count > 0) {
                run.items = static_cast<LRESULT>(count);
                run.firstScanDone = nowMs() - start;
                break;
            }
        }
        Sleep(1);
    }
    HWND button = findChild(main, "Button", "Refresh list of windows...");
    if (tree && button) {
        if (options.timelineMs > 0)
            printTimeline(probe, start, run.firstScanDone, options.timelineMs);
        else {
            run.earlyRefresh = timeRefresh(main, button);
            run.earlyBare = timeBareWalk(base);
            hook();
        }
        run.settledAt = waitUntilSettled(probe, start);
        probe.unhook();
        std::vector<double> bareHidden, bareShown, hidden, shown;
        for (int i = 0; i < options.turns; ++i) {
            bareHidden.push_back(timeBareWalk(base));
            hidden.push_back(timeRefresh(main, button));
            run.hiddenRatios.push_back(hidden.back() / bareHidden.back());
        }
        ShowWindow(main, SW_SHOWNOACTIVATE);
        RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(300);
        for (int i = 0; i < options.turns; ++i) {
            bareShown.push_back(timeBareWalk(base));
            shown.push_back(timeRefresh(main, button));
            run.shownRatios.push_back(shown.back() / bareShown.back());
        }
        run.items = SendMessageA(tree, TVM_GETCOUNT, 0, 0);
        ShowWindow(main, SW_HIDE);
        run.bareHidden = median(bareHidden);
        run.bareShown = median(bareShown);
        std::vector<double> all = bareHidden;
        all.insert(all.end(), bareShown.begin(), bareShown.end());
        run.bare = median(all);
        run.refreshHidden = median(hidden);
        run.refreshShown = median(shown);
    }
    // A close request while hidden ends the program.
    PostMessageA(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

LRESULT CALLBACK hostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> exes;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--runs=", 7) == 0)
            options.runs = std::max(1, std::atoi(a + 7));
        else if (std::strncmp(a, "--turns=", 8) == 0)
            options.turns = std::max(1, std::atoi(a + 8));
        else if (std::strncmp(a, "--timeline=", 11) == 0)
            options.timelineMs = std::max(0, std::atoi(a + 11));
        else if (a[0] >= '0' && a[0] <= '9')
            options.runs = std::max(1, std::atoi(a)); // the older form: PATH RUNS
        else
            exes.emplace_back(a);
    }
    if (exes.empty()) {
        std::fprintf(stderr, "usage: scan_probe [--runs=N] [--turns=N] [--timeline=MS] "
                             "PATH\\veilon.exe [PATH\\other.exe...]\n");
        return 2;
    }

    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSA wc{};
    wc.lpfnWndProc = hostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeilonScanProbe";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, wc.lpszClassName, "Scan probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                0, 0, 360, 440, nullptr, nullptr, wc.hInstance, nullptr);
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES, 0, 0,
                                340, 400, host, nullptr, wc.hInstance, nullptr);
    Baseline base{host, tree};

    std::vector<std::vector<Run>> runs(exes.size());
    for (int r = 0; r < options.runs; ++r)
        for (std::size_t e = 0; e < exes.size(); ++e) {
            if (options.timelineMs > 0) std::printf("%s, run %d\n", exes[e].c_str(), r + 1);
            Run run;
            if (!runVeilon(exes[e], options, base, run)) return 1;
            runs[e].push_back(run);
        }

    for (std::size_t e = 0; e < exes.size(); ++e) {
        auto pick = [&](auto field) {
            std::vector<double> v;
            for (const Run& run : runs[e])
                v.push_back(field(run));
            return median(v);
        };
        std::printf("\n%s\n", exes[e].c_str());
        std::printf("tree items: bare walk %d, Veilon %ld (medians of %d runs, %d turns each)\n",
                    base.items, static_cast<long>(runs[e].back().items), options.runs,
                    options.turns);
        std::printf("bare walk + tree inserts, redraw off     %9.1f ms\n",
                    pick([](const Run& x) { return x.bare; }));
        // The ratios: medians over every turn of every run, each turn's refresh
        // over the bare walk just before it, so that both met the same load.
        auto turns = [&](auto field) {
            std::vector<double> v;
            for (const Run& run : runs[e])
                for (double ratio : field(run))
                    v.push_back(ratio);
            return median(v);
        };
        std::printf("refresh, main window hidden              %9.1f ms   %5.2f x\n",
                    pick([](const Run& x) { return x.refreshHidden; }),
                    turns([](const Run& x) { return x.hiddenRatios; }));
        std::printf("refresh, main window shown               %9.1f ms   %5.2f x\n",
                    pick([](const Run& x) { return x.refreshShown; }),
                    turns([](const Run& x) { return x.shownRatios; }));
        if (options.timelineMs == 0) {
            std::printf("refresh right after the first scan       %9.1f ms   %5.2f x\n",
                        pick([](const Run& x) { return x.earlyRefresh; }),
                        pick([](const Run& x) { return x.earlyRefresh / x.bareHidden; }));
            std::printf("  bare walk right after it, and ratio    %9.1f ms   %5.2f x\n",
                        pick([](const Run& x) { return x.earlyBare; }),
                        pick([](const Run& x) { return x.earlyRefresh / x.earlyBare; }));
        }
        std::printf("main window visible at start             %9.1f ms\n",
                    pick([](const Run& x) { return x.visibleAtStart; }));
        std::printf("process start to first window            %9.1f ms\n",
                    pick([](const Run& x) { return x.firstWindow; }));
        std::printf("process start to first scan done         %9.1f ms\n",
                    pick([](const Run& x) { return x.firstScanDone; }));
        std::printf("process start to settled loop            %9.1f ms\n",
                    pick([](const Run& x) { return x.settledAt; }));
    }
    DestroyWindow(host);
    return 0;
}

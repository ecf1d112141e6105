// Times veilon.exe from outside, as a user sees it, against a bare walk of the
// same desktop measured in the same run:
//
//   scan_probe.exe PATH\veilon.exe [RUNS]
//
// For each run it starts Veilon, notes when its main window first exists,
// how long it stays visible at start, then times "Refresh list of windows..."
// with the main window hidden and shown, and ends Veilon through its close
// rule. Prints medians.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

double timeBareWalk(HWND host, HWND tree, int& items) {
    SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    BareWalk walk{tree};
    double start = nowMs();
    SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
    walk.level(host, TVI_ROOT);
    SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    double elapsed = nowMs() - start;
    items = walk.items;
    return elapsed;
}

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

struct Run {
    double firstWindow = -1, visibleAtStart = -1, firstScanDone = -1;
    double refreshHidden = -1, refreshShown = -1;
    // The bare walk timed right before each refresh, so that each ratio
    // compares two things measured under the same load.
    double baseHidden = -1, baseShown = -1;
    LRESULT items = 0;
};

// The probe's own window and tree, for the bare walk.
struct Baseline {
    HWND host, tree;
    int items = 0;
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

bool runVeilon(const std::string& exe, Baseline& base, Run& run) {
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
        Sleep(5);
    }
    HWND button = findChild(main, "Button", "Refresh list of windows...");
    if (tree && button) {
        Sleep(300);
        run.baseHidden = timeBareWalk(base.host, base.tree, base.items);
        run.refreshHidden = timeRefresh(main, button);
        ShowWindow(main, SW_SHOWNOACTIVATE);
        RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(300);
        run.baseShown = timeBareWalk(base.host, base.tree, base.items);
        run.refreshShown = timeRefresh(main, button);
        run.items = SendMessageA(tree, TVM_GETCOUNT, 0, 0);
        ShowWindow(main, SW_HIDE);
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_probe PATH\\veilon.exe [RUNS]\n");
        return 2;
    }
    const std::string exe = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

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

    std::vector<double> bare, first, visible, firstScan, hidden, shown, hiddenRatio, shownRatio;
    Baseline base{host, tree};
    LRESULT veilonItems = 0;
    for (int i = 0; i < runs; ++i) {
        Run run;
        if (!runVeilon(exe, base, run)) return 1;
        first.push_back(run.firstWindow);
        visible.push_back(run.visibleAtStart);
        firstScan.push_back(run.firstScanDone);
        hidden.push_back(run.refreshHidden);
        shown.push_back(run.refreshShown);
        bare.push_back(run.baseHidden);
        bare.push_back(run.baseShown);
        hiddenRatio.push_back(run.refreshHidden / run.baseHidden);
        shownRatio.push_back(run.refreshShown / run.baseShown);
        veilonItems = run.items;
    }
    std::printf("tree items: bare walk %d, Veilon %ld (medians of %d runs)\n", base.items,
                static_cast<long>(veilonItems), runs);
    std::printf("bare walk + tree inserts, redraw off   %9.1f ms\n", median(bare));
    std::printf("refresh, main window hidden            %9.1f ms   %5.2f x\n", median(hidden),
                median(hiddenRatio));
    std::printf("refresh, main window shown             %9.1f ms   %5.2f x\n", median(shown),
                median(shownRatio));
    std::printf("main window visible at start           %9.1f ms\n", median(visible));
    std::printf("process start to first window          %9.1f ms\n", median(first));
    std::printf("process start to first scan done       %9.1f ms\n", median(firstScan));
    DestroyWindow(host);
    return 0;
}

// Times the enforcement walk under Wine over another program's windows
// (window_farm.exe, started by bench/walk-cost-wine): 101 rules by class and
// exact caption beside 101 rules by program and a contained text, and the
// bare walk (GetWindow and GetWindowTextA for every window), in turns in the
// same run. No rule matches a window, so every walk compares every window of
// the ruled class: the most the matching costs. Announcements are left off,
// so that every tick walks.
//
//   walk_cost.exe [ROUNDS]   default 15
//
// Prints the median of each and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rules/enforcement.h"
#include "rules/wide_text.h"
#include "winapi/win32/real_window_manager.h"

#include <windows.h>

namespace {

using namespace veilon;

// The real window manager with its announcements off: every tick walks.
class WalkingWindowManager : public winapi::RealWindowManager {
public:
    bool WatchWindowEvents() override { return false; }
};

std::vector<rules::TSavedWindow> ruleSet(bool byProgram) {
    std::vector<rules::TSavedWindow> out;
    for (int i = 0; i < 101; ++i) {
        rules::TSavedWindow r;
        r.ClassName = "VeilonFarmWindow";
        r.ByCaption = true;
        r.Style = WS_VISIBLE;
        if (byProgram) {
            r.Match = rules::CaptionMatch::Contains;
            r.Caption = "song " + std::to_string(i);
            r.ByModule = true;
            r.Module = "program" + std::to_string(i % 40) + ".exe";
            r.ModuleWide = rules::WideText::of(r.Module);
        } else {
            r.Caption = "Song " + std::to_string(i) + " - Program";
        }
        r.CaptionWide = rules::WideText::of(r.Caption);
        out.push_back(std::move(r));
    }
    return out;
}

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void bareWalk(winapi::WindowManager& wm, winapi::WindowHandle w, char* buffer, int& seen) {
    for (; w != 0; w = wm.GetWindow(w, GW_HWNDNEXT)) {
        wm.GetWindowTextA(w, buffer, 128);
        ++seen;
        if (winapi::WindowHandle child = wm.GetWindow(w, GW_CHILD))
            bareWalk(wm, wm.GetWindow(child, GW_HWNDFIRST), buffer, seen);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VeilonWalkCostAnchor";
    RegisterClassA(&wc);
    HWND anchor = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    WalkingWindowManager wm;
    const auto handle = static_cast<winapi::WindowHandle>(reinterpret_cast<UINT_PTR>(anchor));
    const rules::WalkScope scope{handle, {handle}, 0};
    const std::vector<rules::TSavedWindow> classRules = ruleSet(false);
    const std::vector<rules::TSavedWindow> programRules = ruleSet(true);
    rules::Enforcer byClass(wm), byProgram(wm);
    for (int i = 0; i < 3; ++i) { // learn the desktop and the rules
        byClass.tick(scope, classRules);
        byProgram.tick(scope, programRules);
    }
    std::vector<double> bare, classTimes, programTimes;
    char buffer[128];
    int windows = 0;
    for (int r = 0; r < rounds; ++r) {
        windows = 0;
        auto t0 = std::chrono::steady_clock::now();
        bareWalk(wm, wm.GetWindow(handle, GW_HWNDFIRST), buffer, windows);
        auto t1 = std::chrono::steady_clock::now();
        byClass.tick(scope, classRules);
        auto t2 = std::chrono::steady_clock::now();
        byProgram.tick(scope, programRules);
        auto t3 = std::chrono::steady_clock::now();
        bare.push_back(ms(t1 - t0));
        classTimes.push_back(ms(t2 - t1));
        programTimes.push_back(ms(t3 - t2));
    }
    const double b = median(bare), c = median(classTimes), p = median(programTimes);
    std::printf("%d windows, %d rounds, %zu and %zu treated (none should be)\n", windows, rounds,
                byClass.applied().size(), byProgram.applied().size());
    std::printf("bare walk: median %.2f ms\n", b);
    std::printf("walk with 101 class rules: median %.2f ms (%.2fx the bare walk)\n", c, c / b);
    std::printf("walk with 101 program+contains rules: median %.2f ms (%.2fx the bare walk, %.2fx "
                "the class rules)\n",
                p, p / b, p / c);
    DestroyWindow(anchor);
    return 0;
}

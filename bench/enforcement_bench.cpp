// The cost of one enforcement tick on large simulated desktops, beside the bare
// walk that only calls GetWindow and GetWindowTextA for every window, measured
// in the same run. Desktops: half top-level windows, each with one child.
//
// Modes of the tick:
//   walk   - the window manager announces no new windows, so every tick walks;
//   events - new windows are announced (as on Windows and Wine): an unchanged
//            desktop is not walked, only windows that wait on a caption or a
//            position are read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/enforcement.h"
#include "rules/reference_walk.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace {

using namespace veilon;
using winapi::WindowHandle;

struct Bench {
    winapi::SimDesktop desktop;
    rules::WalkScope scope;

    explicit Bench(int windows) {
        desktop.setRecording(false);
        winapi::SimWindowSpec main;
        main.className = "TForm1";
        WindowHandle anchor = desktop.create(main);
        scope = {anchor, {anchor}, winapi::SimDesktop::kSetLayeredProc};
        for (int i = 0; i < windows / 2; ++i) {
            winapi::SimWindowSpec top;
            top.caption = "Window " + std::to_string(i);
            top.className = "BenchWindow";
            winapi::SimWindowSpec child;
            child.parent = desktop.create(top);
            child.className = "Button";
            child.caption = "OK";
            desktop.create(child);
        }
    }
};

void bareWalk(winapi::WindowManager& wm, WindowHandle w, char* buffer) {
    for (; w != 0; w = wm.GetWindow(w, winapi::GW_HWNDNEXT)) {
        wm.GetWindowTextA(w, buffer, 128);
        if (WindowHandle child = wm.GetWindow(w, winapi::GW_CHILD))
            bareWalk(wm, wm.GetWindow(child, winapi::GW_HWNDFIRST), buffer);
    }
}

void BM_BareWalk(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    char buffer[128];
    for (auto _ : state) {
        bareWalk(b.desktop, b.desktop.GetWindow(b.scope.levelOf, winapi::GW_HWNDFIRST), buffer);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
}

rules::TSavedWindow rule(std::string cls, bool byCaption = false) {
    rules::TSavedWindow r;
    r.ClassName = std::move(cls);
    r.ByCaption = byCaption;
    r.Caption = "no window has this caption";
    r.Style = winapi::WS_VISIBLE;
    return r;
}

enum Rules { AllTreated, NoneMatching, ClassOnlyNone, NoRules };

std::vector<rules::TSavedWindow> ruleSet(Rules kind) {
    std::vector<rules::TSavedWindow> out;
    for (int i = 0; i < 101; ++i) {
        switch (kind) {
        case AllTreated:
            out.push_back(rule(i % 2 ? "Button" : "BenchWindow"));
            break;
        // The windows' own classes, but captions none of them has: every window
        // is compared again at every tick.
        case NoneMatching:
            out.push_back(rule(i % 2 ? "Button" : "BenchWindow", true));
            break;
        case ClassOnlyNone:
            out.push_back(rule("NoSuchClass" + std::to_string(i)));
            break;
        case NoRules:
            break;
        }
    }
    return out;
}

// `messageOnly`: windows of the ruled class that other programs made below
// HWND_MESSAGE after the start, which no walk reaches.
void tick(benchmark::State& state, Rules kind, bool events, int messageOnly = 0) {
    Bench b(static_cast<int>(state.range(0)));
    b.desktop.setCreationEventsAvailable(events);
    std::vector<rules::TSavedWindow> rules = ruleSet(kind);
    rules::Enforcer enforcer(b.desktop);
    // The first ticks learn the desktop and treat what matches.
    for (int i = 0; i < 3; ++i)
        enforcer.tick(b.scope, rules);
    for (int i = 0; i < messageOnly; ++i) {
        winapi::SimWindowSpec helper;
        helper.className = "BenchWindow";
        helper.messageOnly = true;
        b.desktop.create(helper);
    }
    for (int i = 0; i < 3; ++i)
        enforcer.tick(b.scope, rules);
    std::int64_t walks = 0;
    for (auto _ : state) {
        enforcer.tick(b.scope, rules);
        walks += enforcer.lastTickWalked();
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
    state.counters["treated"] = static_cast<double>(enforcer.applied().size());
    state.counters["walked"] = static_cast<double>(walks) /
                               static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

void BM_Tick_AllTreated_Walk(benchmark::State& s) {
    tick(s, AllTreated, false);
}
void BM_Tick_NoneMatching_Walk(benchmark::State& s) {
    tick(s, NoneMatching, false);
}
void BM_Tick_NoneMatching_Events(benchmark::State& s) {
    tick(s, NoneMatching, true);
}
void BM_Tick_ClassOnlyNone_Walk(benchmark::State& s) {
    tick(s, ClassOnlyNone, false);
}
void BM_Tick_ClassOnlyNone_Events(benchmark::State& s) {
    tick(s, ClassOnlyNone, true);
}
void BM_Tick_AllTreated_Events(benchmark::State& s) {
    tick(s, AllTreated, true);
}
void BM_Tick_NoneMatching_Events_100MessageOnly(benchmark::State& s) {
    tick(s, NoneMatching, true, 100);
}
void BM_Tick_NoRules(benchmark::State& s) {
    tick(s, NoRules, false);
}

// The literal walk, for scale: every text read, every untreated window against every rule.
void BM_ReferenceWalk_NoneMatching(benchmark::State& state) {
    Bench b(static_cast<int>(state.range(0)));
    std::vector<rules::TSavedWindow> rules = ruleSet(NoneMatching);
    rules::ReferenceWalk walk(b.desktop);
    for (auto _ : state)
        walk.tick(b.scope, rules);
    state.counters["windows"] = static_cast<double>(state.range(0));
}

#define SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_BareWalk) SIZES;
BENCHMARK(BM_Tick_AllTreated_Walk) SIZES;
BENCHMARK(BM_Tick_NoneMatching_Walk) SIZES;
BENCHMARK(BM_Tick_NoneMatching_Events) SIZES;
BENCHMARK(BM_Tick_ClassOnlyNone_Walk) SIZES;
BENCHMARK(BM_Tick_ClassOnlyNone_Events) SIZES;
BENCHMARK(BM_Tick_AllTreated_Events) SIZES;
BENCHMARK(BM_Tick_NoneMatching_Events_100MessageOnly)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick_NoRules) SIZES;
BENCHMARK(BM_ReferenceWalk_NoneMatching)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

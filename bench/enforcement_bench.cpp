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
#include "rules/wide_text.h"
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

// --- rules by program and by part of the title, beside class rules, on a
// desktop where many programs share one class: 2,000 windows, half of them
// top-level windows of Chromium-based programs (Chrome_WidgetWin_1), one of
// 40 programs each, titled after a page, each with a child. No rule matches
// any window, so every walk compares every top-level window again: the most
// the matching can cost.
struct SharedClassBench {
    winapi::SimDesktop desktop;
    rules::WalkScope scope;

    explicit SharedClassBench(int windows) {
        desktop.setRecording(false);
        winapi::SimWindowSpec main;
        main.className = "TForm1";
        WindowHandle anchor = desktop.create(main);
        scope = {anchor, {anchor}, winapi::SimDesktop::kSetLayeredProc};
        std::vector<std::uint32_t> processes;
        for (int i = 0; i < windows / 2; ++i) {
            winapi::SimWindowSpec top;
            top.caption = "Page " + std::to_string(i) + " - Program " + std::to_string(i % 40);
            top.className = "Chrome_WidgetWin_1";
            top.module = "C:\\Program Files\\Program" + std::to_string(i % 40) + "\\program" +
                         std::to_string(i % 40) + ".exe";
            if (i >= 40) top.processId = processes[static_cast<std::size_t>(i % 40)];
            WindowHandle w = desktop.create(top);
            if (i < 40) processes.push_back(desktop.GetWindowProcessId(w));
            winapi::SimWindowSpec child;
            child.parent = w;
            child.className = "Chrome_RenderWidgetHostHWND";
            desktop.create(child);
        }
    }
};

// The class rules: class and exact caption, as the dialog saves them unless
// told otherwise; the program rules: class, program and a contained text.
std::vector<rules::TSavedWindow> sharedClassRules(bool byProgram) {
    std::vector<rules::TSavedWindow> out;
    for (int i = 0; i < 101; ++i) {
        rules::TSavedWindow r;
        r.ClassName = "Chrome_WidgetWin_1";
        r.ByCaption = true;
        r.Style = winapi::WS_VISIBLE;
        if (byProgram) {
            r.Match = rules::CaptionMatch::Contains;
            r.Caption = "song " + std::to_string(i);
            r.CaptionWide = rules::WideText::of(r.Caption);
            r.ByModule = true;
            r.Module = "program" + std::to_string(i % 40) + ".exe";
            r.ModuleWide = rules::WideText::of(r.Module);
        } else {
            r.Caption = "Song " + std::to_string(i) + " - Program";
            r.CaptionWide = rules::WideText::of(r.Caption);
        }
        out.push_back(std::move(r));
    }
    return out;
}

// `newTitles`: every top-level window has a title it never had before at
// every tick (a clock, a progress in each title): no title's outcome is known
// from an earlier walk. The renaming is not timed.
void sharedClassTick(benchmark::State& state, bool byProgram, bool newTitles = false) {
    SharedClassBench b(static_cast<int>(state.range(0)));
    b.desktop.setCreationEventsAvailable(false); // every tick walks
    std::vector<rules::TSavedWindow> rules = sharedClassRules(byProgram);
    rules::Enforcer enforcer(b.desktop);
    for (int i = 0; i < 3; ++i)
        enforcer.tick(b.scope, rules);
    std::vector<WindowHandle> tops = b.desktop.children(0);
    int round = 0;
    for (auto _ : state) {
        if (newTitles) {
            state.PauseTiming();
            ++round;
            for (std::size_t i = 0; i < tops.size(); ++i)
                b.desktop.setCaption(tops[i], "Page " + std::to_string(i) + " - " +
                                                  std::to_string(round) + " s left");
            state.ResumeTiming();
        }
        enforcer.tick(b.scope, rules);
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
    state.counters["treated"] = static_cast<double>(enforcer.applied().size());
}

void BM_SharedClass_BareWalk(benchmark::State& state) {
    SharedClassBench b(static_cast<int>(state.range(0)));
    char buffer[128];
    for (auto _ : state) {
        bareWalk(b.desktop, b.desktop.GetWindow(b.scope.levelOf, winapi::GW_HWNDFIRST), buffer);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
}
void BM_SharedClass_101ClassRules_Walk(benchmark::State& s) {
    sharedClassTick(s, false);
}
void BM_SharedClass_101ProgramContainsRules_Walk(benchmark::State& s) {
    sharedClassTick(s, true);
}
void BM_SharedClass_101ClassRules_Walk_NewTitles(benchmark::State& s) {
    sharedClassTick(s, false, true);
}
void BM_SharedClass_101ProgramContainsRules_Walk_NewTitles(benchmark::State& s) {
    sharedClassTick(s, true, true);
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
BENCHMARK(BM_SharedClass_BareWalk)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedClass_101ClassRules_Walk)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedClass_101ProgramContainsRules_Walk)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedClass_101ClassRules_Walk_NewTitles)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedClass_101ProgramContainsRules_Walk_NewTitles)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceWalk_NoneMatching)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

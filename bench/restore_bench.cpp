// What the way back costs: keeping a window's state before its first change,
// and the tick's letting go of windows that are gone, beside bare loops of
// the calls they cannot do without, measured in the same run on the
// simulated desktop.
//
//   BareReads      - GetWindowLongA twice per window: the least a kept state needs;
//   Keep           - RestoreKeeper::keep for every window, starting empty;
//   KeepAgain      - keep for windows kept already (a second click, a second rule);
//   BareAliveCheck - IsWindow per kept window;
//   LetGoOfGone    - the tick's check of every kept window, none gone.
#include <benchmark/benchmark.h>

#include <vector>

#include "editor/restore.h"
#include "winapi/constants.h"
#include "winapi/sim_desktop.h"

namespace {

using namespace veilon;
using winapi::WindowHandle;

struct Desktop {
    winapi::SimDesktop desktop;
    std::vector<WindowHandle> windows;
    explicit Desktop(int count) {
        desktop.setRecording(false);
        for (int i = 0; i < count; ++i) {
            winapi::SimWindowSpec description;
            description.className = "BenchWindow";
            description.rect = {i, i, i + 300, i + 200};
            windows.push_back(desktop.create(description));
        }
    }
};

void BM_BareReads(benchmark::State& state) {
    Desktop d(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (WindowHandle w : d.windows) {
            benchmark::DoNotOptimize(d.desktop.GetWindowLongA(w, winapi::GWL_EXSTYLE));
            benchmark::DoNotOptimize(d.desktop.GetWindowLongA(w, winapi::GWL_STYLE));
        }
    state.counters["windows"] = static_cast<double>(state.range(0));
}

void BM_Keep(benchmark::State& state) {
    Desktop d(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        editor::RestoreKeeper keeper(d.desktop);
        for (WindowHandle w : d.windows)
            keeper.keep(w);
        benchmark::DoNotOptimize(keeper.size());
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
}

void BM_KeepAgain(benchmark::State& state) {
    Desktop d(static_cast<int>(state.range(0)));
    editor::RestoreKeeper keeper(d.desktop);
    for (WindowHandle w : d.windows)
        keeper.keep(w);
    for (auto _ : state)
        for (WindowHandle w : d.windows)
            keeper.keep(w);
    state.counters["windows"] = static_cast<double>(state.range(0));
}

void BM_BareAliveCheck(benchmark::State& state) {
    Desktop d(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (WindowHandle w : d.windows)
            benchmark::DoNotOptimize(d.desktop.IsWindow(w));
    state.counters["windows"] = static_cast<double>(state.range(0));
}

void BM_LetGoOfGone(benchmark::State& state) {
    Desktop d(static_cast<int>(state.range(0)));
    editor::RestoreKeeper keeper(d.desktop);
    for (WindowHandle w : d.windows)
        keeper.keep(w);
    for (auto _ : state) {
        keeper.letGoOfGone();
        benchmark::DoNotOptimize(keeper.size());
    }
    state.counters["windows"] = static_cast<double>(state.range(0));
}

} // namespace

BENCHMARK(BM_BareReads)->Arg(100)->Arg(1000);
BENCHMARK(BM_Keep)->Arg(100)->Arg(1000);
BENCHMARK(BM_KeepAgain)->Arg(100)->Arg(1000);
BENCHMARK(BM_BareAliveCheck)->Arg(100)->Arg(1000);
BENCHMARK(BM_LetGoOfGone)->Arg(100)->Arg(1000);
BENCHMARK_MAIN();

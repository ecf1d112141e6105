// The full scan on large simulated desktops: every window read, filtered and
// listed in the tree, the window list and the tray menu.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/program.h"
#include "forms/headless/headless_backend.h"
#include "ui/Unit1.h"
#include "winapi/sim_desktop.h"

namespace {

using namespace veilon;

// A desktop of `topLevel` windows, each with `children` child windows.
void buildDesktop(winapi::SimDesktop& desktop, int topLevel, int children) {
    for (int i = 0; i < topLevel; ++i) {
        winapi::SimWindowSpec desc;
        desc.caption = "Window " + std::to_string(i);
        desc.className = "BenchWindow";
        winapi::WindowHandle top = desktop.create(desc);
        for (int c = 0; c < children; ++c) {
            winapi::SimWindowSpec child;
            child.parent = top;
            // Class and caption vary independently: with 9 children, c = 0 to 8 gives five Static
            // and four Button, and c = 0, 3 and 6 have an empty caption.
            child.className = c % 2 ? "Button" : "Static";
            child.caption = c % 3 ? "Child" : "";
            desktop.create(child);
        }
    }
}

void BM_FullScan(benchmark::State& state) {
    winapi::SimDesktop desktop;
    desktop.setRecording(false);
    buildDesktop(desktop, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    forms::HeadlessBackend backend(desktop);
    forms::Application app(backend);
    // The trailing slash stays in the string, and nothing in this benchmark creates the directory.
    std::string store = (std::filesystem::temp_directory_path() / "veilon-bench-none/").string();
    // Must come before the loop, which dereferences the global Form1 unchecked.
    app::createForms(app, store);
    for (auto _ : state) {
        ui::Form1->ScanAll();
        benchmark::DoNotOptimize(ui::Form1->WindowCount);
    }
    state.counters["windows"] = static_cast<double>(ui::Form1->WindowCount);
    // The last scan's count stands for every iteration, as the loop leaves the desktop unchanged;
    // kIsRate divides by the measured time, so 10000 windows over 100 iterations in 2 s gives
    // 500000.
    state.counters["windows/s"] = benchmark::Counter(static_cast<double>(ui::Form1->WindowCount) *
                                                         static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
// Each pair is top-level windows, then children of each: {1000, 9} and {10000, 0} both make 10000
// windows, so they differ only in nesting, while {2000, 9} makes 20000.
BENCHMARK(BM_FullScan)
    ->Args({100, 0})
    ->Args({1000, 9})
    ->Args({10000, 0})
    ->Args({2000, 9})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

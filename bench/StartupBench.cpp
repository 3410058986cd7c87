// Start-up of the panel to its main window shown and painted (offscreen), with the virtual
// card attached: the whole process, as a user waits for it; against a bare Qt widgets window
// of the same size started the same way (the floor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "BenchGoals.h"
#include "BenchMain.h"
#include "ChildProcess.h"
#include "PanelRun.h"

namespace {

using Clock = std::chrono::steady_clock;
// The window switcher opens the main window this long after the start, by design.
constexpr double kSwitcherDelayMs = 300;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_PanelStartup(benchmark::State& state) {
    TempDir dir;
    const std::string vhid = dir.Path() + "/vhid";
    ChildProcess emulator;
    if (!emulator.Start(LW52_EMULATOR_PATH, {"--dir", vhid}) ||
        emulator.WaitForLine("listening on", 10000).empty()) {
        state.SkipWithError("emulator did not start");
        return;
    }
    const std::vector<std::string> env = PanelEnvironment(dir, vhid);
    double best = 1e9, bestShown = 1e9;
    for (auto _ : state) {
        ChildProcess panel;
        const auto start = Clock::now();
        if (!panel.Start(LW52PANEL_PATH, {}, env) ||
            panel.WaitForLine("main window shown", 20000).empty()) {
            state.SkipWithError("the panel did not show its window");
            return;
        }
        const double shown = MsSince(start);
        if (panel.WaitForLine("main window painted", 20000).empty()) {
            state.SkipWithError("the panel did not paint its window");
            return;
        }
        const double painted = MsSince(start);
        state.SetIterationTime(painted / 1000);
        best = std::min(best, painted);
        bestShown = std::min(bestShown, shown);
        panel.Stop(5000);
    }
    state.counters["shown_ms"] = bestShown;
    state.counters["painted_ms"] = best;
    state.counters["without_switcher_delay_ms"] = best - kSwitcherDelayMs;
    bench_goals::Record("panel", best - kSwitcherDelayMs);
}
BENCHMARK(BM_PanelStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareWindowStartup(benchmark::State& state) {
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    double best = 1e9;
    for (auto _ : state) {
        ChildProcess window;
        const auto start = Clock::now();
        if (!window.Start(LW52_BARE_WINDOW_PATH, {}, env) ||
            window.WaitForLine("bare window painted", 20000).empty()) {
            state.SkipWithError("the bare window did not paint");
            return;
        }
        const double painted = MsSince(start);
        state.SetIterationTime(painted / 1000);
        best = std::min(best, painted);
        window.Wait(5000);
    }
    state.counters["painted_ms"] = best;
    bench_goals::Record("bare window", best);
}
BENCHMARK(BM_BareWindowStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Everything but the switcher's delay within twice a bare window's start (best runs).
void Summary() {
    bench_goals::PrintRatio("start-up to first paint", "panel", "bare window", 2.0,
                            bench_goals::Better::kLower, "ms");
}

}  // namespace

LW52_BENCHMARK_MAIN_WITH_SUMMARY(Summary)

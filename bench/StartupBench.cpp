// Start-up of the panel to its main window shown and painted (offscreen), with the virtual
// card attached: the whole process, as a user waits for it; against a bare Qt widgets window
// of the same size started the same way (the floor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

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

// Starts program and waits for each line in turn: the milliseconds from the start to each, or
// fewer figures than lines when one did not come.
std::vector<double> MsToLines(ChildProcess& process, const std::string& program,
                              const std::vector<std::string>& env,
                              const std::vector<std::string>& lines) {
    std::vector<double> ms;
    const auto start = Clock::now();
    if (!process.Start(program, {}, env)) return ms;
    for (const std::string& line : lines) {
        if (process.WaitForLine(line, 20000).empty()) break;
        ms.push_back(MsSince(start));
    }
    return ms;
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
        const std::vector<double> ms =
            MsToLines(panel, LW52PANEL_PATH, env, {"main window shown", "main window painted"});
        if (ms.size() < 2)
            return state.SkipWithError("the panel did not show and paint its window");
        const double shown = ms[0], painted = ms[1];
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
        const std::vector<double> ms =
            MsToLines(window, LW52_BARE_WINDOW_PATH, env, {"bare window painted"});
        if (ms.empty()) return state.SkipWithError("the bare window did not paint");
        const double painted = ms[0];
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

// The panel at rest: resident memory after its start with the virtual card, and CPU time over
// a quiet minute while the card sends its levels 20 times a second (the meters move). Goals:
// under 80 MB and under 1 % of one core. LW52_IDLE_SECONDS shortens the minute.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "BenchGoals.h"
#include "BenchMain.h"
#include "ChildProcess.h"
#include "PanelRun.h"
#include "ProcFigures.h"

namespace {

void BM_PanelAtRest(benchmark::State& state) {
    const char* secondsText = getenv("LW52_IDLE_SECONDS");
    const double seconds = secondsText ? std::atof(secondsText) : 60.0;
    TempDir dir;
    const std::string vhid = dir.Path() + "/vhid";
    ChildProcess emulator;
    if (!emulator.Start(LW52_EMULATOR_PATH, {"--dir", vhid, "--levels", "20"}) ||
        emulator.WaitForLine("listening on", 10000).empty())
        return state.SkipWithError("emulator did not start");
    const std::vector<std::string> env = PanelEnvironment(dir, vhid);
    double rss = 0, cpuPercent = 0;
    for (auto _ : state) {
        ChildProcess panel;
        if (!panel.Start(LW52PANEL_PATH, {}, env) ||
            panel.WaitForLine("main window painted", 20000).empty())
            return state.SkipWithError("the panel did not paint its window");
        std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up work settles
        rss = procfig::ResidentKb(panel.Pid()) / 1024;
        const double cpu0 = procfig::ChildCpuSeconds(panel.Pid());
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double cpu1 = procfig::ChildCpuSeconds(panel.Pid());
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rss < 0 || cpu0 < 0 || cpu1 < 0) return state.SkipWithError("no /proc figures");
        cpuPercent = 100.0 * (cpu1 - cpu0) / wall;
        panel.Stop(5000);
    }
    state.counters["rss_mb"] = rss;
    state.counters["cpu_percent"] = cpuPercent;
    bench_goals::Record("panel rss", rss);
    bench_goals::Record("panel idle cpu", cpuPercent);
}
BENCHMARK(BM_PanelAtRest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Summary() {
    bench_goals::PrintFigure("resident memory after start", "panel rss", 80,
                             bench_goals::Better::kLower, "MB");
    bench_goals::PrintFigure("idle CPU, levels at 20 Hz", "panel idle cpu", 1,
                             bench_goals::Better::kLower, "% of a core");
}

}  // namespace

LW52_BENCHMARK_MAIN_WITH_SUMMARY(Summary)

// Request/reply round trips through the socket transport to a zero-delay emulator process:
// the software overhead of the device link (a USB full-speed HID round trip takes ~2 ms),
// against the floor of a bare ping-pong between two processes, each pinned to one CPU and
// not (a wake-up across CPUs on a virtual machine costs tens of microseconds and swings with
// the load; on one CPU what is left is the software's own cost).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchGoals.h"
#include "BenchMain.h"
#include "ChildProcess.h"
#include "CpuPin.h"
#include "DeviceManager.h"
#include "FrameDefs.h"
#include "HidDeviceBuilder.h"
#include "PingPong.h"
#include "QvAudioProtocol.h"

namespace {

std::string Pinning(bool pinned) {
    return pinned ? "pinned" : "unpinned";
}

void BM_PingPongFloor(benchmark::State& state) {
    MeasurePingPongFloor(state, state.range(0) != 0);
}
BENCHMARK(BM_PingPongFloor)
    ->ArgName("pinned")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_SocketRoundTrip(benchmark::State& state) {
    const int packet = static_cast<int>(state.range(0));
    const bool pinned = state.range(1) != 0;
    const ScopedCpu0Pin pin(pinned);  // the emulator and the receive thread inherit it
    TempDir dir;
    setenv("LW52_VHID_DIR", dir.Path().c_str(), 1);
    ChildProcess emulator;
    if (!emulator.Start(LW52_EMULATOR_PATH,
                        {"--dir", dir.Path(), "--packet", std::to_string(packet)}) ||
        emulator.WaitForLine("listening on", 10000).empty()) {
        state.SkipWithError("emulator did not start");
        return;
    }
    CQvAudioProtocol protocol;
    CHidDeviceBuilder builder;
    if (!builder.Init(&protocol) || builder.FindDevices(lw52::kProductId61) < 1 ||
        !builder.OpenFirstFound()) {
        state.SkipWithError("cannot open the virtual card");
        return;
    }
    CDeviceManager* manager = builder.GetDeviceManager();
    uint8_t request[64];
    uint8_t reply[64];
    int64_t failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        request[0] = lw52::CMD_GET_DEVICE_INFO;
        for (int i = 1; i < 64; ++i) request[i] = 0;
        if (!manager->SendAndReceive(request, reply, 3, 1500)) ++failures;
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(failures);
    if (failures == 0 && took > 0)
        bench_goals::Record("link " + std::to_string(packet) + " " + Pinning(pinned),
                            static_cast<double>(state.iterations()) / took);
    unsetenv("LW52_VHID_DIR");
}
BENCHMARK(BM_SocketRoundTrip)
    ->ArgNames({"packet", "pinned"})
    ->ArgsProduct({{64, 40}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Round trips per second of the link against the bare ping-pong: at least 0.4 of it pinned
// (the link needs one hand-off more, through its receive thread); unpinned for the record.
void Summary() {
    for (const char* packet : {"64", "40"})
        for (bool pinned : {true, false}) {
            const std::string p = Pinning(pinned);
            bench_goals::PrintRatio(std::string("round trips ") + packet + " B " + p,
                                    std::string("link ") + packet + " " + p, "floor " + p,
                                    pinned ? 0.4 : -1, bench_goals::Better::kHigher, "/s");
        }
}

}  // namespace

LW52_BENCHMARK_MAIN_WITH_SUMMARY(Summary)

/*
 * Measures the floor of a request/reply link: a forked child echoes 65-byte packets back over a
 * SOCK_SEQPACKET socket pair while the parent sends one, waits for its echo and counts round trips
 * until its time runs out. MeasurePingPongFloor runs that once per iteration and reports the rate.
 */
#include "PingPong.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "BenchGoals.h"
#include "CpuPin.h"

namespace {
constexpr size_t kPacket = 65;  // report id and a 64-byte report, as the card's link carries
}

double PingPongRoundTripsPerSecond(bool pinned, double seconds) {
    // Taken before fork, so the echoing child inherits the CPU 0 pinning too.
    const ScopedCpu0Pin pin(pinned);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (child == 0) {  // echoes until the parent closes its end
        close(fds[0]);
        uint8_t packet[kPacket];
        while (recv(fds[1], packet, sizeof packet, 0) > 0)
            if (send(fds[1], packet, sizeof packet, MSG_NOSIGNAL) <= 0) break;
        _exit(0);
    }
    close(fds[1]);
    uint8_t packet[kPacket] = {};
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    int64_t trips = 0;
    bool ok = true;
    while (ok) {
        // Reading the clock only every 256 trips keeps its cost out of the rate, so a run may
        // overshoot seconds by up to 255 trips.
        for (int i = 0; i < 256 && ok; ++i) {  // the clock is read once per batch
            packet[1] = static_cast<uint8_t>(i);
            ok = send(fds[0], packet, sizeof packet, MSG_NOSIGNAL) == kPacket &&
                 recv(fds[0], packet, sizeof packet, 0) == kPacket;
            trips += ok ? 1 : 0;
        }
        if (Clock::now() >= end) break;
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // For example, 40,000 trips in 0.5 s gives 80,000 per second; any failed send or receive gives
    // -1.
    return ok && took > 0 ? static_cast<double>(trips) / took : -1;
}

void MeasurePingPongFloor(benchmark::State& state, bool pinned) {
    double rate = 0;
    for (auto _ : state) {
        rate = PingPongRoundTripsPerSecond(pinned, 0.5);
        if (rate <= 0) return state.SkipWithError("no socket pair or child");
        // Seconds per round trip, so 80,000 per second reports as 12.5 µs.
        state.SetIterationTime(1.0 / rate);
    }
    state.counters["round_trips_per_s"] = rate;
    bench_goals::Record(pinned ? "floor pinned" : "floor unpinned", rate);
}

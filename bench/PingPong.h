#pragma once

#include <benchmark/benchmark.h>

// The floor of a request/reply link: a bare ping-pong of 65-byte packets between this process
// and a forked child over a SOCK_SEQPACKET socket pair, nothing else on either side. Round
// trips per second over about seconds, pinned to CPU 0 (both sides) or not; negative when the
// socket pair or the child could not be made.
double PingPongRoundTripsPerSecond(bool pinned, double seconds = 0.5);

// The body of a floor benchmark: the rate of each iteration's half second, recorded as the
// goal figure "floor pinned" or "floor unpinned".
void MeasurePingPongFloor(benchmark::State& state, bool pinned);

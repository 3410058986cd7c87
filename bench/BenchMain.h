/*
 * Generates a benchmark program's main: it installs a log sink that drops every message, runs the
 * benchmarks Google Benchmark was asked for, then calls the optional summary and removes the sink.
 * The summary runs after Shutdown, so every figure the benchmarks recorded is in place when the
 * goal lines print. Assigning the argument to a function pointer lets a function name or nullptr
 * be passed. The sink is reset before main returns, while the local it points to still exists.
 */
#pragma once

#include <benchmark/benchmark.h>

#include "Log.h"

// main() of a benchmark program: the device layer's diagnostics stay quiet. The summary (may
// be null) prints the program's goal lines after every benchmark has run.
#define LW52_BENCHMARK_MAIN_WITH_SUMMARY(summary)                                            \
    namespace {                                                                              \
    struct QuietSink : diag::ILogSink {                                                      \
        void OnLog(int, const char*, const char*, const char*, int, const char*) override {} \
    };                                                                                       \
    }                                                                                        \
    int main(int argc, char** argv) {                                                        \
        QuietSink quiet;                                                                     \
        diag::SetLogSink(&quiet);                                                            \
        benchmark::Initialize(&argc, argv);                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                 \
        benchmark::Shutdown();                                                               \
        void (*print)() = summary;                                                           \
        if (print) print();                                                                  \
        diag::SetLogSink(nullptr);                                                           \
        return 0;                                                                            \
    }

// For programs without goal lines: no summary runs.
#define LW52_BENCHMARK_MAIN() LW52_BENCHMARK_MAIN_WITH_SUMMARY(nullptr)

#pragma once

#include <string>

// Figures the benchmarks measure and the goal lines printed after them: each goal is a ratio
// against a floor measured in the same run, one line each, so a run on a busy machine still
// compares like with like.
namespace bench_goals {

// The last value recorded under name wins: Google Benchmark runs a function several times
// with growing iteration counts, and the last run is the longest.
void Record(const std::string& name, double value);
// False when nothing was recorded (the benchmark was filtered out or skipped).
bool Find(const std::string& name, double& value);

enum class Better { kHigher, kLower };
// Prints "RATIO <name>  <ours/floor>  (ours …, floor …; goal …) met|NOT met|no figure".
// kHigher: the ratio must be at least goal; kLower: at most goal; a negative goal: none.
void PrintRatio(const std::string& name, const std::string& ours, const std::string& floor,
                double goal, Better better, const std::string& unit);
// Prints "FIGURE <name>  <value> <unit>  (goal …) met|NOT met" for goals with a fixed bound.
void PrintFigure(const std::string& name, const std::string& figure, double bound, Better better,
                 const std::string& unit);

}  // namespace bench_goals

/*
 * Keeps named benchmark figures in one process-wide map and prints goal lines from them. Record
 * stores a value under a mutex and Find reads it back; PrintRatio and PrintFigure look figures up
 * by name only when they print, so they must run after the benchmarks that record them. A missing
 * figure prints a "no figure" line instead of a verdict.
 */
#include "BenchGoals.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace bench_goals {
namespace {

std::mutex g_mutex;
// A function-local static, so the map is built on first use whatever order globals are initialized
// in.
std::map<std::string, double>& Figures() {
    static std::map<std::string, double> figures;
    return figures;
}

bool Meets(double value, double goal, Better better) {
    return better == Better::kHigher ? value >= goal : value <= goal;
}

const char* Relation(Better better) {
    return better == Better::kHigher ? ">=" : "<=";
}

}  // namespace

void Record(const std::string& name, double value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Figures()[name] = value;
}

bool Find(const std::string& name, double& value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = Figures().find(name);
    if (it == Figures().end()) return false;
    value = it->second;
    return true;
}

void PrintRatio(const std::string& name, const std::string& ours, const std::string& floor,
                double goal, Better better, const std::string& unit) {
    double a = 0, b = 0;
    // A floor of zero or less gives no ratio rather than a division by it.
    if (!Find(ours, a) || !Find(floor, b) || b <= 0) {
        printf("RATIO %-34s no figure (%s or %s was not measured)\n", name.c_str(), ours.c_str(),
               floor.c_str());
        return;
    }
    // Ours 300 ms against a floor of 200 ms gives 1.50; with goal 2 and kLower that is met.
    const double ratio = a / b;
    if (goal < 0) {
        printf("RATIO %-34s %6.2f  (ours %.0f %s, floor %.0f %s; no goal, for the record)\n",
               name.c_str(), ratio, a, unit.c_str(), b, unit.c_str());
        return;
    }
    printf("RATIO %-34s %6.2f  (ours %.0f %s, floor %.0f %s; goal %s %.2f) %s\n", name.c_str(),
           ratio, a, unit.c_str(), b, unit.c_str(), Relation(better), goal,
           Meets(ratio, goal, better) ? "met" : "NOT met");
}

void PrintFigure(const std::string& name, const std::string& figure, double bound, Better better,
                 const std::string& unit) {
    double value = 0;
    if (!Find(figure, value)) {
        printf("FIGURE %-33s no figure (%s was not measured)\n", name.c_str(), figure.c_str());
        return;
    }
    // %.4g keeps four significant digits, so 123456 prints as 1.235e+05.
    printf("FIGURE %-33s %.4g %s  (goal %s %.4g %s) %s\n", name.c_str(), value, unit.c_str(),
           Relation(better), bound, unit.c_str(), Meets(value, bound, better) ? "met" : "NOT met");
}

}  // namespace bench_goals

#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// CPU time and resident memory of a process, read from /proc.
namespace procfig {

// User and system seconds of a process; negative when it cannot be read.
inline double ChildCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');  // the name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory in kB of a process (0: this one); negative when it cannot be read.
inline double ResidentKb(pid_t pid = 0) {
    std::ifstream statm("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/statm");
    long pages = 0, resident = -1;
    statm >> pages >> resident;
    if (resident < 0) return -1;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024;
}

}  // namespace procfig

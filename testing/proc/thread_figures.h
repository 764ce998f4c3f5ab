#pragma once
// What each thread of this process did over a stretch of time, from
// /proc/self/task: its wake-ups (voluntary context switches, in status) and
// its CPU time (utime + stime in stat, and the nanosecond figure of
// schedstat where the kernel has it). For the idle benchmarks.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace thread_figures {

struct ThreadFigures {
    std::string name;
    long long ticks = 0;          // utime + stime
    long long voluntary = 0;      // switches: the thread slept
    long long involuntary = 0;
    long long cpuNs = -1;         // schedstat, when there is one
};

using Snapshot = std::map<int, ThreadFigures>;

inline Snapshot TakeSnapshot() {
    namespace fs = std::filesystem;
    Snapshot threads;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        const int tid = std::atoi(task.path().filename().c_str());
        ThreadFigures f;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        f.name = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        // After the name: state is field 3; utime and stime are fields 14 and 15.
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14 || i == 15) f.ticks += std::atoll(field.c_str());
        }
        std::ifstream status(task.path() / "status");
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) f.voluntary = std::atoll(line.c_str() + 24);
            if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) f.involuntary = std::atoll(line.c_str() + 27);
        }
        std::ifstream schedstat(task.path() / "schedstat");
        long long ns = 0;
        if (schedstat >> ns) f.cpuNs = ns;
        threads[tid] = f;
    }
    return threads;
}

// One line per thread that lived through the stretch, then the sum, which
// it returns (CPU ms per 10 s of all threads).
inline double Report(const char* what, const Snapshot& before, const Snapshot& after, double seconds) {
    constexpr double kNsPerMs = 1e6, kMsPerS = 1000.0, kPer = 10.0;  // figures per 10 s
    const double msPerTick = kMsPerS / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("\n%s, held %.0f s\n", what, seconds);
    std::printf("%8s %-16s %12s %14s %16s %16s\n", "tid", "thread", "wake-ups/s", "involuntary/s",
                "CPU ms/10 s", "(stat ms/10 s)");
    double totalWakeups = 0, totalMs = 0;
    for (const auto& [tid, a] : after) {
        const auto b = before.find(tid);
        if (b == before.end()) continue;  // started during the count
        const double wakeups = static_cast<double>(a.voluntary - b->second.voluntary) / seconds;
        const double involuntary = static_cast<double>(a.involuntary - b->second.involuntary) / seconds;
        const double statMs = static_cast<double>(a.ticks - b->second.ticks) * msPerTick * kPer / seconds;
        const double cpuMs = a.cpuNs >= 0 ? static_cast<double>(a.cpuNs - b->second.cpuNs) / kNsPerMs * kPer / seconds
                                          : statMs;
        totalWakeups += wakeups;
        totalMs += cpuMs;
        std::printf("%8d %-16s %12.1f %14.1f %16.2f %16.1f\n", tid, a.name.c_str(), wakeups, involuntary, cpuMs,
                    statMs);
    }
    std::printf("%8s %-16s %12.1f %14s %16.2f\n", "", "all threads", totalWakeups, "", totalMs);
    std::fflush(stdout);
    return totalMs;
}

}  // namespace thread_figures

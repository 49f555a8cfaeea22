#pragma once
// What /proc tells of a process: its state, its parent and children, the
// CPU time it has used, the system call it is blocked in, how often it
// woke, the flags of its open files. The one
// reader for the tests and the benchmarks (header only: the benchmarks
// build without the test library).

#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelva::proc {

struct Stat {
    char state = 0;  // R, S, T (stopped), Z, ...; 0: no such process
    pid_t parent = 0;
    pid_t terminalGroup = 0;  // the foreground process group of its controlling terminal
    long cpuTicks = -1;       // user and system time, in clock ticks
};

inline Stat stat(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    Stat out;
    const std::size_t close = line.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos || close + 2 >= line.size()) return out;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long userTicks = 0;
    for (int i = 3; fields >> field; ++i) {  // field 3 is the state
        if (i == 3) out.state = field[0];
        if (i == 4) out.parent = static_cast<pid_t>(std::stol(field));
        if (i == 8) out.terminalGroup = static_cast<pid_t>(std::stol(field));
        if (i == 14) userTicks = std::stol(field);
        if (i == 15) {
            out.cpuTicks = userTicks + std::stol(field);
            break;
        }
    }
    return out;
}

// The system call the process is blocked in (SYS_write: in the middle of
// writing output nobody reads yet), or -1 while it runs or once it is gone.
inline long blockedIn(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(file >> first) || first == "running") return -1;
    return std::stol(first);
}

inline std::string command(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// Voluntary and involuntary context switches: how often it woke.
inline long contextSwitches(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long total = 0;
    while (std::getline(file, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// Its children (those of its main thread).
inline std::vector<pid_t> children(pid_t pid) {
    const std::string id = std::to_string(pid);
    std::ifstream file("/proc/" + id + "/task/" + id + "/children");
    std::vector<pid_t> found;
    for (long child; file >> child;) found.push_back(static_cast<pid_t>(child));
    return found;
}

// The file status flags of its descriptor `fd` (open(2)'s O_ flags), or -1.
inline int fileFlags(pid_t pid, int fd) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("flags:", 0) == 0) return static_cast<int>(std::stol(line.substr(6), nullptr, 8));
    }
    return -1;
}

}  // namespace zelva::proc

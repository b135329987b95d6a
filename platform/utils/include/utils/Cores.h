// The cores a process may run its threads on.
#pragma once

#include <sched.h>

#include <thread>

namespace utils {

// The CPUs of the process's affinity (taskset, a Slurm or container cpuset),
// else the machine's count; at least 1.
inline unsigned UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        if (const int n = CPU_COUNT(&set); n > 0) return static_cast<unsigned>(n);
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

}  // namespace utils

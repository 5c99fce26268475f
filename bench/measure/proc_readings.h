// Readings of a running child from /proc: its peak resident memory, and its context switches and
// CPU time over all its threads. Reads only; a process that has gone reads as nothing.
#pragma once

#include <sys/types.h>

namespace searchbox::measure {

// Peak resident memory in KiB; -1 when it cannot be read.
long vmHwmKiB(pid_t pid);

struct CpuSample {
    long contextSwitches = 0;  // voluntary + involuntary, all threads
    double statMs = 0;         // utime + stime, all threads, in clock ticks
    double runMs = 0;          // time on a CPU from schedstat, all threads, in nanoseconds
    int threads = 0;
};

CpuSample sampleCpu(pid_t pid);

}  // namespace searchbox::measure

// How many threads a run uses, the parallel loop that runs on them, and the processor time of the
// calling thread.
#pragma once

#include "working_precision/working_precision.hpp"

#include <functional>

namespace velmora {

#include <string>

// The cores the process may run on (its CPU affinity, as taskset or a batch scheduler sets it), at
// least 1.
int usablecores();

// The most threads a run takes: 4 x usablecores(), and never more than 1024. More threads than cores
// only wait for each other, and each holds its stack: a mistyped count would take the address
// space of the process before the first frame.
int threadlimit();

// The reason a thread count is refused, given as `setting` (its name for the user: "--threads",
// "threads"), or "" for a count from 1 to threadlimit().
std::string threadrefusal(const std::string& setting, long long count);

// The thread count of a run: `requested` when it is above 0 (the command line's --threads, the
// Python package's threads=; one beyond threadlimit() is refused with an InputOutputError naming
// `setting`); otherwise the environment variable VELMORA_THREADS (a positive integer up to
// threadlimit(); anything else is refused with an InputOutputError naming the variable); otherwise
// usablecores().
int threadcount(long long requested, const std::string& setting = "--threads");

// Calls body(i) for every i in 0..count-1 on up to `threads` threads, the calling one among them:
// each thread takes the next index when it is free (one at a time, in increasing order), so long
// and short tasks even out. The other threads are the process's helpers, started by the first loop
// that needs them and asleep in the kernel between loops; every wait (for a loop, for its last
// tasks, for a lock inside body) blocks, so no thread spins. A loop started while the helpers serve
// another (from a second thread of the caller, or from inside body) runs on threads started for it.
// After body throws, no further index is started, and the first exception is rethrown once every
// thread has left the loop. A thread that cannot be started leaves its share to the others.
void parallelfor(int threads, long long count, const std::function<void(long long)>& body);

// Processor time used so far by the calling thread, in seconds to whole microseconds.
wp threadtime();

} // namespace velmora

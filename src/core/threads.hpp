// How many threads a run uses, the parallel loop that runs on them, and the processor time of the
// calling thread.
#pragma once

#include "working_precision/working_precision.hpp"

#include <functional>

namespace velmora {

// The thread count of a run: `requested` when it is above 0 (the command line's --threads, the
// Python package's threads=); otherwise the environment variable VELMORA_THREADS (a positive
// integer; anything else is refused with an InputOutputError naming the variable); otherwise every
// core the process may run on (its CPU affinity).
int threadcount(int requested);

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

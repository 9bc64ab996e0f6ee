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
// and short tasks even out. The other threads are started for the call and joined at its end, and
// every wait (for the last tasks, for a lock inside body) blocks in the kernel: no thread spins,
// and between loops none is left waiting. After body throws, no further index is started, and the
// first exception is rethrown once every thread has stopped. A thread that cannot be started leaves
// its share to the others.
void parallelfor(int threads, long long count, const std::function<void(long long)>& body);

// Processor time used so far by the calling thread, in seconds to whole microseconds.
wp threadtime();

} // namespace velmora

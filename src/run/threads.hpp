// How many threads a run uses, and the processor time of the calling thread.
#pragma once

#include "working_precision/working_precision.hpp"

namespace velmora {

// The thread count of a run: `requested` when it is above 0 (the command line's --threads, the
// Python package's threads=); otherwise the environment variable VELMORA_THREADS (a positive
// integer; anything else is refused with an InputOutputError naming the variable); otherwise every
// core the process may run on (its CPU affinity).
int threadcount(int requested);

// Processor time used so far by the calling thread, in seconds to whole microseconds.
wp threadtime();

} // namespace velmora

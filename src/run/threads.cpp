/*
 * Settles the thread count by falling through from argument to environment to CPU affinity, and
 * reads the calling thread's CPU clock.
 */
#include "run/threads.hpp"

#include "core/errors.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <sched.h>
#include <time.h>

namespace velmora {

int threadcount(int requested) {
    if (requested > 0) return requested;
    if (const char* text = std::getenv("VELMORA_THREADS"); text && *text) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        // strtol stops at the first character it cannot use, so "8x" is refused by the end test.
        // errno was cleared beforehand because strtol sets it only on overflow.
        if (*end != '\0' || errno == ERANGE || value < 1 || value > INT_MAX)
            throw InputOutputError("VELMORA_THREADS",
                                   std::string("'") + text +
                                       "' is not a thread count; it must be a positive integer");
        return static_cast<int>(value);
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        const int count = CPU_COUNT(&cores);
        if (count > 0) return count;
    }
    // One thread is the fallback when the affinity cannot be read.
    return 1;
}

wp threadtime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // The integer division drops the rest: 1234567 ns count as 1234 microseconds.
    const long long microseconds = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return static_cast<wp>(microseconds) / 1e6;
}

} // namespace velmora

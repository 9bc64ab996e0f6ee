/*
 * Settles how many threads a run uses, shares a loop's indices out among them and reads the
 * calling thread's CPU clock. The loop's index counter, stop flag and stored exception are locals
 * of the call that every helper reaches by reference, so the helpers must be joined before it
 * returns.
 */
#include "run/threads.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <time.h>

namespace velmora {

int threadcount(int requested) {
    if (requested > 0) return requested;
    if (const char* text = std::getenv("VELMORA_THREADS"); text && *text) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        // Blanks alone or text after the digits, as in "8x", leave end short of the terminator; a
        // value beyond long shows only through errno, hence its reset above.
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
    return 1;
}

void parallelfor(int threads, long long count, const std::function<void(long long)>& body) {
    if (count <= 0) return;
    std::atomic<long long> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex lock;
    const auto work = [&] {
        // An index claimed after a failure is dropped, not run. Each thread that runs out has
        // claimed one index past the end, so two threads over count 3 leave next at 5.
        for (long long i = next++; i < count && !failed.load(); i = next++) {
            try {
                body(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
        }
    };
    // The calling thread works too, so 8 threads over 3 indices start 2 helpers, and 0 or 1
    // threads start none.
    const long long helpers = std::min<long long>(std::max(threads, 1), count) - 1;
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(helpers));
    try {
        for (long long k = 0; k < helpers; ++k) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked: the ones running and this one share the loop.
    }
    work();
    for (std::thread& thread : pool) thread.join();
    // Read without the mutex, since the joins have ended every other thread that could write it.
    if (failure) std::rethrow_exception(failure);
}

wp threadtime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    const long long microseconds = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return static_cast<wp>(microseconds) / 1e6;
}

} // namespace velmora

#include "core/threads.hpp"

#include "core/errors.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace velmora {

int usablecores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        const int count = CPU_COUNT(&cores);
        if (count > 0) return count;
    }
    return 1;
}

int threadlimit() {
    return std::min(1024, 4 * usablecores());
}

std::string threadrefusal(const std::string& setting, long long count) {
    if (count < 1) return setting + " is " + std::to_string(count) + ", but it must be a positive integer";
    const int cores = usablecores(), limit = threadlimit();
    if (count <= limit) return "";
    return setting + " is " + std::to_string(count) + ", but a run takes at most " + std::to_string(limit) +
           " threads (" +
           (limit < 1024 ? "4 x the " + std::to_string(cores) + (cores == 1 ? " core" : " cores") +
                               " this process may use"
                         : std::string("never more than 1024")) +
           ")";
}

int threadcount(long long requested, const std::string& setting) {
    if (requested > 0) {
        if (const std::string refusal = threadrefusal(setting, requested); !refusal.empty())
            throw InputOutputError("", refusal);
        return static_cast<int>(requested);
    }
    if (const char* text = std::getenv("VELMORA_THREADS"); text && *text) {
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        if (*end != '\0' || errno == ERANGE || value < 1)
            throw InputOutputError("VELMORA_THREADS",
                                   std::string("'") + text +
                                       "' is not a thread count; it must be a positive integer");
        if (const std::string refusal = threadrefusal("VELMORA_THREADS", value); !refusal.empty())
            throw InputOutputError("", refusal);
        return static_cast<int>(value);
    }
    return usablecores();
}

namespace {

// The process's helper threads, started when a loop first needs them and then kept, each asleep on a
// condition variable between loops (starting a thread costs tens of microseconds, as much as a
// frame's share of a short run). One loop at a time has them; a loop started while they work (from
// another thread of the caller, or from inside a loop) runs on threads started for it alone. The pool
// is never destroyed, so that the process may end at any moment without waiting for its threads.
// After a fork the child has none of them and starts its own.
class HelperPool {
  public:
    static HelperPool& get() {
        static HelperPool& pool = *new HelperPool;
        return pool;
    }

    // Runs work on `helpers` of the pool's threads and on the calling one, and returns once all
    // have returned from it; false, without running it, when the pool is in use.
    bool run(int helpers, const std::function<void()>& work) {
        std::unique_lock<std::mutex> hold(lock_);
        if (busy_) return false;
        busy_ = true;
        try {
            // A helper started now serves the round about to open: it reads the round number only
            // once it holds the lock, after this loop has already counted its round.
            while (started_ < helpers) {
                std::thread(&HelperPool::serve, this, round_).detach();
                ++started_;
            }
        } catch (const std::system_error&) {
            // As many as the system allows.
        }
        job_ = &work;
        open_ = std::min(helpers, started_);
        taken_ = finished_ = 0;
        ++round_;
        hold.unlock();
        wake_.notify_all();
        work();
        hold.lock();
        open_ = 0; // a helper not yet awake does not take part
        finished_cv_.wait(hold, [&] { return finished_ == taken_; });
        busy_ = false;
        return true;
    }

  private:
    HelperPool() { pthread_atfork(&HelperPool::prepare, &HelperPool::parent, &HelperPool::child); }

    // `seen` is the last round the helper has no part in.
    void serve(long long seen) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return round_ != seen && open_ > 0; });
            seen = round_;
            --open_, ++taken_;
            const std::function<void()>* job = job_;
            hold.unlock();
            (*job)();
            hold.lock();
            if (++finished_ == taken_) finished_cv_.notify_one();
        }
    }

    static void prepare() { get().lock_.lock(); }
    static void parent() { get().lock_.unlock(); }
    static void child() {
        HelperPool& pool = get();
        new (&pool.lock_) std::mutex;
        new (&pool.wake_) std::condition_variable;
        new (&pool.finished_cv_) std::condition_variable;
        pool.started_ = pool.open_ = pool.taken_ = pool.finished_ = 0;
        pool.busy_ = false;
    }

    std::mutex lock_;
    std::condition_variable wake_, finished_cv_;
    const std::function<void()>* job_ = nullptr;
    long long round_ = 0;
    int started_ = 0, open_ = 0, taken_ = 0, finished_ = 0;
    bool busy_ = false;
};

} // namespace

void parallelfor(int threads, long long count, const std::function<void(long long)>& body) {
    if (count <= 0) return;
    std::atomic<long long> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex lock;
    const std::function<void()> work = [&] {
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
    const int helpers = static_cast<int>(std::min<long long>(std::max(threads, 1), count) - 1);
    if (helpers == 0 || !HelperPool::get().run(helpers, work)) {
        std::vector<std::thread> own;
        try {
            for (int k = 0; k < helpers; ++k) own.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked: the ones running and this one share the loop.
        }
        work();
        for (std::thread& thread : own) thread.join();
    }
    if (failure) std::rethrow_exception(failure);
}

wp threadtime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    const long long microseconds = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return static_cast<wp>(microseconds) / 1e6;
}

} // namespace velmora

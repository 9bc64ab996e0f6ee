// The parallel loop runs on the threads it is given, from the first loop of the process on.
#include "core/threads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace velmora {
namespace {

// Runs `tasks` tasks on as many threads, each waiting (for at most five seconds) until all have
// begun: the number of distinct threads that ran them.
std::size_t threadsthatmet(int tasks) {
    std::mutex lock;
    std::condition_variable arrived;
    std::set<std::thread::id> threads;
    int begun = 0;
    parallelfor(tasks, tasks, [&](long long) {
        std::unique_lock<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
        ++begun;
        arrived.notify_all();
        arrived.wait_for(hold, std::chrono::seconds(5), [&] { return begun == tasks; });
    });
    return threads.size();
}

TEST(ParallelFor, EveryLoopRunsOnAllItsThreadsTheFirstToo) {
    // The pool's helpers start with the first loop that needs them and must take part in it: a run
    // of `velmora peaks` has only that one loop. A loop that needs more helpers than the pool has
    // starts the missing ones and uses them at once as well.
    EXPECT_EQ(threadsthatmet(4), 4u);
    EXPECT_EQ(threadsthatmet(4), 4u);
    EXPECT_EQ(threadsthatmet(6), 6u);
}

} // namespace
} // namespace velmora

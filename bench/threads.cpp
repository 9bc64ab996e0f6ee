// Frames per second of the frame loop, and the mode-table build, on 1, 2, 4 and 8 threads and on every
// core the process may use: the bundled example (30 frames) and the synthetic droplet case of
// bench/data/synthetic200 (200 frames of about 18 peaks, 501 radii x 26 RI points x 5 dispersion
// values, orders 1-2; tools/make_benchmark_case.py), and the tables of a 5 um sphere (the example's
// search with mode orders 1-6) and of a 50 um sphere with mode orders 1-6. A one-frame run (its
// table and its frame) shows what starting the threads costs, and the frame loop and the one-frame
// run again with half the cores kept busy by other work show threads that wait without spinning.
// The frame loop includes the legacy writer's formatting but no file: the ratios between thread
// counts are what the benchmark shows, taken in one run.
#include "core/threads.hpp"
#include "readandwrite/results.hpp"
#include "resonances/spheremodel.hpp"
#include "run/driver.hpp"

#include "support/tablebuild.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace velmora;

// A folder's run made ready for its frame loop, once per folder.
PreparedRun prepare(const std::string& folder) {
    RunOptions options;
    options.folder = folder;
    std::ostringstream notices;
    Preparation how;
    how.store = false;
    return preparerun(readconfiguration(options), how, notices);
}

const PreparedRun& example() {
    static const PreparedRun prepared = prepare(std::string(VELMORA_SOURCE_DIR) + "/examples/droplet");
    return prepared;
}

const PreparedRun& synthetic() {
    static const PreparedRun prepared = prepare(std::string(VELMORA_SOURCE_DIR) + "/bench/data/synthetic200");
    return prepared;
}

void frameloop(benchmark::State& state, const PreparedRun& prepared) {
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : threadcount(0);
    std::size_t bytes = 0;
    for (auto _ : state)
        runframes(prepared.plans.search, prepared.plans.run.frames, prepared.table, threads,
                  [&](const FrameResult& result, const FrameClock&) {
                      if (result.status == FrameStatus::ok) bytes += legacyrecords(result).block.size();
                  });
    benchmark::DoNotOptimize(bytes);
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * prepared.plans.run.frames.passes);
}

// 1, 2, 4 and 8 threads, and every core (0).
void threadcounts(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 2, 4, 8, 0}) b->Arg(threads);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ExampleFrames(benchmark::State& state) {
    frameloop(state, example());
}
BENCHMARK(ExampleFrames)->Apply(threadcounts);

void SyntheticFrames(benchmark::State& state) {
    frameloop(state, synthetic());
}
BENCHMARK(SyntheticFrames)->Apply(threadcounts);

// Every other core kept busy with plain arithmetic while it lives, as other jobs on a shared machine.
class BusyCores {
  public:
    BusyCores() {
        for (int k = 0; k < threadcount(0) / 2; ++k)
            workers_.emplace_back([this] {
                double x = 1;
                while (!stop_.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
                benchmark::DoNotOptimize(x);
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (std::thread& worker : workers_) worker.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

void ExampleFramesBusy(benchmark::State& state) {
    const PreparedRun& prepared = example();
    BusyCores busy;
    frameloop(state, prepared);
}
BENCHMARK(ExampleFramesBusy)->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A run of the example's first frame alone, its table built on the same threads, as the command
// runs it: the preparation (reading the configuration and peaks, the table) and the frame.
void OneFrameRun(benchmark::State& state, bool busy) {
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : threadcount(0);
    RunOptions options;
    options.folder = std::string(VELMORA_SOURCE_DIR) + "/examples/droplet";
    options.frames = FrameSelection{1, 1, 1};
    const Settings settings = readconfiguration(options);
    std::unique_ptr<BusyCores> others(busy ? new BusyCores : nullptr);
    for (auto _ : state) {
        std::ostringstream notices;
        Preparation how;
        how.store = false;
        how.threads = threads;
        const PreparedRun run = preparerun(settings, how, notices);
        int frames = 0;
        runframes(run.plans.search, run.plans.run.frames, run.table, threads,
                  [&](const FrameResult&, const FrameClock&) { ++frames; });
        benchmark::DoNotOptimize(frames);
    }
    state.counters["threads"] = threads;
}
void OneFrame(benchmark::State& state) {
    OneFrameRun(state, false);
}
void OneFrameBusy(benchmark::State& state) {
    OneFrameRun(state, true);
}
BENCHMARK(OneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneFrameBusy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table build alone, on one thread and on every core.
void tablebuild(benchmark::State& state, const testing::TableBuild& sphere) {
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : threadcount(0);
    const DielectricSphere model;
    const ModeRanges modes = testing::tablemodes(sphere, model);
    for (auto _ : state) {
        const ModeTable table = testing::buildtable(sphere, modes, model, threads);
        benchmark::DoNotOptimize(table.elements().data());
    }
    state.counters["threads"] = threads;
    state.counters["mieres_calls"] = static_cast<double>(testing::tableentries(sphere, modes));
}

// The example's sphere (4900..5100 nm, relative RI 1.323..1.343 in 11 points, its peaks between
// 600 and 650 nm) with mode orders 1..6.
void TableBuild5um(benchmark::State& state) {
    const SearchPlan& setup = example().plans.search;
    tablebuild(state, testing::TableBuild{setup.radius.min,
                                          setup.radius.max,
                                          setup.ri.min,
                                          setup.ri.max,
                                          setup.ri.count,
                                          6,
                                          {setup.vlow, setup.vhigh}});
}
BENCHMARK(TableBuild5um)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sphere of 50 um radius (49900..50100 nm) and relative RI 1.32..1.345 (26 points) seen between 550
// and 650 nm, mode orders 1..6.
void TableBuild50um(benchmark::State& state) {
    tablebuild(state, testing::TableBuild{49900, 50100, 1.32, 1.345, 26, 6, {1 / 650.0, 1 / 550.0}});
}
BENCHMARK(TableBuild50um)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

// Frames per second of the frame loop, and the mode-table build, on 1, 2, 4 and 8 threads and on every
// core the process may use: the bundled example (30 frames) and the synthetic droplet case of
// bench/data/synthetic200 (200 frames of about 18 peaks, 501 radii x 26 RI points x 5 dispersion
// values, orders 1-2; tools/make_benchmark_case.py), and the table of a 50 um sphere with mode orders
// 1-6. The frame loop includes the legacy writer's formatting but no file: the ratios between thread
// counts are what the benchmark shows, taken in one run.
#include "run/threads.hpp"
#include "readandwrite/results.hpp"
#include "resonances/spheremodel.hpp"
#include "run/driver.hpp"

#include "support/tablebuild.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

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

// A sphere of 50 um radius (49900..50100 nm) and relative RI 1.32..1.345 (26 points) seen between 550
// and 650 nm, mode orders 1..6: the table build alone.
void TableBuild50um(benchmark::State& state) {
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : threadcount(0);
    const DielectricSphere model;
    const testing::TableBuild sphere{49900, 50100, 1.32, 1.345, 26, 6, {1 / 650.0, 1 / 550.0}};
    const ModeRanges modes = testing::tablemodes(sphere, model);
    for (auto _ : state) {
        const ModeTable table = testing::buildtable(sphere, modes, model, threads);
        benchmark::DoNotOptimize(table.elements().data());
    }
    state.counters["threads"] = threads;
    state.counters["mieres_calls"] = static_cast<double>(testing::tableentries(sphere, modes));
}
BENCHMARK(TableBuild50um)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

// The cost of the scattering peak model beside the pole model, side by side in one run (second
// argument 0 pole, 1 scattering): peaks per second near mode numbers 30, 100, 300 and 1000, the
// tangents the fit asks for, a mode table's build, and the run of the bead of
// tests/data/scattering_set (its table and six frames).
#include "resonances/spheremodel.hpp"
#include "run/session.hpp"

#include "support/tablebuild.hpp"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace velmora {
namespace {

PeakModel modelof(const benchmark::State& state) {
    return state.range(1) == 1 ? PeakModel::scattering : PeakModel::pole;
}

// The mix of BM_Mieres around mode number n: orders 1..3, both polarizations, relative RIs 1.1 to 1.6.
template <typename Ask> void mix(benchmark::State& state, Ask ask) {
    const int n0 = static_cast<int>(state.range(0));
    const double ris[] = {1.1, 1.2, 1.33, 1.45, 1.6};
    long long calls = 0;
    for (auto _ : state) {
        const int k = static_cast<int>(calls++);
        const ModeAssignment mode{n0 + k % 7 - 3, 1 + k % 3, (k / 3) % 2};
        benchmark::DoNotOptimize(ask(mode, ris[k % 5]));
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}

void BM_Peak(benchmark::State& state) {
    const auto model = spheremodel({}, modelof(state));
    mix(state, [&](const ModeAssignment& mode, wp m) { return model->peak(mode, m); });
}
BENCHMARK(BM_Peak)->ArgsProduct({{30, 100, 300, 1000}, {0, 1}});

// The fit's tangent with the RI grid step of a run (1e-3): the pole model's central difference
// (two refinements), the scattering model's root with its analytic slope.
void BM_Tangent(benchmark::State& state) {
    const auto model = spheremodel({}, modelof(state));
    mix(state, [&](const ModeAssignment& mode, wp m) { return model->tangent(mode, m, 1e-3).slope; });
}
BENCHMARK(BM_Tangent)->ArgsProduct({{30, 100, 300, 1000}, {0, 1}});

// The table of BM_BuildModeTable (a droplet of 5 um in water, 150 RI points, orders 1..3).
void BM_BuildModeTable(benchmark::State& state) {
    const auto model = spheremodel({}, modelof(state));
    const testing::TableBuild droplet{4950, 5050, 1.10, 1.13, 150, 3, {1.333 / 700, 1.333 / 500}};
    for (auto _ : state) {
        const ModeRanges modes = testing::tablemodes(droplet, *model);
        const ModeTable table = testing::buildtable(droplet, modes, *model, 1);
        benchmark::DoNotOptimize(table.elements().data());
    }
}
BENCHMARK(BM_BuildModeTable)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

// The bead's run on one thread: the set-up, its table and its six frames of 20 peaks.
void BM_BeadRun(benchmark::State& state) {
    RunOptions run;
    run.folder = std::string(VELMORA_SOURCE_DIR) + "/tests/data/scattering_set";
    Settings settings = readconfiguration(run);
    settings.peakmodel = state.range(1) == 1 ? 1 : 0;
    SessionOptions options;
    options.threads = 1;
    options.quiet = true;
    for (auto _ : state) {
        std::ostringstream console;
        benchmark::DoNotOptimize(runsession(settings, options, console).frames.data());
    }
}
BENCHMARK(BM_BeadRun)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora

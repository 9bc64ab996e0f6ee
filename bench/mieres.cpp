// Speed of the resonance model: mieres calls per second near mode numbers 30, 100, 300 and 1000
// (with the average number of Newton steps), and the time to build a realistic mode table.
#include "resonances/mieres.hpp"
#include "analysis/bounds.hpp"
#include "resonances/airyroots.hpp"
#include "run/buildmodetable.hpp"

#include "support/airytable.hpp"

#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

namespace velmora {
namespace {

AiryZeros zeros() {
    return testing::airytable();
}

// A mix of modes around mode number n: orders 1..3, both polarizations, relative RIs 1.1 to 1.6.
void BM_Mieres(benchmark::State& state) {
    const AiryZeros airy = zeros();
    const int n0 = static_cast<int>(state.range(0));
    const double ris[] = {1.1, 1.2, 1.33, 1.45, 1.6};
    long long calls = 0, steps = 0;
    int k = 0;
    for (auto _ : state) {
        const int n = n0 + k % 7 - 3, l = 1 + k % 3, t = (k / 3) % 2;
        const double m = ris[k % 5];
        int s = 0;
        benchmark::DoNotOptimize(mieres(n, airy[l], m, t, &s));
        ++calls, steps += s, ++k;
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(calls);
}
BENCHMARK(BM_Mieres)->Arg(30)->Arg(100)->Arg(300)->Arg(1000);

// A droplet of about 5000 nm radius (search 4950..5050 nm) in water (medium RI 1.333), observed
// between 500 and 700 nm, relative RI 1.10..1.13 on 150 grid points, mode orders 1..3: the bounds
// and the whole table build, as at the start of a run.
void BM_BuildModeTable(benchmark::State& state) {
    const AiryZeros airy = zeros();
    const double minri = 1.10, maxri = 1.13;
    const int nri = 150;
    const double iri = (maxri - minri) / (nri - 1);
    const std::vector<double> vexp{1.333 / 700, 1.333 / 500};
    long long entries = 0;
    for (auto _ : state) {
        const ModeRanges modes = bounds(4950, 5050, minri, maxri, 1, 3, vexp, airy, "bench");
        const auto [nlow, nhigh] = modes.span();
        ModeTable table(nri, 1, 3, nlow, nhigh);
        std::ostringstream console;
        buildmodetable(table, minri, iri, modes, airy, 1, console);
        benchmark::DoNotOptimize(table.elements().data());
        entries = 0;
        for (int l = 1; l <= 3; ++l) entries += 2LL * (modes.highest(l) - modes.lowest(l) + 1) * (nri + 2);
    }
    state.counters["mieres_calls"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildModeTable)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velmora

// Speed of the resonance model: mieres calls per second near mode numbers 30, 100, 300 and 1000
// (with the average number of Newton steps), the cost of the check and search of mieres against
// the plain Newton refinement where that refinement is right, its cost where it is not (low-Q
// modes), and the time to build a realistic mode table.
#include "resonances/airyroots.hpp"
#include "resonances/spheremodel.hpp"

#include "support/plainrefinement.hpp"
#include "support/tablebuild.hpp"

#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

namespace velmora {
namespace {

// A mix of modes around mode number n: orders 1..3, both polarizations, relative RIs 1.1 to 1.6.
void BM_Mieres(benchmark::State& state) {
    const DielectricSphere model;
    const int n0 = static_cast<int>(state.range(0));
    const double ris[] = {1.1, 1.2, 1.33, 1.45, 1.6};
    long long calls = 0, steps = 0;
    int k = 0;
    for (auto _ : state) {
        const int n = n0 + k % 7 - 3, l = 1 + k % 3, t = (k / 3) % 2;
        const double m = ris[k % 5];
        int s = 0;
        benchmark::DoNotOptimize(model.resonance({n, l, t}, m, &s));
        ++calls, steps += s, ++k;
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(calls);
}
BENCHMARK(BM_Mieres)->Arg(30)->Arg(100)->Arg(300)->Arg(1000);

struct Mode {
    int n, l;
    double m;
    int t;
};

cwp plainrefinement(const Mode& c, const AiryZeros& airy) {
    return testing::plainrefinement(c.n, airy[c.l], c.m, c.t);
}

// The modes of the BM_Mieres mix around mode number n (orders 1..3, both polarizations, relative RIs
// 1.1 to 1.6), split by whether Newton's method from the asymptotic start alone ends at the root of
// the asked order (the same root as mieres finds) or not.
std::vector<Mode> modes(int n0, bool plainright, const AiryZeros& airy,
                        std::vector<double> ris = {1.1, 1.2, 1.33, 1.45, 1.6}, int lmax = 3) {
    std::vector<Mode> out;
    for (double m : ris)
        for (int n = n0 - 3; n <= n0 + 3; ++n)
            for (int l = 1; l <= lmax; ++l)
                for (int t = 0; t <= 1; ++t) {
                    const Mode c{n, l, m, t};
                    const cwp z = DielectricSphere().resonance({n, l, t}, m);
                    const bool same = std::abs(plainrefinement(c, airy) - z) <= 1e-7 * std::abs(z);
                    if (same == plainright) out.push_back(c);
                }
    return out;
}

// Calls mieres (second argument 1) or the plain refinement (0) on the cases in turn.
void timecalls(benchmark::State& state, const std::vector<Mode>& cases, const AiryZeros& airy) {
    const bool mended = state.range(1) == 1;
    const DielectricSphere model;
    if (cases.empty()) {
        state.SkipWithError("no such modes in this mix");
        return;
    }
    std::size_t k = 0;
    for (auto _ : state) {
        const Mode& c = cases[k++ % cases.size()];
        benchmark::DoNotOptimize(mended ? model.resonance({c.n, c.l, c.t}, c.m) : plainrefinement(c, airy));
    }
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(k), benchmark::Counter::kIsRate);
    state.counters["modes"] = static_cast<double>(cases.size());
}

// Where the plain refinement is right, mieres (its check included, and the search where the check
// cannot vouch for the result) against the plain refinement alone, the computation before the
// check existed: the ratio of the two rates is the cost of mending. Arguments: mode number, and 1
// for mieres, 0 for the plain refinement.
void BM_RightRoots(benchmark::State& state) {
    const AiryZeros airy = airyzeros();
    const std::vector<Mode> cases = modes(static_cast<int>(state.range(0)), true, airy);
    timecalls(state, cases, airy);
}
BENCHMARK(BM_RightRoots)->ArgsProduct({{30, 100, 300, 1000}, {0, 1}});

// Where the plain refinement ends at another order, a non-root or a negative real part (low-Q
// modes of orders 1..6 at relative RIs 1.05, 1.1 and 1.2): the cost of mieres, which follows the
// asked order from a confined mode, against that of the (wrong) plain refinement. Arguments as
// above.
void BM_LeakyRoots(benchmark::State& state) {
    const AiryZeros airy = airyzeros();
    const std::vector<Mode> cases = modes(static_cast<int>(state.range(0)), false, airy, {1.05, 1.1, 1.2}, 6);
    timecalls(state, cases, airy);
}
BENCHMARK(BM_LeakyRoots)->ArgsProduct({{10, 30, 100, 300}, {0, 1}});

// A droplet of about 5000 nm radius (search 4950..5050 nm) in water (medium RI 1.333), observed
// between 500 and 700 nm, relative RI 1.10..1.13 on 150 grid points, mode orders 1..3: the bounds
// and the whole table build, as at the start of a run.
void BM_BuildModeTable(benchmark::State& state) {
    const DielectricSphere model;
    const testing::TableBuild droplet{4950, 5050, 1.10, 1.13, 150, 3, {1.333 / 700, 1.333 / 500}};
    long long entries = 0;
    for (auto _ : state) {
        const ModeRanges modes = testing::tablemodes(droplet, model);
        const ModeTable table = testing::buildtable(droplet, modes, model, 1);
        benchmark::DoNotOptimize(table.elements().data());
        entries = testing::tableentries(droplet, modes);
    }
    state.counters["mieres_calls"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildModeTable)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velmora

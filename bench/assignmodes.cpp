// The mode assignment search against the plain loop nest on a realistic frame: a droplet of about
// 5 um radius seen between 600 and 650 nm, 400 radii, 150 RI points, 5 dispersion values, mode
// orders 1 to 3 with 100 mode numbers each, 12 peaks.
#include "analysis/assignmodes.hpp"

#include "analysis/assignmodes_plain.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using velmora::ModeAssignment;
using velmora::ModeTable;
using velmora::wp;

// Smooth model of whispering-gallery positions: leading terms of the asymptotic expansion in the
// mode number, enough to give the table the spacing and RI slopes of real resonances.
wp position(int n, int l, wp m, int t) {
    const wp airyzeros[] = {2.338107410459767, 4.087949444130971, 5.520559828095551};
    const wp nu = n + 0.5;
    const wp p = t == 0 ? 1.0 : 1.0 / (m * m);
    return (nu + 1.8557571 * airyzeros[l - 1] * std::cbrt(nu) - p * m / std::sqrt(m * m - 1)) / m;
}

struct Frame {
    int minl = 1, maxl = 3;
    std::vector<int> minn{20, 15, 10}, maxn{119, 114, 109};
    int nri = 150;
    wp minri = 1.30, iri = 0.001;
    int nrad = 400;
    wp minrad = 4800, irad = 1;
    int ndis = 5;
    wp mindis = -40, idis = 20;
    wp v0 = -1;
    ModeTable table{nri, 1, 3, 10, 119};
    std::vector<wp> vexp;

    Frame() {
        for (int m = 0; m <= nri + 1; ++m)
            for (int l = minl; l <= maxl; ++l)
                for (int n = minn[l - 1]; n <= maxn[l - 1]; ++n)
                    for (int t = 0; t <= 1; ++t)
                        table(m, n, l, t, 1) = position(n, l, (m - 1) * iri + minri, t);
        for (int m = 1; m <= nri; ++m)
            for (int l = minl; l <= maxl; ++l)
                for (int n = minn[l - 1]; n <= maxn[l - 1]; ++n)
                    for (int t = 0; t <= 1; ++t) {
                        const wp slope = (table(m + 1, n, l, t, 1) - table(m - 1, n, l, t, 1)) / (iri + iri);
                        table(m, n, l, t, 2) = slope;
                        table(m, n, l, t, 3) = table(m, n, l, t, 1) - ((m - 1) * iri + minri) * slope;
                    }
        // Twelve peaks of a sphere of radius 5012.3 and relative RI 1.3716, with a little noise.
        const wp radius = 5012.3, ri = 1.3716;
        const int peaks[][3] = {{50, 1, 0}, {51, 1, 1}, {52, 1, 0}, {53, 1, 1}, {54, 1, 0}, {55, 1, 0},
                                {40, 2, 0}, {41, 2, 1}, {42, 2, 0}, {43, 2, 1}, {33, 3, 0}, {34, 3, 1}};
        for (int i = 0; i < 12; ++i) {
            const wp noise = 1e-4 * ((i * 7919) % 13 - 6) / 6.0;
            vexp.push_back((position(peaks[i][0], peaks[i][1], ri, peaks[i][2]) + noise) /
                           (6.283185307179586 * radius));
        }
    }

    bool search(bool plain, std::vector<wp>& p, std::vector<ModeAssignment>& modeset) const {
        auto run = plain ? &velmora::testing::assignmodesplain : &velmora::assignmodes;
        return run(12, minl, maxl, minn, maxn, vexp, v0, table, p, nrad, irad, minrad, nri, iri, minri, ndis,
                   idis, mindis, modeset, 1);
    }
};

const Frame& frame() {
    static const Frame instance = [] {
        Frame f;
        std::vector<wp> pfast(3), pplain(3);
        std::vector<ModeAssignment> fast(12), plain(12);
        const bool a = f.search(false, pfast, fast), b = f.search(true, pplain, plain);
        if (a != b || pfast != pplain || fast != plain) {
            std::fputs("assignmodes: the fast search differs from the loop nest\n", stderr);
            std::abort();
        }
        std::printf("best grid point: radius %.1f, m0 %.4f, m1 %.1f; peaks %.1f to %.1f nm\n", pfast[0],
                    pfast[1], pfast[2], 1 / f.vexp[5], 1 / f.vexp[0]);
        return f;
    }();
    return instance;
}

void searchbench(benchmark::State& state, bool plain) {
    const Frame& f = frame();
    std::vector<wp> p(3);
    std::vector<ModeAssignment> modeset(12);
    for (auto _ : state) {
        const bool found = f.search(plain, p, modeset);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(p.data());
    }
}

void BM_assignmodes_fast(benchmark::State& state) {
    searchbench(state, false);
}
void BM_assignmodes_loopnest(benchmark::State& state) {
    searchbench(state, true);
}

BENCHMARK(BM_assignmodes_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_assignmodes_loopnest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The mode assignment search, side by side in one run: the search as it is (runs of radii between
// crossovers filled by a branch-free loop, radii dropped once their partial score is too high), the
// search it replaced (predictions sorted per RI point, dispersion value and peak and walked along
// the radius at every radius) and the plain loop nest, on three synthetic frames:
//   droplet    a droplet of about 5 um radius seen between 605 and 660 nm: 501 radii, 26 RI points,
//              5 dispersion values, mode orders 1 and 2 with 66 modes, 20 peaks;
//   scattered  the same with the peaks moved by up to 0.1 in size parameter (a quarter of the
//              spacing of the modes), so that no grid point fits well and few radii are dropped;
//   wide       the same sphere on a wider grid: 400 radii, 150 RI points, 5 dispersion values, mode
//              orders 1 to 3 with 600 modes, 12 peaks.
// Before timing, each frame checks that the three give the same result bit for bit.
#include "analysis/assignmodes.hpp"

#include "analysis/assignmodes_plain.hpp"
#include "core/rifunction.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

// The search as it was before the runs of radii: kept here as the baseline of the comparison.
namespace {

using namespace velmora;

constexpr wp twopi = 6.283185307179586;
constexpr wp largest = std::numeric_limits<wp>::max();

// Radii handled together: bounds the work arrays for long radius grids.
constexpr int radiusblock = 1024;

// Sorts ascending. The predicted positions of one peak come in the order of the tabulated positions
// and the dispersion term moves them only a little, so insertion sort usually has almost nothing to
// do; when the input is far from sorted it hands over to std::sort.
void sortpositions(std::vector<wp>& values) {
    std::size_t budget = 8 * values.size() + 64;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const wp key = values[i];
        std::size_t j = i;
        while (j > 0 && values[j - 1] > key) {
            values[j] = values[j - 1];
            --j;
            if (--budget == 0) {
                values[j] = key;
                std::sort(values.begin(), values.end());
                return;
            }
        }
        values[j] = key;
    }
}

bool assignmodeswalk(int cmodes, int minl, int maxl, std::span<const int> minn, std::span<const int> maxn,
                     std::span<const wp> vexp, wp v0, const ModeTable& modetable, std::span<wp> p, int nrad,
                     wp irad, wp minrad, int nri, wp iri, wp minri, int ndis, wp idis, wp mindis,
                     std::span<ModeAssignment> modeset, int mlow) {
    if (nrad < 1 || nri < 1 || ndis < 1) return false;
    const wp v0t = midpoint(v0, vexp, cmodes);
    const auto peaks = static_cast<std::size_t>(std::max(cmodes, 0));

    // The modes in loop order, each with the place of its position within one RI point; the slope
    // follows the position.
    std::vector<ModeAssignment> modes;
    std::vector<std::size_t> place;
    for (int l = minl; l <= maxl; ++l)
        for (int n = minn[static_cast<std::size_t>(l - minl)]; n <= maxn[static_cast<std::size_t>(l - minl)];
             ++n)
            for (int t = 0; t <= 1; ++t) {
                modes.push_back({n, l, t});
                place.push_back(modetable.offset(0, n, l, t, 1));
            }

    std::vector<std::pair<wp, wp>> tabulated; // (position, slope) of the modes that can ever win
    std::vector<wp> tabx, tabq;               // the same, sorted by position
    std::vector<std::vector<wp>> predicted(peaks);
    std::vector<std::size_t> walk(peaks);
    std::vector<wp> scale(static_cast<std::size_t>(std::min(nrad, radiusblock)));
    std::vector<wp> modeer(scale.size() * peaks);

    // The span of each peak's finite observed size parameters over the radius grid.
    std::vector<wp> low(peaks, std::numeric_limits<wp>::infinity()),
        high(peaks, -std::numeric_limits<wp>::infinity());
    for (int r = 1; r <= nrad; ++r) {
        const wp factor = twopi * (static_cast<wp>(r - 1) * irad + minrad);
        for (std::size_t i = 0; i < peaks; ++i) {
            const wp xexp = factor * vexp[i];
            if (!std::isfinite(xexp)) continue;
            low[i] = std::min(low[i], xexp);
            high[i] = std::max(high[i], xexp);
        }
    }

    wp ber = largest;
    bool found = false;
    int bestr = 0, bestm = 0, bestd = 0;

    for (int m = mlow; m <= mlow + nri - 1; ++m) {
        // A mode whose position or slope is not finite predicts an infinite or NaN position for
        // every peak, and such a distance never wins.
        const wp* point = modetable.point(m);
        tabulated.clear();
        for (std::size_t at : place) {
            const wp x = point[at], q = point[at + 1];
            if (std::isfinite(x) && std::isfinite(q)) tabulated.emplace_back(x, q);
        }
        std::sort(tabulated.begin(), tabulated.end(),
                  [](const std::pair<wp, wp>& a, const std::pair<wp, wp>& b) { return a.first < b.first; });
        tabx.clear();
        tabq.clear();
        wp qmax = 0, xmax = 0;
        for (const auto& [x, q] : tabulated) {
            tabx.push_back(x);
            tabq.push_back(q);
            qmax = std::max(qmax, std::fabs(q));
            xmax = std::max(xmax, std::fabs(x));
        }

        for (int d = 1; d <= ndis; ++d) {
            const wp m1 = static_cast<wp>(d - 1) * idis + mindis;
            for (std::size_t i = 0; i < peaks; ++i) {
                const wp m1exp = (vexp[i] - v0t) * m1;
                // Only the predictions within the span of this peak's observed size parameters can
                // be nearest, together with the largest one below the span and the smallest one
                // above it. They are gathered from the modes ia .. ib - 1.
                std::vector<wp>& positions = predicted[i];
                positions.clear();
                positions.push_back(0); // room for the one below
                wp below = 0, above = 0;
                bool hasbelow = false, hasabove = false;
                auto take = [&](std::size_t j) {
                    const wp shift = m1exp * tabq[j];
                    const wp position = shift + tabx[j];
                    if (!std::isfinite(position)) return;
                    if (position < low[i]) {
                        if (!hasbelow || position > below) below = position;
                        hasbelow = true;
                    } else if (position > high[i]) {
                        if (!hasabove || position < above) above = position;
                        hasabove = true;
                    } else {
                        positions.push_back(position);
                    }
                };
                // The dispersion term moves a prediction by at most |m1exp| * qmax; the bound adds
                // generous room for the rounding of the prediction and of the limits compared below.
                const wp bound = std::fabs(m1exp) * qmax * (1 + 0x1p-30) +
                                 (xmax + std::fabs(low[i]) + std::fabs(high[i])) * 0x1p-40 + 0x1p-1000;
                if (std::isfinite(bound) && std::isfinite(low[i]) && std::isfinite(high[i])) {
                    // Modes below ia predict below low, modes from ib on above high.
                    const auto ia = static_cast<std::size_t>(
                        std::lower_bound(tabx.begin(), tabx.end(), low[i] - 3 * bound) - tabx.begin());
                    const auto ib = static_cast<std::size_t>(
                        std::upper_bound(tabx.begin(), tabx.end(), high[i] + 3 * bound) - tabx.begin());
                    for (std::size_t j = ia; j < ib; ++j) take(j);
                    // Outside, a mode more than 3 * bound below the best prediction below low
                    // cannot predict above it, and likewise above high.
                    for (std::size_t j = ia; j-- > 0;) {
                        if (hasbelow && tabx[j] < below - 3 * bound - std::fabs(below) * 0x1p-40) break;
                        take(j);
                    }
                    for (std::size_t j = ib; j < tabx.size(); ++j) {
                        if (hasabove && tabx[j] > above + 3 * bound + std::fabs(above) * 0x1p-40) break;
                        take(j);
                    }
                } else {
                    for (std::size_t j = 0; j < tabx.size(); ++j) take(j);
                }
                if (hasbelow) {
                    positions[0] = below;
                } else {
                    positions.erase(positions.begin());
                }
                if (hasabove) positions.push_back(above);
                sortpositions(positions);
                walk[i] = 0;
            }

            for (int r0 = 1; r0 <= nrad; r0 += radiusblock) {
                const int r1 = std::min(nrad, r0 + radiusblock - 1);
                for (int r = r0; r <= r1; ++r)
                    scale[static_cast<std::size_t>(r - r0)] =
                        twopi * (static_cast<wp>(r - 1) * irad + minrad);

                // Rounding is monotonic, so among positions sorted ascending the computed distance
                // |xexp - position| is smallest at one of the two neighbours of xexp: the last
                // position not above it and the first one above it.
                for (std::size_t i = 0; i < peaks; ++i) {
                    const std::vector<wp>& positions = predicted[i];
                    const std::size_t count = positions.size();
                    std::size_t k = walk[i];
                    for (int r = r0; r <= r1; ++r) {
                        const wp xexp = scale[static_cast<std::size_t>(r - r0)] * vexp[i];
                        if (!std::isfinite(xexp)) {
                            modeer[static_cast<std::size_t>(r - r0) * peaks + i] = largest;
                            continue;
                        }
                        while (k < count && positions[k] <= xexp) ++k;
                        while (k > 0 && positions[k - 1] > xexp) --k;
                        wp nearest = largest;
                        if (k > 0) {
                            const wp distance = std::fabs(xexp - positions[k - 1]);
                            if (nearest > distance) nearest = distance;
                        }
                        if (k < count) {
                            const wp distance = std::fabs(xexp - positions[k]);
                            if (nearest > distance) nearest = distance;
                        }
                        modeer[static_cast<std::size_t>(r - r0) * peaks + i] = nearest;
                    }
                    walk[i] = k;
                }

                for (int r = r0; r <= r1; ++r) {
                    const wp* row = modeer.data() + static_cast<std::size_t>(r - r0) * peaks;
                    wp cer = 0;
                    for (std::size_t i = 0; i < peaks; ++i) cer += row[i] * row[i];
                    // The points are visited RI first; an equal score wins only when its point comes
                    // earlier in the order radius, RI, dispersion.
                    const bool earlier =
                        r < bestr || (r == bestr && (m < bestm || (m == bestm && d < bestd)));
                    if (ber > cer || (found && cer == ber && earlier)) {
                        ber = cer;
                        found = true;
                        bestr = r;
                        bestm = m;
                        bestd = d;
                    }
                }
            }
        }
    }
    // The assignment of the best point, by the search's own scan over all modes in loop order.
    const ModeSearch search(
        vexp.first(peaks), v0, modetable,
        ModeRanges{minl, maxl, std::vector<int>(minn.begin(), minn.end()),
                   std::vector<int>(maxn.begin(), maxn.end())},
        SearchGrid{{minrad, 0, irad, nrad}, {minri, 0, iri, nri}, {mindis, 0, idis, ndis}, mlow});
    GridBest best;
    best.found = found, best.score = ber, best.r = bestr, best.m = bestm, best.d = bestd;
    return search.assign(best, p, modeset);
}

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

struct Mode {
    int n, l, t;
};

struct Frame {
    int minl, maxl;
    std::vector<int> minn, maxn;
    int nrad;
    wp minrad, irad;
    int nri;
    wp minri, iri;
    int ndis;
    wp mindis, idis;
    wp v0 = -1;
    ModeTable table;
    std::vector<wp> vexp;
    ModeRanges modes; // minl .. maxl, minn, maxn as the search takes them
    SearchGrid grid;  // the grid above (the axes' max is not read)

    // The table over the grid, and the peaks of the given modes of a sphere of radius 5012.3 and
    // relative RI 1.3331, moved by up to noise in size parameter.
    Frame(int minl_, int maxl_, std::vector<int> minn_, std::vector<int> maxn_, int nrad_, wp minrad_,
          wp irad_, int nri_, wp minri_, wp iri_, int ndis_, wp mindis_, wp idis_,
          const std::vector<Mode>& peaks, wp noise)
        : minl(minl_), maxl(maxl_), minn(std::move(minn_)), maxn(std::move(maxn_)), nrad(nrad_),
          minrad(minrad_), irad(irad_), nri(nri_), minri(minri_), iri(iri_), ndis(ndis_), mindis(mindis_),
          idis(idis_), table(nri, minl, maxl, *std::min_element(minn.begin(), minn.end()),
                             *std::max_element(maxn.begin(), maxn.end())) {
        for (int m = 0; m <= nri + 1; ++m)
            for (int l = minl; l <= maxl; ++l)
                for (int n = minn[l - minl]; n <= maxn[l - minl]; ++n)
                    for (int t = 0; t <= 1; ++t)
                        table(m, n, l, t, 1) = position(n, l, (m - 1) * iri + minri, t);
        for (int m = 1; m <= nri; ++m)
            for (int l = minl; l <= maxl; ++l)
                for (int n = minn[l - minl]; n <= maxn[l - minl]; ++n)
                    for (int t = 0; t <= 1; ++t) {
                        const wp slope = (table(m + 1, n, l, t, 1) - table(m - 1, n, l, t, 1)) / (iri + iri);
                        table(m, n, l, t, 2) = slope;
                        table(m, n, l, t, 3) = table(m, n, l, t, 1) - ((m - 1) * iri + minri) * slope;
                    }
        const wp radius = 5012.3, ri = 1.3331;
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const wp offset = noise * (static_cast<int>((i * 7919) % 13) - 6) / 6.0;
            vexp.push_back((position(peaks[i].n, peaks[i].l, ri, peaks[i].t) + offset) /
                           (6.283185307179586 * radius));
        }
        modes = {minl, maxl, minn, maxn};
        grid = {{minrad, 0, irad, nrad}, {minri, 0, iri, nri}, {mindis, 0, idis, ndis}, 1};
    }

    int cmodes() const { return static_cast<int>(vexp.size()); }
};

enum class Kernel { current, walk, loopnest };

bool search(const Frame& f, Kernel kernel, std::vector<wp>& p, std::vector<ModeAssignment>& modeset) {
    if (kernel == Kernel::current)
        return velmora::assignmodes(f.cmodes(), f.vexp, f.v0, f.table, f.modes, f.grid, p, modeset);
    auto run = kernel == Kernel::walk ? &assignmodeswalk : &velmora::testing::assignmodesplain;
    return run(f.cmodes(), f.minl, f.maxl, f.minn, f.maxn, f.vexp, f.v0, f.table, p, f.nrad, f.irad, f.minrad,
               f.nri, f.iri, f.minri, f.ndis, f.idis, f.mindis, modeset, 1);
}

// Runs the three searches once and stops the program unless they agree bit for bit.
const Frame& checked(const Frame& f, const char* name) {
    std::vector<wp> p[3];
    std::vector<ModeAssignment> modeset[3];
    bool found[3];
    for (int k = 0; k < 3; ++k) {
        p[k].assign(3, 0);
        modeset[k].assign(f.vexp.size(), {0, 0, 0});
        found[k] = search(f, static_cast<Kernel>(k), p[k], modeset[k]);
    }
    auto bits = [](const std::vector<wp>& v) {
        std::vector<std::uint64_t> b;
        for (wp x : v) b.push_back(std::bit_cast<std::uint64_t>(x));
        return b;
    };
    for (int k = 1; k < 3; ++k)
        if (found[k] != found[0] || bits(p[k]) != bits(p[0]) || modeset[k] != modeset[0]) {
            std::fprintf(stderr, "assignmodes: the searches differ on the %s frame\n", name);
            std::abort();
        }
    int modes = 0;
    for (int l = f.minl; l <= f.maxl; ++l)
        modes += 2 * std::max(0, f.maxn[l - f.minl] - f.minn[l - f.minl] + 1);
    std::printf(
        "%s: %d x %d x %d grid, %d modes, %d peaks from %.1f to %.1f nm; best grid point: radius %.1f, "
        "m0 %.4f, m1 %.1f\n",
        name, f.nrad, f.nri, f.ndis, modes, f.cmodes(), 1 / *std::max_element(f.vexp.begin(), f.vexp.end()),
        1 / *std::min_element(f.vexp.begin(), f.vexp.end()), p[0][0], p[0][1], p[0][2]);
    return f;
}

const std::vector<Mode> dropletpeaks{{49, 1, 0}, {49, 1, 1}, {50, 1, 0}, {50, 1, 1}, {51, 1, 0},
                                     {51, 1, 1}, {52, 1, 0}, {52, 1, 1}, {53, 1, 0}, {53, 1, 1},
                                     {39, 2, 0}, {39, 2, 1}, {40, 2, 0}, {40, 2, 1}, {41, 2, 0},
                                     {41, 2, 1}, {42, 2, 0}, {42, 2, 1}, {43, 2, 0}, {43, 2, 1}};
const std::vector<Mode> widepeaks{{50, 1, 0}, {51, 1, 1}, {52, 1, 0}, {53, 1, 1}, {54, 1, 0}, {55, 1, 0},
                                  {40, 2, 0}, {41, 2, 1}, {42, 2, 0}, {43, 2, 1}, {33, 3, 0}, {34, 3, 1}};

const Frame& droplet() {
    static const Frame instance(1, 2, {44, 36}, {60, 51}, 501, 4900, 0.4, 26, 1.323, 0.0008, 5, 0, 4,
                                dropletpeaks, 1e-4);
    static const Frame& checkedinstance = checked(instance, "droplet");
    return checkedinstance;
}

const Frame& scattered() {
    static const Frame instance(1, 2, {44, 36}, {60, 51}, 501, 4900, 0.4, 26, 1.323, 0.0008, 5, 0, 4,
                                dropletpeaks, 0.1);
    static const Frame& checkedinstance = checked(instance, "scattered");
    return checkedinstance;
}

const Frame& wide() {
    static const Frame instance(1, 3, {20, 15, 10}, {119, 114, 109}, 400, 4800, 1, 150, 1.30, 0.001, 5, -40,
                                20, widepeaks, 1e-4);
    static const Frame& checkedinstance = checked(instance, "wide");
    return checkedinstance;
}

void searchbench(benchmark::State& state, const Frame& (*frame)(), Kernel kernel) {
    const Frame& f = frame();
    std::vector<wp> p(3);
    std::vector<ModeAssignment> modeset(f.vexp.size());
    for (auto _ : state) {
        const bool found = search(f, kernel, p, modeset);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(p.data());
    }
}

BENCHMARK_CAPTURE(searchbench, droplet_current, droplet, Kernel::current)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchbench, droplet_walk, droplet, Kernel::walk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchbench, droplet_loopnest, droplet, Kernel::loopnest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchbench, scattered_current, scattered, Kernel::current)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchbench, scattered_walk, scattered, Kernel::walk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchbench, wide_current, wide, Kernel::current)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchbench, wide_walk, wide, Kernel::walk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchbench, wide_loopnest, wide, Kernel::loopnest)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

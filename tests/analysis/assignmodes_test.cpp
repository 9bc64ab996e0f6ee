#include "analysis/assignmodes.hpp"

#include "core/errors.hpp"

#include "analysis/assignmodes_plain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

const wp nan = std::numeric_limits<wp>::quiet_NaN();
const wp inf = std::numeric_limits<wp>::infinity();
const wp twopi = 6.283185307179586;

// A frame and a grid for the search, with everything the call needs.
struct Search {
    int minl = 1, maxl = 1;
    std::vector<int> minn{1}, maxn{2};
    ModeTable table{2, 1, 1, 1, 2};
    std::vector<wp> vexp{1.0};
    wp v0 = 0;
    int nrad = 1, nri = 1, ndis = 1, mlow = 1;
    wp irad = 1, minrad = 1, iri = 0.5, minri = 1.25, idis = 1, mindis = 0;

    ModeRanges modes() const { return {minl, maxl, minn, maxn}; }
    // The grid as the search takes it (the axes' max is not read).
    SearchGrid grid() const {
        return {{minrad, 0, irad, nrad}, {minri, 0, iri, nri}, {mindis, 0, idis, ndis}, mlow};
    }

    bool run(std::vector<wp>& p, std::vector<ModeAssignment>& modeset, bool plain = false) const {
        const int cmodes = static_cast<int>(vexp.size());
        if (plain)
            return testing::assignmodesplain(cmodes, minl, maxl, minn, maxn, vexp, v0, table, p, nrad, irad,
                                             minrad, nri, iri, minri, ndis, idis, mindis, modeset, mlow);
        return assignmodes(cmodes, vexp, v0, table, modes(), grid(), p, modeset);
    }
};

// Fills a table with 100 everywhere a search may read, far from the peaks of the tests below.
void fillfar(ModeTable& table) {
    for (int m = 0; m <= table.nri() + 1; ++m)
        for (int n = table.nlow(); n <= table.nhigh(); ++n)
            for (int l = table.minl(); l <= table.maxl(); ++l)
                for (int t = 0; t <= 1; ++t) table(m, n, l, t, 1) = 100;
}

TEST(Assignmodes, EqualDistancesGoToTheFirstModeInLoopOrder) {
    Search s;
    s.minl = 1, s.maxl = 2;
    s.minn = {3, 3}, s.maxn = {7, 7};
    s.table = ModeTable(1, 1, 2, 3, 7);
    fillfar(s.table);
    s.vexp = {1.0, 2.0};
    const wp x1 = twopi, x2 = twopi * 2; // observed size parameters at radius 1
    // Peak 1: l 2 above it and l 1 below it at the same distance; l 1 wins despite its higher n.
    s.table(1, 5, 2, 0, 1) = x1 + 0.5;
    s.table(1, 7, 1, 1, 1) = x1 - 0.5;
    // Peak 2: TE and TM of one mode at the same place; TE wins. n 3 at the same distance from the
    // other side comes first in loop order only within its own l.
    s.table(1, 4, 2, 0, 1) = x2 - 0.25;
    s.table(1, 4, 2, 1, 1) = x2 - 0.25;
    s.table(1, 3, 2, 1, 1) = x2 + 0.25;
    for (bool plain : {true, false}) {
        std::vector<wp> p(3, -7);
        std::vector<ModeAssignment> modeset(2);
        ASSERT_TRUE(s.run(p, modeset, plain));
        EXPECT_EQ(modeset[0], (ModeAssignment{7, 1, 1}));
        EXPECT_EQ(modeset[1], (ModeAssignment{3, 2, 1}));
        EXPECT_EQ(p, (std::vector<wp>{1.0, 1.25, 0.0}));
    }
}

TEST(Assignmodes, EqualScoresGoToTheSmallestRadiusBeforeTheSmallestRi) {
    // Radius 1 fits at RI point 2 and radius 2 at RI point 1 equally well: the smaller radius wins.
    Search s;
    s.table = ModeTable(2, 1, 1, 1, 2);
    fillfar(s.table);
    s.table(1, 1, 1, 0, 1) = 2 * twopi + 0.25;
    s.table(2, 2, 1, 0, 1) = twopi + 0.25;
    s.nrad = 2, s.nri = 2;
    // Two peaks at the same wavenumber both take the one nearest mode.
    s.vexp = {1.0, 1.0};
    for (bool plain : {true, false}) {
        std::vector<wp> p(2, -7);
        std::vector<ModeAssignment> modeset(2);
        ASSERT_TRUE(s.run(p, modeset, plain));
        EXPECT_EQ(p, (std::vector<wp>{1.0, 1.75}));
        EXPECT_EQ(modeset[0], (ModeAssignment{2, 1, 0}));
        EXPECT_EQ(modeset[1], (ModeAssignment{2, 1, 0}));
    }
}

TEST(Assignmodes, EqualScoresOverDispersionGoToTheSmallestDispersion) {
    // A single peak is its own mean wavenumber, so every dispersion value predicts the same.
    Search s;
    s.table(1, 2, 1, 0, 1) = twopi + 0.125;
    s.table(1, 2, 1, 0, 2) = 3.0;
    s.v0 = -1;
    s.ndis = 4, s.mindis = -2, s.idis = 1;
    std::vector<wp> p(3, -7);
    std::vector<ModeAssignment> modeset(1);
    ASSERT_TRUE(s.run(p, modeset));
    EXPECT_EQ(p[2], -2.0);
    EXPECT_EQ(modeset[0], (ModeAssignment{2, 1, 0}));
}

TEST(Assignmodes, WithoutAFiniteScoreNothingIsWritten) {
    struct Case {
        const char* what;
        int nrad, nri, ndis;
        wp position, peak;
    } cases[] = {
        {"no radius", 0, 1, 1, 1, 1},
        {"no RI point", 1, 0, 1, 1, 1},
        {"no dispersion", 1, 1, 0, 1, 1},
        {"NaN positions", 1, 1, 1, nan, 1},
        {"infinite positions", 1, 1, 1, inf, 1},
        {"NaN peak", 1, 1, 1, 1, nan},
        {"infinite peak", 1, 1, 1, 1, inf},
        {"score overflows", 1, 1, 1, 1e200, 1},
    };
    for (const Case& c : cases) {
        Search s;
        for (int n = 1; n <= 2; ++n)
            for (int t = 0; t <= 1; ++t) s.table(1, n, 1, t, 1) = c.position;
        s.nrad = c.nrad, s.nri = c.nri, s.ndis = c.ndis;
        s.vexp = {c.peak};
        for (bool plain : {true, false}) {
            std::vector<wp> p(3, -7);
            std::vector<ModeAssignment> modeset(1, {0, 0, 0});
            EXPECT_FALSE(s.run(p, modeset, plain)) << c.what;
            EXPECT_EQ(p, std::vector<wp>(3, -7)) << c.what;
            EXPECT_EQ(modeset[0], (ModeAssignment{0, 0, 0})) << c.what;
        }
    }
}

TEST(Assignmodes, CallsBeyondTheTableOrTheArraysThrow) {
    struct Case {
        const char* what;
        int cmodes, maxn, nri, mlow;
        std::size_t psize, modesetsize;
    } cases[] = {
        {"RI points beyond the table", 1, 2, 2, 3, 3, 1},
        {"a mode number beyond the table", 1, 3, 1, 1, 3, 1},
        {"more peaks than wavenumbers", 2, 2, 1, 1, 3, 2},
        {"modeset shorter than the peaks", 1, 2, 1, 1, 3, 0},
        {"p with one element", 1, 2, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Search s; // a table of RI points 0 .. 3 and mode numbers 1 .. 2
        s.table(1, 2, 1, 0, 1) = twopi;
        std::vector<wp> p(c.psize);
        std::vector<ModeAssignment> modeset(c.modesetsize);
        s.maxn = {c.maxn};
        s.nri = c.nri, s.mlow = c.mlow, s.minri = 1;
        EXPECT_THROW(assignmodes(c.cmodes, s.vexp, s.v0, s.table, s.modes(), s.grid(), p, modeset),
                     InternalError)
            << c.what;
    }
}

// Bitwise equality, so that -0 and 0 differ and NaNs of equal bits agree.
bool samebits(const std::vector<wp>& a, const std::vector<wp>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    return true;
}

// A random search for the comparison with the loop nest. Coarse values make exact ties in
// distances and scores common; some searches have NaN, infinite or huge table entries, peaks that
// are NaN, zero or negative, a negative or overflowing radius step, or a radius grid longer than
// the blocks the search scores at once; and some have planted ties: grid points that score alike,
// and predictions at, or within rounding of, an observed size parameter or the same distance on
// either side of it, where the runs of radii with one nearest prediction begin and end.
Search randomsearch(std::mt19937_64& random, int trial) {
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto coarse = [&](int low, int high) { return uniform(low, high) * 0.25; };
    Search s;
    const int tablenri = uniform(1, 5);
    s.minl = uniform(1, 3), s.maxl = s.minl + uniform(0, 2);
    // Every other search has many modes spread finely over a wide range and little dispersion, so
    // that only a few modes lie near each peak; but one in forty has strong dispersion, which
    // scrambles the order of the predictions. One in twenty has a long radius grid and few modes.
    const bool dense = trial % 2 == 1, scrambled = trial % 40 == 7, long_ = trial % 20 == 4;
    const int nlow = uniform(2, 20), nhigh = nlow + uniform(0, long_ ? 4 : dense ? 60 : 12);
    s.minn.clear(), s.maxn.clear();
    for (int l = s.minl; l <= s.maxl; ++l) {
        const int low = uniform(nlow, nhigh);
        s.minn.push_back(low);
        s.maxn.push_back(uniform(0, 5) == 0 ? low - 1 : uniform(low, nhigh)); // sometimes empty
    }
    s.table = ModeTable(tablenri, s.minl, s.maxl, nlow, nhigh);
    const bool wild = uniform(0, 3) == 0;
    for (int m = 0; m <= tablenri + 1; ++m)
        for (int n = nlow; n <= nhigh; ++n)
            for (int l = s.minl; l <= s.maxl; ++l)
                for (int t = 0; t <= 1; ++t) {
                    wp x = uniform(0, 3) == 0 ? coarse(0, 40) : uniform(0, 1 << 20) * (20.0 / (1 << 20));
                    if (dense) x *= 4;
                    wp q = m == 0 || m == tablenri + 1 ? 0.0 : coarse(-8, 8);
                    if (wild) {
                        const wp odd[] = {nan, inf, -inf, 1e300, -0.0};
                        if (uniform(0, 9) == 0) x = odd[uniform(0, 4)];
                        if (uniform(0, 9) == 0) q = odd[uniform(0, 4)];
                    }
                    s.table(m, n, l, t, 1) = x;
                    s.table(m, n, l, t, 2) = q;
                }
    s.vexp.resize(static_cast<std::size_t>(trial % 100 == 9 ? 0 : uniform(1, 6))); // no peak: every score 0
    for (wp& v : s.vexp) {
        v = uniform(1, 64) / 64.0;
        if (wild && uniform(0, 19) == 0) v = uniform(0, 1) ? nan : 0.0;
        if (uniform(0, 49) == 0) v = -v;
    }
    const wp v0s[] = {-1, 0, 0.5};
    s.v0 = v0s[uniform(0, 2)];
    s.nrad = uniform(0, 12) == 0 ? 0 : uniform(1, 6);
    s.nri = uniform(1, tablenri);
    s.mlow = uniform(1, tablenri + 2 - s.nri); // up to the outer point nri + 1
    s.ndis = uniform(1, 3);
    s.irad = coarse(0, 4), s.minrad = coarse(1, 12);
    if (long_) s.nrad = uniform(500, 1300), s.irad = uniform(1, 8) / 1024.0;
    if (uniform(0, 29) == 0) s.irad = -s.irad;
    if (uniform(0, 49) == 0) s.irad = 0x1p1020; // 2 pi crad overflows from the second radius on
    s.iri = 0.125, s.minri = 1.0 + coarse(0, 4);
    s.idis = coarse(0, 8), s.mindis = coarse(-8, 0);
    if (dense && !scrambled) s.idis /= 64, s.mindis /= 64;

    const wp v0t = midpoint(s.v0, s.vexp, static_cast<int>(s.vexp.size()));
    auto randommode = [&](int& n, int& l, int& t) {
        l = uniform(s.minl, s.maxl);
        const int low = s.minn[l - s.minl], high = s.maxn[l - s.minl];
        if (low > high) return false;
        n = uniform(low, high), t = uniform(0, 1);
        return true;
    };
    // Planted near-ties of scores: at some RI points every peak gets a mode at the same offset from
    // its prediction at one grid point of that RI, so that several grid points score (almost) alike.
    std::vector<wp> offset(s.vexp.size());
    for (wp& o : offset) o = coarse(-4, 4) / 16;
    for (int m = s.mlow; m <= s.mlow + s.nri - 1 && s.nrad > 0; ++m) {
        if (uniform(0, 1) == 0) continue;
        const wp crad = uniform(0, s.nrad - 1) * s.irad + s.minrad;
        const wp m1 = uniform(0, s.ndis - 1) * s.idis + s.mindis;
        for (std::size_t i = 0; i < s.vexp.size(); ++i) {
            int n, l, t;
            if (!randommode(n, l, t)) continue;
            const wp shift = (s.vexp[i] - v0t) * m1 * s.table(m, n, l, t, 2);
            s.table(m, n, l, t, 1) = ((twopi * crad) * s.vexp[i] + offset[i]) - shift;
        }
    }
    // Planted ties of distances: modes without slope (so that the prediction is the tabulated
    // position at every dispersion) at an observed size parameter, one step of rounding from it, or
    // both the same distance from it.
    for (int m = s.mlow; m <= s.mlow + s.nri - 1 && s.nrad > 0 && !s.vexp.empty(); ++m) {
        if (uniform(0, 1) == 0) continue;
        for (int k = uniform(1, 3); k > 0; --k) {
            const std::size_t i = static_cast<std::size_t>(uniform(0, static_cast<int>(s.vexp.size()) - 1));
            const wp x = (twopi * (uniform(0, s.nrad - 1) * s.irad + s.minrad)) * s.vexp[i];
            const wp gaps[] = {0, std::nextafter(x, inf) - x, coarse(1, 4) / 64, x * 0x1p-50};
            const wp gap = gaps[uniform(0, 3)];
            const wp places[][2] = {
                {x, x}, {x - gap, x + gap}, {std::nextafter(x, -inf), std::nextafter(x, inf)}};
            const int which = uniform(0, 2);
            for (int side = 0; side < 2; ++side) {
                int n, l, t;
                if (!randommode(n, l, t)) continue;
                s.table(m, n, l, t, 1) = places[which][side];
                s.table(m, n, l, t, 2) = 0;
            }
        }
    }
    return s;
}

TEST(Assignmodes, FastSearchMatchesTheLoopNestOnRandomSearches) {
    std::mt19937_64 random(20261222);
    int assigned = 0, unassigned = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const Search s = randomsearch(random, trial);
        const std::size_t psize = std::uniform_int_distribution<std::size_t>(2, 3)(random);
        std::vector<wp> pfast(psize, -7), pplain(psize, -7);
        std::vector<ModeAssignment> fast(s.vexp.size(), {0, 0, 0}), plain(fast);
        const bool foundfast = s.run(pfast, fast);
        const bool foundplain = s.run(pplain, plain, true);
        ASSERT_EQ(foundfast, foundplain) << "trial " << trial;
        ASSERT_TRUE(samebits(pfast, pplain)) << "trial " << trial;
        ASSERT_EQ(fast, plain) << "trial " << trial;
        ++(foundplain ? assigned : unassigned);

        // The RI points searched one by one in a random order, each knowing the best of those before
        // it or nothing, and merged, give the same.
        if (s.nrad < 1 || s.nri < 1 || s.ndis < 1) continue;
        const ModeSearch search(s.vexp, s.v0, s.table, s.modes(), s.grid());
        std::vector<int> points;
        for (int m = search.firstpoint(); m <= search.lastpoint(); ++m) points.push_back(m);
        std::shuffle(points.begin(), points.end(), random);
        SearchWork work;
        GridBest best;
        for (int m : points) {
            const GridBest point = search.searchpoint(m, work, random() % 2 ? best : GridBest{});
            best = random() % 2 ? mergebest(best, point) : mergebest(point, best);
        }
        // And so does the score of every grid point.
        const wp v0t = midpoint(s.v0, s.vexp, static_cast<int>(s.vexp.size()));
        std::vector<wp> modeer(s.vexp.size());
        std::vector<ModeAssignment> currset(s.vexp.size());
        for (int m = search.firstpoint(); m <= search.lastpoint(); ++m)
            for (int d = 1; d <= s.ndis; ++d) {
                std::vector<wp> scores = search.radiusscores(m, d, work), plainscores;
                for (int r = 1; r <= s.nrad; ++r) {
                    testing::nearestmodes(static_cast<int>(s.vexp.size()), s.minl, s.maxl, s.minn, s.maxn,
                                          s.vexp, v0t, s.table, (r - 1) * s.irad + s.minrad, m,
                                          (d - 1) * s.idis + s.mindis, modeer, currset);
                    plainscores.push_back(testing::gridscore(modeer));
                }
                ASSERT_TRUE(samebits(scores, plainscores))
                    << "trial " << trial << ", RI point " << m << ", d " << d;
            }

        std::vector<wp> pparts(psize, -7);
        std::vector<ModeAssignment> parts(s.vexp.size(), {0, 0, 0});
        ASSERT_EQ(search.assign(best, pparts, parts), foundplain) << "trial " << trial;
        ASSERT_TRUE(samebits(pparts, pplain)) << "trial " << trial;
        ASSERT_EQ(parts, plain) << "trial " << trial;
    }
    // Both outcomes must have been exercised.
    EXPECT_GT(assigned, 1000);
    EXPECT_GT(unassigned, 100);
}

} // namespace
} // namespace velmora

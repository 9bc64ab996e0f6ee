/*
 * Checks how the second search stage is narrowed around the radius and RI found by the first, and
 * how grid points are counted. Each new range is the value times 1 minus and 1 plus its factor,
 * cut to the full range, with the step unchanged.
 */
#include "reduced/reduced.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

TEST(Reducedradri, NarrowsAroundTheFirstStageAndKeepsInsideTheFullRanges) {
    const Axis radius = gridaxis(4000, 6000, 2), ri = gridaxis(1.25, 1.5, 0.0078125);
    // mlow is the 1-based place of the narrowed RI minimum in the full grid: (1.3125 - 1.25) /
    // 0.0078125 = 8 gives 9, and 2.5 steps round to 3, giving 4.
    struct Case {
        const char* what;
        wp radius, ri, radfact, rifact;
        wp minrad, maxrad, minri, maxri;
        int nrad, nri, mlow;
    } cases[] = {
        {"zero factors: one radius, one RI point", 5000, 1.3125, 0, 0, 5000, 5000, 1.3125, 1.3125, 1, 1, 9},
        {"large factors: the full ranges", 5000, 1.3125, 1, 1, 4000, 6000, 1.25, 1.5, 1001, 33, 1},
        {"lowest RI point", 5000, 1.25, 0, 0.0125, 5000, 5000, 1.25, 1.25 * (1 + 0.0125), 1, 3, 1},
        {"start half-way between RI points", 5000, 1.26953125, 0, 0, 5000, 5000, 1.26953125, 1.26953125, 1, 1,
         4},
        {"negative radfact: an empty radius grid", 5000, 1.3125, -0.125, 0, 5625, 4375, 1.3125, 1.3125, -624,
         1, 9},
    };
    for (const Case& c : cases) {
        const std::vector<wp> p{c.radius, c.ri, 7.0};
        const NarrowedSearch narrowed = reducedradri(p, radius, ri, c.rifact, c.radfact);
        EXPECT_EQ(narrowed.radius.min, c.minrad) << c.what;
        EXPECT_EQ(narrowed.radius.max, c.maxrad) << c.what;
        EXPECT_EQ(narrowed.radius.step, radius.step) << c.what;
        EXPECT_EQ(narrowed.ri.min, c.minri) << c.what;
        EXPECT_EQ(narrowed.ri.max, c.maxri) << c.what;
        EXPECT_EQ(narrowed.ri.step, ri.step) << c.what;
        EXPECT_EQ(narrowed.radius.count, c.nrad) << c.what;
        EXPECT_EQ(narrowed.ri.count, c.nri) << c.what;
        EXPECT_EQ(narrowed.mlow, c.mlow) << c.what;
    }
}

TEST(Gridaxis, CountsRoundHalvesAwayFromZero) {
    EXPECT_EQ(gridaxis(1, 3.5, 1).count, 4); // 2.5 steps round up to 3
    EXPECT_EQ(gridaxis(1.25, 1.40625, 0.0625).count, 4);
    EXPECT_EQ(gridaxis(5, 5, 1).count, 1);
    // Points are counted from 1, so at(1) is the minimum.
    EXPECT_EQ(gridaxis(1, 3.5, 1).at(2), 2.0);
}

} // namespace
} // namespace velmora

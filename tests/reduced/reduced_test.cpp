#include "reduced/reduced.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

TEST(Storeparameters, RestoreRecomputesTheCountsWithHalvesAwayFromZero) {
    wp minrad = 1, maxrad = 3.5, irad = 1, minri = 1.25, maxri = 1.40625, iri = 0.0625;
    int nrad = 0, nri = 0;
    SavedRanges origval{};
    storeparameters(minrad, maxrad, irad, nrad, minri, maxri, iri, nri, origval, 0);
    EXPECT_EQ(origval, (SavedRanges{1, 3.5, 1, 1.25, 1.40625, 0.0625}));
    EXPECT_EQ(nrad, 0); // saving touches nothing else

    minrad = maxrad = irad = minri = maxri = iri = 9;
    storeparameters(minrad, maxrad, irad, nrad, minri, maxri, iri, nri, origval, 2);
    EXPECT_EQ(minrad, 9.0);
    EXPECT_EQ(nrad, 0);

    storeparameters(minrad, maxrad, irad, nrad, minri, maxri, iri, nri, origval, 1);
    EXPECT_EQ((SavedRanges{minrad, maxrad, irad, minri, maxri, iri}), origval);
    EXPECT_EQ(nrad, 4); // 2.5 steps round up to 3
    EXPECT_EQ(nri, 4);
}

TEST(Reducedradri, NarrowsAroundTheFirstStageAndKeepsInsideTheSavedRanges) {
    const SavedRanges origval{4000, 6000, 2, 1.25, 1.5, 0.0078125};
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
        wp minrad = 0, maxrad = 0, minri = 0, maxri = 0;
        int nrad = 0, nri = 0, mlow = 0;
        reducedradri(p, minrad, maxrad, origval[2], nrad, minri, maxri, origval[5], nri, origval, c.rifact,
                     c.radfact, mlow);
        EXPECT_EQ(minrad, c.minrad) << c.what;
        EXPECT_EQ(maxrad, c.maxrad) << c.what;
        EXPECT_EQ(minri, c.minri) << c.what;
        EXPECT_EQ(maxri, c.maxri) << c.what;
        EXPECT_EQ(nrad, c.nrad) << c.what;
        EXPECT_EQ(nri, c.nri) << c.what;
        EXPECT_EQ(mlow, c.mlow) << c.what;
    }
}

} // namespace
} // namespace velmora

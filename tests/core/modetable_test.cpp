/*
 * Checks the index arithmetic of a table with five indices. A walk over the full index box shows
 * that the offsets are distinct, in range and without gaps, and a read-only raw view of one point
 * must then return the values written.
 */
#include "core/modetable.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace velmora {
namespace {

TEST(ModeTable, EveryIndexHasItsOwnZeroedElement) {
    const int nri = 1, minl = 2, maxl = 4, nlow = 7, nhigh = 11;
    ModeTable table(nri, minl, maxl, nlow, nhigh);
    ASSERT_EQ(table.size(), std::size_t{3 * 5 * 3 * 2 * 3});
    EXPECT_EQ(table.pointsize() * 3, table.size());

    std::vector<int> seen(table.size(), 0);
    for (int m = 0; m <= nri + 1; ++m)
        for (int n = nlow; n <= nhigh; ++n)
            for (int l = minl; l <= maxl; ++l)
                for (int t = 0; t <= 1; ++t)
                    for (int c = 1; c <= 3; ++c) {
                        EXPECT_EQ(table(m, n, l, t, c), 0.0);
                        const std::size_t at = table.offset(m, n, l, t, c);
                        ASSERT_LT(at, table.size());
                        ++seen[at];
                        // Storing the offset makes an element shared by two index sets read as
                        // nonzero on the second visit; offset 0 stores 0.0, so there only the
                        // counts in seen reveal a repeat.
                        table(m, n, l, t, c) = static_cast<wp>(at);
                    }
    for (int count : seen) EXPECT_EQ(count, 1);

    // The raw view of one RI point shows what the accessor wrote, position and slope side by side.
    const ModeTable& view = table;
    const wp* point2 = view.point(2);
    EXPECT_EQ(point2[table.offset(2, 9, 3, 1, 1) - table.offset(2, nlow, minl, 0, 1)], view(2, 9, 3, 1, 1));
    EXPECT_EQ(table.offset(0, 9, 3, 1, 2), table.offset(0, 9, 3, 1, 1) + 1);
}

TEST(ModeTable, EmptyRangesGiveNoElements) {
    EXPECT_EQ(ModeTable(5, 1, 3, 10, 9).size(), 0u);
    EXPECT_EQ(ModeTable(5, 3, 1, 10, 20).size(), 0u);
    EXPECT_EQ(ModeTable(0, 1, 1, 10, 10).size(), std::size_t{2 * 6});
}

TEST(ModeTable, ElementCountOverflowIsAMemoryFailure) {
    const int big = std::numeric_limits<int>::max() - 1;
    // About 2^31 points times 100 * 2^31 * 6 elements is near 2.8e21, beyond a 64-bit count.
    EXPECT_THROW(ModeTable(big, 1, 100, 1, big), MemoryError);
}

} // namespace
} // namespace velmora

/*
 * Checks which rows assignknown copies and the starting parameters it sets.
 */
#include "analysis/assignknown.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

TEST(Assignknown, CopiesTheFramesRowsAndStartsInTheMiddleOfTheRanges) {
    const std::vector<ModeAssignment> known{{10, 1, 0}, {11, 1, 1}, {12, 2, 0}, {13, 3, 1}, {14, 1, 0}};
    std::vector<ModeAssignment> modeset(2);
    std::vector<wp> p{0, 0, 0, 0};
    assignknown(2, 3, modeset, known, p, 4000, 6000, 1.25, 1.5);
    // The 3 counts from one, so the two modes are known[2] and known[3].
    EXPECT_EQ(modeset, (std::vector<ModeAssignment>{{12, 2, 0}, {13, 3, 1}}));
    // (4000 + 6000) / 2 = 5000 and (1.25 + 1.5) / 2 = 1.375.
    EXPECT_EQ(p, (std::vector<wp>{5000, 1.375, 0, 0}));
}

} // namespace
} // namespace velmora

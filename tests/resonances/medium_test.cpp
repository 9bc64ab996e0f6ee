#include "resonances/medium.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Ris, PolynomialInIncreasingPowers) {
    EXPECT_EQ(ris({1.33}, 0, 0.0), 1.33);
    EXPECT_EQ(ris({1.33}, 0, 1e300), 1.33);
    EXPECT_EQ(ris({2, 0.5, 0.25}, 2, 4.0), 2 + 0.5 * 4 + 0.25 * 16);
    EXPECT_EQ(ris({1.5, 0, 0, 2}, 3, 0.1), 1.5 + 2 * (0.1 * 0.1 * 0.1));
}

} // namespace
} // namespace velmora

/*
 * Checks that wval keeps w for the series form and doubles it for cauchy.
 */
#include "core/rifunction.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Wval, CauchyFormDoublesTheExponent) {
    for (int w = 0; w <= 6; ++w) {
        EXPECT_EQ(wval(w, RIForm::cauchy), 2 * w);
        EXPECT_EQ(wval(w, RIForm::series), w);
    }
}

} // namespace
} // namespace velmora

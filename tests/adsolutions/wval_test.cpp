/*
 * Pins wval for small w: a second argument of 1 doubles w; 0, 2 and -1 return it unchanged.
 */
#include "adsolutions/wval.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Wval, CauchyFormDoublesTheExponent) {
    for (int w = 0; w <= 6; ++w) {
        EXPECT_EQ(wval(w, 1), 2 * w);
        EXPECT_EQ(wval(w, 0), w);
        EXPECT_EQ(wval(w, 2), w);
        EXPECT_EQ(wval(w, -1), w);
    }
}

} // namespace
} // namespace velmora

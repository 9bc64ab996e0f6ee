// The closed-form inverse of the asymptotic resonance position's two leading terms, from which the
// dielectric sphere estimates mode numbers.
#include "resonances/airyroots.hpp"
#include "resonances/mieres.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

// The two-term asymptotic relation that xton inverts, as a function of nu: increasing in nu.
double twoterm(double nu, double x, double m, double ar) {
    return nu + ar * std::cbrt(nu) / std::cbrt(2.0) - m * x;
}

TEST(Xton, NearestModeNumberOfTheTwoTermPosition) {
    const AiryZeros airy = airyzeros();
    EXPECT_EQ(xton(100, 1.4, airy[1]), 130);
    // The result n is the integer nearest to nu - 1/2, so the root nu lies in [n, n + 1].
    struct Case {
        double x, m;
        int l;
    } cases[] = {{100, 1.4, 1}, {12.5, 1.33, 3}, {450, 2.0, 1}, {3000, 1.05, 6}, {55.25, 1.6, 20}};
    for (const Case& c : cases) {
        const int n = xton(c.x, c.m, airy[c.l]);
        EXPECT_LE(twoterm(n, c.x, c.m, airy[c.l]), 1e-9) << c.x << " " << c.m << " " << c.l;
        EXPECT_GE(twoterm(n + 1, c.x, c.m, airy[c.l]), -1e-9) << c.x << " " << c.m << " " << c.l;
    }
    EXPECT_EQ(xton(std::nan(""), 1.4, airy[1]), 0);
}

} // namespace
} // namespace velmora

// The coefficient tables checked by what they must do. Near the turning point, |1 - (z/nu)^2| <= 0.25,
// cunhj sums the Taylor series of zeta (table gama) and of Olver's A_k, B_k (alfa, beta); beyond it,
// the closed forms with the Debye polynomials (c) and lambda_k, mu_k (ar, br). Both branches describe
// the same functions, so across the circle |w^2| = 0.25 every output must agree to working precision:
// a wrong entry in any table shows as a jump. The arguments lie in the fourth quadrant, where the
// callers of cunhj evaluate it.
#include "complexbessel/complexbessel_internal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>

namespace {

using namespace velmora::complexbessel;

constexpr double eps = std::numeric_limits<double>::epsilon();

struct Params {
    cplx phi, arg, zeta1, zeta2, asum, bsum;
};

Params evaluate(cplx z, double fnu) {
    Params p;
    cunhj(z, fnu, 0, eps, p.phi, p.arg, p.zeta1, p.zeta2, p.asum, p.bsum);
    return p;
}

// z = nu sqrt(1 - w2) with w2 = r e^(i angle), angle in (0, pi) so that Im z < 0.
cplx argument(double fnu, double r, double angle) {
    return fnu * std::sqrt(1.0 - std::polar(r, angle));
}

TEST(BesselTables, AiryExpansionContinuousAcrossTurningPointCircle) {
    // 1e-13 apart: far above the rounding of |w^2| in cunhj, so each point is on its side for sure
    const double inside = 0.25 * (1 - 5e-14), outside = 0.25 * (1 + 5e-14);
    double worst = 0.0;
    // the orders at which the expansions are used, from just above 85.92 on
    for (double fnu : {86.5, 90.0, 250.5, 1200.0}) {
        for (double angle : {0.05, 0.6, 1.5708, 2.4, 3.0}) {
            const cplx zin = argument(fnu, inside, angle), zout = argument(fnu, outside, angle);
            ASSERT_LT(zin.imag(), 0.0);
            const Params a = evaluate(zin, fnu), b = evaluate(zout, fnu);
            const auto near = [&](cplx x, cplx y, const char* what) {
                const double d = std::abs(x - y) / std::abs(y);
                worst = std::max(worst, d);
                EXPECT_LT(d, 2e-12) << what << " nu=" << fnu << " angle=" << angle;
            };
            near(a.phi, b.phi, "phi");
            near(a.arg, b.arg, "arg");
            near(a.zeta1 - a.zeta2, b.zeta1 - b.zeta2, "zeta1 - zeta2");
            near(a.asum, b.asum, "asum");
            near(a.bsum, b.bsum, "bsum");
        }
    }
    std::printf("largest relative difference across |w^2| = 0.25: %.3g\n", worst);
}

} // namespace

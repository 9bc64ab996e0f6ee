// The parameters of the uniform expansions (cunik, cunhj) against mpmath, and the leading-term
// under/overflow pre-test (cuoik).
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/large_points.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {
namespace {

using refdata::at;
using refdata::exponenttol;
using refdata::largepoints;

const MachineConstants mc = machineconstants();

cplx airy(cplx z, int id) {
    cplx ai;
    int nz = 0;
    int ierr = 0;
    cairy(z, id, 2, ai, nz, ierr);
    return ai;
}

// I = phi exp(-zeta1 + zeta2) sum u_k/nu^k and K = phi exp(zeta1 - zeta2) sum (-1)^k u_k/nu^k; the second
// call reuses the terms of the first.
TEST(Cunik, DebyeFormMatchesReference) {
    const auto rows = largepoints("cunik");
    ASSERT_GT(rows.size(), 40u);
    refdata::ErrorSummary summary("cunik I and K, relative");
    for (const auto& r : rows) {
        const cplx z = at(r, 0);
        const double nu = r.v[2];
        cplx phi, zeta1, zeta2, total, cwrk[16];
        int init = 0;
        cunik(z, nu, 1, 0, mc.tol, init, phi, zeta1, zeta2, total, cwrk);
        const cplx i = phi * std::exp(-zeta1 + zeta2) * total;
        ASSERT_GT(init, 0);
        cunik(z, nu, 2, 0, mc.tol, init, phi, zeta1, zeta2, total, cwrk);
        const cplx k = phi * std::exp(zeta1 - zeta2) * total;
        const double ei = std::abs(i - at(r, 3)) / std::abs(at(r, 3));
        const double ek = std::abs(k - at(r, 5)) / std::abs(at(r, 5));
        const double tol = exponenttol(nu, z, 4.0);
        EXPECT_LT(ei, tol) << "I(" << nu << ", " << z << ")";
        EXPECT_LT(ek, tol) << "K(" << nu << ", " << z << ")";
        summary.add(std::max(ei, ek), "order " + refdata::describe(nu, z));
    }
}

// J = phi (asum Ai(arg) + bsum Ai'(arg)) in the fourth quadrant: the Taylor series near the turning point
// and the Debye-polynomial sums away from it (both sides of |w^2| = 1/4 are in the data), checked with
// the exponent carried separately so that no Airy value underflows.
TEST(Cunhj, AiryFormMatchesReferenceOnBothSidesOfTheSeriesBoundary) {
    const auto rows = largepoints("cunhj");
    ASSERT_GT(rows.size(), 150u);
    int nearturning = 0;
    refdata::ErrorSummary summary("cunhj J, relative");
    for (const auto& r : rows) {
        const cplx z = at(r, 0);
        const double nu = r.v[2];
        cplx phi, arg, zeta1, zeta2, asum, bsum;
        cunhj(z, nu, 0, mc.tol, phi, arg, zeta1, zeta2, asum, bsum);
        const cplx j = phi * (asum * airy(arg, 0) + bsum * airy(arg, 1)) * std::exp(-zeta1 + zeta2);
        const cplx want = at(r, 3);
        summary.add(std::abs(j - want) / std::abs(want), "order " + refdata::describe(nu, z));
        EXPECT_LT(std::abs(j - want) / std::abs(want), exponenttol(nu, z, 4.0))
            << "J(" << nu << ", " << z << ")";
        // (2/3) arg^(3/2) is the exponent the caller splits into zeta1 - zeta2.
        const cplx e = (2.0 / 3.0) * arg * std::sqrt(arg);
        EXPECT_LT(std::abs(e - (zeta1 - zeta2)), exponenttol(nu, z, 8.0) * std::max(1.0, std::abs(e)));
        if (std::abs(1.0 - (z / nu) * (z / nu)) <= 0.25) ++nearturning;
    }
    EXPECT_GT(nearturning, 40);
}

TEST(Cunhj, TurningPointTakesTheSeriesWithZetaZero) {
    for (double nu : {86.5, 1000.0}) {
        cplx phi, arg, zeta1, zeta2, asum, bsum;
        cunhj(cplx(nu, 0.0), nu, 0, mc.tol, phi, arg, zeta1, zeta2, asum, bsum);
        EXPECT_EQ(arg, cplx(0.0, 0.0));
        EXPECT_EQ(zeta1, cplx(0.0, 0.0));
        EXPECT_EQ(zeta2, cplx(0.0, 0.0));
        // phi = (4 zeta/w^2)^(1/4) nu^(-1/3) with zeta/w^2 = 2^(-2/3) at the turning point.
        EXPECT_NEAR(phi.real(), std::pow(2.0, 1.0 / 3.0) / std::cbrt(nu), 1e-15);
    }
}

// For z/nu below 1000 tiny the exponent alone decides; both routines return the same guard values.
TEST(UniformParameters, TinyArgumentGivesGuardValues) {
    const double nu = 100.0;
    const double test = DBL_MIN * 1.0e3;
    const cplx z(nu * test * 0.5, -nu * test * 0.25);
    const cplx zeta1(2.0 * std::abs(std::log(test)) + nu, 0.0);
    cplx phi, zeta1k, zeta2k, total, cwrk[16];
    int init = 0;
    cunik(z, nu, 1, 0, mc.tol, init, phi, zeta1k, zeta2k, total, cwrk);
    EXPECT_EQ(phi, cplx(1.0, 0.0));
    EXPECT_EQ(zeta1k, zeta1);
    EXPECT_EQ(zeta2k, cplx(nu, 0.0));
    cplx arg, zeta1h, zeta2h, asum, bsum;
    cunhj(z, nu, 0, mc.tol, phi, arg, zeta1h, zeta2h, asum, bsum);
    EXPECT_EQ(phi, cplx(1.0, 0.0));
    EXPECT_EQ(arg, cplx(1.0, 0.0));
    EXPECT_EQ(zeta1h, zeta1);
    EXPECT_EQ(zeta2h, cplx(nu, 0.0));

    // cuoik reads them as certain underflow of I and overflow of K, on either side of the sqrt(3) line.
    for (const cplx zz : {z, cplx(z.real() * 1e-3, z.real())}) {
        cplx y[3] = {1.0, 1.0, 1.0};
        int nuf = 0;
        cuoik(zz, nu, 1, 1, 3, y, nuf, mc.tol, mc.elim, mc.alim);
        EXPECT_EQ(nuf, 3);
        EXPECT_EQ(y[0], cplx(0.0, 0.0));
        cuoik(zz, nu, 1, 2, 3, y, nuf, mc.tol, mc.elim, mc.alim);
        EXPECT_EQ(nuf, -1);
    }
}

// Runs of I straddling underflow: the pre-test zeroes exactly the highest members whose true magnitude
// is below the double range, and a K run is never cut: none or all of it.
TEST(Cuoik, ZeroesUnderflowingTailOfIAndAllOrNothingOfK) {
    const auto rows = largepoints("under");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& r : rows) {
        const cplx z = at(r, 0);
        const double nu = r.v[2];
        for (int kode : {1, 2}) {
            cplx y[5];
            for (auto& v : y) v = cplx(7.0, 7.0);
            int nuf = 0;
            // kode 2 scales I by exp(-Re z): shift the true magnitudes accordingly.
            const double shift = kode == 2 ? -z.real() / std::log(10.0) : 0.0;
            cuoik(z, nu, kode, 1, 5, y, nuf, mc.tol, mc.elim, mc.alim);
            ASSERT_GE(nuf, 0);
            for (int k = 0; k < 5; ++k) {
                const double lg = r.v[3 + k] + shift;
                if (k >= 5 - nuf) {
                    EXPECT_EQ(y[k], cplx(0.0, 0.0));
                    EXPECT_LT(lg, -303.0) << "member " << k << " of I(" << nu << ", " << z << ")";
                } else {
                    EXPECT_EQ(y[k], cplx(7.0, 7.0));
                    EXPECT_GT(lg, -306.5) << "member " << k << " of I(" << nu << ", " << z << ")";
                }
            }
        }
    }
    // K(nu, x) grows with the order: at x = 947.5 the run 700.5..704.5 runs from about exp(-702.2), below
    // the module's underflow bound, to exp(-699.5), above it, and the pre-test leaves the whole run to
    // the caller; at x = 960 every member is below exp(-714) and the whole run is zero.
    for (const auto& [x, expect] : {std::pair{947.5, 0}, std::pair{960.0, 5}}) {
        cplx y[5];
        int nuf = -9;
        cuoik(cplx(x, 0.0), 700.5, 1, 2, 5, y, nuf, mc.tol, mc.elim, mc.alim);
        EXPECT_EQ(nuf, expect) << x;
    }
}

} // namespace
} // namespace velmora::complexbessel

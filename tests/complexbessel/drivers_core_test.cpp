// The J and H drivers for orders below the uniform-expansion range: accuracy against high-precision
// references in all four quadrants, the closed forms of half-integer orders, the symmetries and the
// recurrence that a run of members must satisfy, and the special arguments of the interface.
#include "complexbessel/complexbessel.hpp"
#include "core_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace velmora::complexbessel {
namespace {

using testing::checkrun;
using testing::corepoints;

const dp pi = std::acos(-1.0);

// Normwise error at most 5e-13 against the reference, and nz consistent with the zeroed members.
TEST(Drivers, MatchReferenceInAllQuadrants) {
    for (const char* routine : {"cbesj", "cbesh1", "cbesh2"}) {
        const auto points = corepoints(routine);
        ASSERT_GT(points.size(), 50u) << routine;
        dp worst = 0.0;
        for (const auto& p : points) {
            cplx y[8];
            int nz = -9, ierr = -9;
            if (routine[4] == 'j') {
                cbesj(p.z, p.fnu, p.kode, p.n, y, nz, ierr);
            } else {
                cbesh(p.z, p.fnu, p.kode, routine[5] - '0', p.n, y, nz, ierr);
            }
            ASSERT_EQ(ierr, 0) << p.text;
            const auto r = checkrun(p.expected, y, nz);
            EXPECT_TRUE(r.underflowconsistent) << p.text << " nz = " << nz;
            EXPECT_LE(r.error, 5.0e-13) << p.text;
            worst = std::max(worst, r.error);
        }
        char worsttext[32];
        std::snprintf(worsttext, sizeof worsttext, "%.3e", worst);
        RecordProperty(std::string(routine) + "_worst", worsttext);
    }
}

// J comes from I of the argument rotated onto the imaginary axis, so the real results carry a few units
// of rounding from the phase factor and the normalisation, including an imaginary part of that size.
TEST(Drivers, HalfIntegerClosedForms) {
    for (const dp x : {0.125, 1.0, 7.5, 40.25}) {
        const dp s = std::sqrt(2.0 / (pi * x));
        cplx j[2], h[1];
        int nz = 0, ierr = 0;
        cbesj(cplx(x, 0.0), 0.5, 1, 2, j, nz, ierr);
        EXPECT_LE(std::abs(j[0] - s * std::sin(x)), 1e-14 * s) << x;
        EXPECT_LE(std::abs(j[1] - s * (std::sin(x) / x - std::cos(x))), 1e-14 * s * (1.0 + 1.0 / x)) << x;
        cbesh(cplx(x, 0.0), 0.5, 1, 1, 1, h, nz, ierr);
        const cplx expected = cplx(0.0, -s) * std::exp(cplx(0.0, x));
        EXPECT_LE(std::abs(h[0] - expected), 4e-16 * s) << x;
    }
}

// For a run of five members C(nu+1) = (2 nu / z) C(nu) - C(nu-1) holds to working precision.
TEST(Drivers, RunsSatisfyTheThreeTermRecurrence) {
    for (const cplx z : {cplx(3.0, -0.5), cplx(-25.0, 4.0), cplx(60.0, -0.25), cplx(0.5, 12.0)}) {
        for (const dp fnu : {0.5, 18.5, 63.5}) {
            cplx c[3][5];
            int nz = 0, ierr = 0;
            cbesj(z, fnu, 1, 5, c[0], nz, ierr);
            cbesh(z, fnu, 1, 1, 5, c[1], nz, ierr);
            cbesh(z, fnu, 1, 2, 5, c[2], nz, ierr);
            for (auto& run : c) {
                for (int k = 1; k + 1 < 5; ++k) {
                    const cplx lhs = run[k + 1] + run[k - 1];
                    const cplx rhs = 2.0 * (fnu + k) / z * run[k];
                    const dp scale = std::abs(run[k + 1]) + std::abs(run[k - 1]) + std::abs(rhs);
                    EXPECT_LE(std::abs(lhs - rhs), 1e-13 * scale) << z << " " << fnu << " " << k;
                }
            }
        }
    }
}

TEST(Drivers, ConjugateSymmetry) {
    for (const cplx z : {cplx(3.0, 0.5), cplx(-25.0, 4.0), cplx(0.25, 60.0), cplx(-0.75, 0.5)}) {
        cplx a[5], b[5], h1[5], h2[5];
        int nz = 0, ierr = 0;
        cbesj(z, 2.5, 1, 5, a, nz, ierr);
        cbesj(std::conj(z), 2.5, 1, 5, b, nz, ierr);
        cbesh(z, 2.5, 1, 1, 5, h1, nz, ierr);
        cbesh(std::conj(z), 2.5, 1, 2, 5, h2, nz, ierr);
        for (int k = 0; k < 5; ++k) {
            EXPECT_LE(std::abs(std::conj(a[k]) - b[k]), 1e-15 * std::abs(a[k])) << z;
            EXPECT_LE(std::abs(std::conj(h1[k]) - h2[k]), 1e-15 * std::abs(h1[k])) << z;
        }
    }
}

// On the real axis the sign of a zero imaginary part must not matter: the rotation into the right half
// plane is a complex product, which gives both signs the same rotated argument. (The Airy-type
// expansions behind the orders above 85.9 are sensitive to that sign.)
TEST(Drivers, SignOfAZeroImaginaryPartDoesNotMatter) {
    for (const dp x : {3.0, 108.6}) {
        for (const dp fnu : {2.5, 40.5, 90.5}) {
            cplx a[5] = {}, b[5] = {};
            int nza = 0, nzb = 0, ierra = 0, ierrb = 0;
            cbesj(cplx(x, 0.0), fnu, 1, 5, a, nza, ierra);
            cbesj(cplx(x, -0.0), fnu, 1, 5, b, nzb, ierrb);
            EXPECT_EQ(ierra, ierrb);
            for (int k = 0; k < 5; ++k) EXPECT_EQ(a[k], b[k]) << x << " " << fnu;
            for (int m = 1; m <= 2; ++m) {
                cbesh(cplx(x, 0.0), fnu, 1, m, 5, a, nza, ierra);
                cbesh(cplx(x, -0.0), fnu, 1, m, 5, b, nzb, ierrb);
                EXPECT_EQ(ierra, ierrb);
                for (int k = 0; k < 5; ++k) EXPECT_EQ(a[k], b[k]) << x << " " << fnu << " m = " << m;
            }
        }
    }
}

TEST(Drivers, Kode2IsKode1TimesTheExponentialFactor) {
    for (const cplx z : {cplx(3.0, -0.5), cplx(-25.0, 4.0), cplx(0.5, 12.0)}) {
        cplx j1[5], j2[5], h1[5], h2[5];
        int nz = 0, ierr = 0;
        cbesj(z, 7.5, 1, 5, j1, nz, ierr);
        cbesj(z, 7.5, 2, 5, j2, nz, ierr);
        for (int m = 1; m <= 2; ++m) {
            cbesh(z, 7.5, 1, m, 5, h1, nz, ierr);
            cbesh(z, 7.5, 2, m, 5, h2, nz, ierr);
            const cplx factor = std::exp(cplx(0.0, -(3.0 - 2.0 * m)) * z);
            for (int k = 0; k < 5; ++k)
                EXPECT_LE(std::abs(h1[k] * factor - h2[k]), 1e-14 * std::abs(h2[k])) << z << " m = " << m;
        }
        for (int k = 0; k < 5; ++k)
            EXPECT_LE(std::abs(j1[k] * std::exp(-std::abs(z.imag())) - j2[k]), 1e-14 * std::abs(j2[k])) << z;
    }
}

TEST(Drivers, ZeroArgument) {
    cplx y[3];
    int nz = -1, ierr = -1;
    cbesj(cplx(0.0, 0.0), 0.0, 1, 3, y, nz, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(y[0], cplx(1.0, 0.0));
    EXPECT_EQ(y[1], cplx(0.0, 0.0));
    EXPECT_EQ(y[2], cplx(0.0, 0.0));
    cbesj(cplx(0.0, 0.0), 1.5, 1, 3, y, nz, ierr);
    for (const cplx& v : y) EXPECT_EQ(v, cplx(0.0, 0.0));
    const cplx untouched(-3.0, 4.0);
    y[0] = untouched;
    cbesh(cplx(0.0, 0.0), 0.5, 1, 1, 1, y, nz, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(y[0], untouched);
}

TEST(Drivers, RangeOfTheArgument) {
    const cplx untouched(-3.0, 4.0);
    cplx y[2] = {untouched, untouched};
    int nz = -1, ierr = -1;
    cbesj(cplx(2.0e9, 0.0), 0.5, 1, 2, y, nz, ierr);
    EXPECT_EQ(ierr, 4);
    EXPECT_EQ(y[0], untouched);
    cbesh(cplx(0.0, 2.0e9), 0.5, 1, 1, 2, y, nz, ierr);
    EXPECT_EQ(ierr, 4);
    EXPECT_EQ(y[1], untouched);
    // Above 32768 the values are computed with reduced accuracy; J(1/2, x) is known in closed form.
    const dp x = 4.0e4;
    cbesj(cplx(x, 0.0), 0.5, 1, 1, y, nz, ierr);
    EXPECT_EQ(ierr, 3);
    EXPECT_NEAR(y[0].real(), std::sqrt(2.0 / (pi * x)) * std::sin(x), 1e-9);
    cbesh(cplx(x, 0.0), 0.5, 1, 2, 1, y, nz, ierr);
    EXPECT_EQ(ierr, 3);
    EXPECT_NEAR(std::abs(y[0]), std::sqrt(2.0 / (pi * x)), 1e-12);
    // H at 0 < |z| < 1000 tiny overflows.
    cbesh(cplx(1.0e-306, 0.0), 0.5, 1, 1, 1, y, nz, ierr);
    EXPECT_EQ(ierr, 2);
    EXPECT_EQ(nz, 0);
}

} // namespace
} // namespace velmora::complexbessel

// The Airy functions Ai, Ai' of complex argument against mpmath, and cairy's error codes.
#include "complexbessel/airypair.hpp"
#include "complexbessel/complexbessel.hpp"
#include "complexbessel/large_points.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmora::complexbessel {
namespace {

using refdata::at;
using refdata::largepoints;

struct AiryResult {
    cplx ai;
    int nz;
    int ierr;
};

AiryResult airy(cplx z, int id, int kode) {
    AiryResult r{cplx(-99.0, -99.0), -9, -9};
    cairy(z, id, kode, r.ai, r.nz, r.ierr);
    return r;
}

// Size of Ai (id 0) or Ai' (id 1) away from the zeros: the envelope |z|^(-/+1/4)/sqrt(pi) on the
// oscillating side of the negative real axis, where the zeros make a relative measure unfair.
double envelope(cplx z, int id, cplx value) {
    const double az = std::abs(z);
    if (z.real() < 0.0 && std::abs(z.imag()) < 1.0)
        return std::max(std::abs(value),
                        std::pow(std::max(az, 1.0), id == 0 ? -0.25 : 0.25) / std::sqrt(std::numbers::pi));
    return std::abs(value);
}

// Tolerance relative to the size of the function. It grows with |zeta| = (2/3)|z|^(3/2), whose rounding
// becomes the relative error of exp(-zeta); its base of 32 units covers the normalisation of Miller's
// recurrence for I, through which the left half plane is reached. Where the K route takes the small-
// argument series of K (|zeta| <= 2), that series cancels by about exp(2 Re zeta) on the right of the
// imaginary axis (some 190 units at zeta = 1.9), which the bound 8 exp(2 Re zeta) units allows for.
double tolerance(cplx z) {
    const cplx zeta = 2.0 / 3.0 * z * std::sqrt(z);
    double units = 32.0 * std::max(1.0, std::abs(zeta));
    if (std::abs(zeta) <= 2.0) units = std::max(units, 8.0 * std::exp(2.0 * zeta.real()));
    return units * DBL_EPSILON;
}

// Points inside and on the series disc |z| <= 1, just outside it, on the negative real axis and in both
// half planes; kode 1 and 2.
TEST(Cairy, MatchesReference) {
    const auto rows = largepoints("airy");
    ASSERT_GT(rows.size(), 80u);
    refdata::ErrorSummary summary("cairy, relative to the size of the function");
    for (const auto& r : rows) {
        const cplx z = at(r, 0);
        const int id = static_cast<int>(r.v[2]);
        const int kode = static_cast<int>(r.v[3]);
        const cplx want = at(r, 4);
        const AiryResult got = airy(z, id, kode);
        ASSERT_EQ(got.ierr, 0) << z;
        const double tol = tolerance(z);
        summary.add(std::abs(got.ai - want) / envelope(z, id, want),
                    (id == 0 ? "Ai, kode " : "Ai', kode ") + refdata::describe(kode, z));
        EXPECT_LT(std::abs(got.ai - want) / envelope(z, id, want), tol)
            << "id " << id << " kode " << kode << " z " << z;
        EXPECT_EQ(got.nz, 0);
    }
}

// The pair evaluation that the expansions use meets the same references as cairy with kode 2, by the
// K route and, around the negative real axis and the rays arg z = -+2 pi/3, by the Maclaurin series;
// the references include points on both sides of the series region's radius and of its edge in
// |zeta| + Re zeta.
TEST(Airypair, MatchesReference) {
    int checked = 0;
    for (const auto& r : largepoints("airy")) {
        if (static_cast<int>(r.v[3]) != 2) continue;
        const cplx z = at(r, 0);
        const int id = static_cast<int>(r.v[2]);
        cplx ai, dai;
        airypair(z, ai, dai);
        const cplx got = id == 0 ? ai : dai;
        const cplx want = at(r, 4);
        EXPECT_LT(std::abs(got - want) / envelope(z, id, want), tolerance(z)) << "id " << id << " z " << z;
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

// z = 0 and anything closer than 1000 tiny give Ai(0) and Ai'(0) exactly.
TEST(Cairy, ZeroAndTinyArguments) {
    for (const cplx z : {cplx(0.0, 0.0), cplx(1.0e-306, -1.0e-307)}) {
        EXPECT_EQ(airy(z, 0, 1).ai, cplx(0.3550280538878172, 0.0));
        EXPECT_EQ(airy(z, 1, 1).ai, cplx(-0.2588194037928068, 0.0));
    }
}

// |z| = 1 is on the series side, its successor on the K side: the two methods meet there.
TEST(Cairy, SeriesAndKRouteAgreeAcrossUnitCircle) {
    for (const cplx dir : {cplx(1.0, 0.0), cplx(-1.0, 0.0), cplx(0.0, 1.0), cplx(0.6, -0.8)}) {
        const cplx on = dir / std::abs(dir);
        const cplx out = on * std::nextafter(1.0, 2.0);
        for (int id : {0, 1}) {
            const cplx a = airy(on, id, 1).ai;
            const cplx b = airy(out, id, 1).ai;
            EXPECT_LT(std::abs(a - b), 16.0 * DBL_EPSILON * envelope(on, id, a)) << dir << " id " << id;
        }
    }
}

// On the negative real axis zeta is purely imaginary and Ai, Ai' are real.
TEST(Cairy, RealOnNegativeAxis) {
    for (double x : {-1.5, -7.25, -40.0}) {
        for (int id : {0, 1}) {
            const cplx a = airy(cplx(x, 0.0), id, 1).ai;
            EXPECT_LT(std::abs(a.imag()), 1e-14 * std::pow(-x, 0.25)) << x << " id " << id;
        }
    }
}

TEST(Cairy, ScaledEqualsUnscaledTimesExpZeta) {
    for (const cplx z : {cplx(0.4, 0.7), cplx(3.0, -2.0), cplx(-6.0, 1.0), cplx(20.0, 35.0)}) {
        const cplx zeta = 2.0 / 3.0 * z * std::sqrt(z);
        for (int id : {0, 1}) {
            const cplx a1 = airy(z, id, 1).ai;
            const cplx a2 = airy(z, id, 2).ai;
            EXPECT_LT(std::abs(a1 * std::exp(zeta) - a2), 1e-13 * std::abs(a2)) << z << " id " << id;
        }
    }
}

TEST(Cairy, ErrorCodes) {
    // Bad id or kode, or a NaN or infinite component of z: ierr 1, ai untouched.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        cplx z;
        int id, kode;
    } inputerrors[] = {
        {cplx(1.0, 1.0), 2, 1},  {cplx(1.0, 1.0), -1, 1}, {cplx(1.0, 1.0), 0, 3},
        {cplx(1.0, 1.0), 1, 0},  {cplx(nan, 0.0), 0, 1},  {cplx(0.5, nan), 1, 2},
        {cplx(-inf, 0.0), 0, 1}, {cplx(2.0, inf), 1, 1},  {cplx(inf, -inf), 0, 2},
    };
    for (const auto& c : inputerrors) {
        const AiryResult r = airy(c.z, c.id, c.kode);
        EXPECT_EQ(r.ierr, 1) << c.z << " id " << c.id << " kode " << c.kode;
        EXPECT_EQ(r.nz, 0) << c.z;
        EXPECT_EQ(r.ai, cplx(-99.0, -99.0)) << c.z;
    }
    // |z| above 1024: computed with ierr 3; above 1048576: ierr 4 and no value.
    const AiryResult big = airy(cplx(0.0, 1100.0), 0, 2);
    EXPECT_EQ(big.ierr, 3);
    EXPECT_TRUE(std::isfinite(big.ai.real()) && std::abs(big.ai) > 0.0);
    const AiryResult huge = airy(cplx(-1.1e6, 0.0), 1, 2);
    EXPECT_EQ(huge.ierr, 4);
    EXPECT_EQ(huge.nz, 0);
    EXPECT_EQ(huge.ai, cplx(-99.0, -99.0));
    // Ai(600) is below the double range: zero with nz 1.
    const AiryResult under = airy(cplx(600.0, 0.0), 0, 1);
    EXPECT_EQ(under.ierr, 0);
    EXPECT_EQ(under.nz, 1);
    EXPECT_EQ(under.ai, cplx(0.0, 0.0));
}

} // namespace
} // namespace velmora::complexbessel

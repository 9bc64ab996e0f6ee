// K-function core and the shared helpers: cbknu against high-precision references across its method
// boundaries, and the helpers' own cases.
#include "complexbessel/complexbessel_internal.hpp"
#include "core_points.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {
namespace {

using testing::checkrun;
using testing::corepoints;

const MachineConstants mc = machineconstants();

TEST(MachineConstants, DerivedFromTheDoubleFormat) {
    EXPECT_EQ(mc.tol, 2.220446049250313e-16);
    EXPECT_DOUBLE_EQ(mc.elim, 700.9217936944459);
    EXPECT_DOUBLE_EQ(mc.alim, 664.8716455337102);
    EXPECT_DOUBLE_EQ(mc.dig, 15.653559774527022);
    EXPECT_DOUBLE_EQ(mc.rl, 21.784271729432426);
    EXPECT_DOUBLE_EQ(mc.fnul, 85.92135864716212);
}

TEST(Cuchk, FlagsOnlyAValueThatWouldLoseItsPhase) {
    const dp ascle = 1.0e3 * DBL_MIN / mc.tol;
    int nz = -1;
    cuchk(cplx(2.0 * ascle, 3.0 * ascle), nz, ascle, mc.tol); // both components above ascle
    EXPECT_EQ(nz, 0);
    cuchk(cplx(0.5 * ascle, 1.0), nz, ascle, mc.tol); // far more than a precision apart
    EXPECT_EQ(nz, 0);
    cuchk(cplx(0.5 * ascle, 0.75 * ascle), nz, ascle, mc.tol); // the smaller part would flush
    EXPECT_EQ(nz, 1);
}

// Worst normwise error of cbknu over the reference set, in units of tol. The tolerance allows the growth
// of rounding errors through up to 80 recurrence steps and the exponent of exp(-z) near |z| = 700.
TEST(Cbknu, MatchesReferenceAcrossMethodBoundaries) {
    const auto points = corepoints("cbknu");
    ASSERT_GT(points.size(), 100u);
    dp worst = 0.0;
    std::string worstrow;
    for (const auto& p : points) {
        cplx y[16];
        int nz = -9;
        cbknu(p.z, p.fnu, p.kode, p.n, y, nz, mc.tol, mc.elim, mc.alim);
        const auto r = checkrun(p.expected, y, nz);
        EXPECT_TRUE(r.underflowconsistent) << p.text << " nz = " << nz;
        EXPECT_LE(r.error, 2.0e-13) << p.text;
        if (r.error > worst) {
            worst = r.error;
            worstrow = p.text;
        }
    }
    RecordProperty("worst_error_in_tol", std::to_string(worst / mc.tol) + " at " + worstrow);
}

TEST(Cbknu, UnderflowingLeadingMembersAreZeroAndCounted) {
    // K(76..85, 702.5) straddles the underflow threshold exp(-elim): the lower orders go first.
    cplx y[10];
    int nz = 0;
    cbknu(cplx(702.5, 0.0), 76.0, 1, 10, y, nz, mc.tol, mc.elim, mc.alim);
    ASSERT_GT(nz, 0);
    ASSERT_LT(nz, 10);
    for (int k = 0; k < nz; ++k) EXPECT_EQ(y[k], cplx(0.0, 0.0));
    for (int k = nz; k < 10; ++k) EXPECT_GT(std::abs(y[k]), 0.0);
}

TEST(Cbknu, HalfIntegerOrdersTakeTheClosedForm) {
    // K(1/2, 1) = sqrt(pi/2) e^-1 and K(3/2, 1) = 2 K(1/2, 1).
    const dp k12 = std::sqrt(std::acos(-1.0) / 2.0) * std::exp(-1.0);
    cplx y[2];
    int nz = -1;
    cbknu(cplx(1.0, 0.0), 0.5, 1, 2, y, nz, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 0);
    EXPECT_NEAR(y[0].real(), k12, 2.0 * DBL_EPSILON * k12);
    EXPECT_NEAR(y[1].real(), 2.0 * k12, 4.0 * DBL_EPSILON * k12);
    EXPECT_EQ(y[0].imag(), 0.0);
}

TEST(Cbknu, Kode2IsKode1TimesExpZ) {
    for (const cplx z : {cplx(1.25, -1.5), cplx(7.0, 3.0), cplx(40.0, -30.0)}) {
        cplx y1[5], y2[5];
        int nz1 = 0, nz2 = 0;
        cbknu(z, 2.3, 1, 5, y1, nz1, mc.tol, mc.elim, mc.alim);
        cbknu(z, 2.3, 2, 5, y2, nz2, mc.tol, mc.elim, mc.alim);
        for (int k = 0; k < 5; ++k) EXPECT_LE(std::abs(y1[k] * std::exp(z) - y2[k]), 1e-14 * std::abs(y2[k]));
    }
}

TEST(Gamln, TableAndSeriesPaths) {
    EXPECT_EQ(gamln(1.0), 0.0);
    EXPECT_EQ(gamln(2.0), 0.0);
    EXPECT_NEAR(gamln(100.0), 359.13420536957539878, 1e-13); // ln(99!) from the table
    // Shifted to 7.5: the shift costs a few units of rounding in the difference of the logarithms.
    EXPECT_NEAR(gamln(0.5), 0.57236494292470008707, 4e-15);
    EXPECT_NEAR(gamln(150.5), 602.51395487058541195, 2e-13); // Stirling series directly
    EXPECT_NEAR(gamln(101.0), 363.73937555556349014, 1e-13); // just past the table
    EXPECT_NEAR(gamln(7.25), 7.0521854507385394449, 2e-15);
    EXPECT_NEAR(gamln(1e-8), 18.420680738180208884, 1e-14);
}

TEST(Gamln, NonPositiveArgumentIsReportedOnStandardOutput) {
    ::testing::internal::CaptureStdout();
    const dp v = gamln(0.0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " ** ERROR: Zero or -ve argument for function GAMLN **\r\n");
    EXPECT_TRUE(std::isnan(v));
}

TEST(Cs1s2, ZeroKTermIsLeftAloneAndOnlyMagnitudesAreTested) {
    const dp ascle = 1.0e3 * DBL_MIN / mc.tol;
    cplx s1(0.0, 0.0), s2(1.0, 2.0);
    int nz = -1, iuf = 0;
    cs1s2(cplx(-3.0, 1.0), s1, s2, nz, ascle, mc.alim, iuf);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(s1, cplx(0.0, 0.0));
    EXPECT_EQ(s2, cplx(1.0, 2.0));
    EXPECT_EQ(iuf, 0);
    s2 = cplx(0.5 * ascle, 0.0);
    cs1s2(cplx(-3.0, 1.0), s1, s2, nz, ascle, mc.alim, iuf);
    EXPECT_EQ(nz, 1);
    EXPECT_EQ(s2, cplx(0.0, 0.0));
}

TEST(Cs1s2, RescalesTheKTermFromExpZToExpMinusZ) {
    const dp ascle = 1.0e3 * DBL_MIN / mc.tol;
    const cplx zr(2.0, 0.5);
    cplx s1(1.5, -0.25), s2(1.0, 0.0);
    int nz = -1, iuf = 0;
    cs1s2(zr, s1, s2, nz, ascle, mc.alim, iuf);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(iuf, 1);
    EXPECT_LE(std::abs(s1 - cplx(1.5, -0.25) * std::exp(-2.0 * zr)), 1e-15);
    // A K term whose rescaled value would fall below exp(-alim) is dropped.
    s1 = cplx(1.0, 0.0);
    iuf = 0;
    cs1s2(cplx(400.0, 0.0), s1, s2, nz, ascle, mc.alim, iuf);
    EXPECT_EQ(s1, cplx(0.0, 0.0));
    EXPECT_EQ(iuf, 0);
}

TEST(Cshch, SinhAndCosh) {
    const cplx z(0.75, -2.0);
    cplx sh, ch;
    cshch(z, sh, ch);
    EXPECT_LE(std::abs(sh - std::sinh(z)), 1e-15);
    EXPECT_LE(std::abs(ch - std::cosh(z)), 1e-15);
}

} // namespace
} // namespace velmora::complexbessel

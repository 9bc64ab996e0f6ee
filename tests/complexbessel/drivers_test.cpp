// What the drivers cbesj and cbesh promise beyond accuracy: the failure codes and what they leave in
// cy, the placement of underflowed members, the argument zero, the kode 2 scaling, the symmetries of
// the two half planes, the recurrence across a run and the closed forms of half-integer orders.
#include "complexbessel/complexbessel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using velmora::complexbessel::cbesh;
using velmora::complexbessel::cbesj;
using velmora::complexbessel::cplx;

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr int maxn = 8;
const cplx sentinel(-12345.0, 6789.0);

// One driver call: kind 0 is cbesj, 1 and 2 are cbesh with m = 1, 2 (m is given apart for the
// input-error cases that pass an invalid m).
struct Call {
    int kind;
    cplx z;
    double fnu;
    int kode = 1;
    int n = 5;
    int m = -1; // -1: m from kind
};

struct Result {
    cplx cy[maxn];
    int nz = -99;
    int ierr = -99;
};

Result call(const Call& c) {
    Result r;
    std::fill(std::begin(r.cy), std::end(r.cy), sentinel);
    if (c.kind == 0)
        cbesj(c.z, c.fnu, c.kode, c.n, r.cy, r.nz, r.ierr);
    else
        cbesh(c.z, c.fnu, c.kode, c.m != -1 ? c.m : c.kind, c.n, r.cy, r.nz, r.ierr);
    return r;
}

std::string describe(const Call& c) {
    const char* names[] = {"cbesj", "cbesh m=1", "cbesh m=2"};
    return std::string(names[c.kind]) + " z=(" + std::to_string(c.z.real()) + "," +
           std::to_string(c.z.imag()) + ") fnu=" + std::to_string(c.fnu) + " kode=" + std::to_string(c.kode) +
           " n=" + std::to_string(c.n);
}

bool untouched(const Result& r) {
    return std::all_of(std::begin(r.cy), std::end(r.cy), [](cplx v) { return v == sentinel; });
}

// Largest |a_k - b_k| over the run relative to the largest |b_k|.
double normwise(const cplx* a, const cplx* b, int n) {
    double diff = 0.0, scale = 0.0;
    for (int k = 0; k < n; ++k) {
        diff = std::max(diff, std::abs(a[k] - b[k]));
        scale = std::max(scale, std::abs(b[k]));
    }
    return diff / scale;
}

TEST(BesselDrivers, InputErrorsLeaveCyUnwritten) {
    const cplx z(1.5, -0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Call> calls = {
        {0, z, -0.5},
        {0, z, 1.0, 3},
        {0, z, 1.0, 0},
        {0, z, 1.0, 1, 0},
        {0, z, 1.0, 1, -2},
        {1, z, -1e-300},
        {1, z, 1.0, 3},
        {1, z, 1.0, 1, 0},
        {1, z, 1.0, 1, 5, 0},
        {1, z, 1.0, 1, 5, 3},
        {1, cplx(0, 0), 0.0},
        {2, cplx(0, 0), 2.5},
        {2, cplx(-0.0, 0.0), 0.5, 2},
        // a NaN or infinite order or argument component; H(1) of order NaN at 1 once never returned
        {0, z, nan},
        {0, z, inf, 1, 1},
        {0, cplx(nan, 0.0), 0.5},
        {0, cplx(1.0, -inf), 0.5, 2},
        {1, cplx(1.0, 0.0), nan, 1, 1},
        {1, z, inf},
        {1, cplx(0.5, nan), 2.5},
        {1, cplx(-inf, 1.0), 0.5},
        {2, z, -nan, 2},
        {2, cplx(nan, nan), 0.0},
        {2, cplx(3.0, inf), 100.5},
    };
    for (const Call& c : calls) {
        const Result r = call(c);
        EXPECT_EQ(r.ierr, 1) << describe(c);
        EXPECT_EQ(r.nz, 0) << describe(c);
        EXPECT_TRUE(untouched(r)) << describe(c);
    }
}

// |z| or the highest order above 1073741823.5 is refused without output; above 32767.999992370605 it
// is computed with a warning, at an accuracy set by the reduction of the argument (about |z| eps).
TEST(BesselDrivers, RangeLimits) {
    for (const Call& c :
         {Call{0, cplx(2.0e9, 0.0), 0.5}, Call{1, cplx(0.0, -2.0e9), 0.5}, Call{2, cplx(1.5e9, 1.5e9), 3.0},
          Call{0, cplx(1.0, 0.0), 1073741820.0}, Call{1, cplx(1.0, 1.0), 1073741824.0, 1, 1}}) {
        const Result r = call(c);
        EXPECT_EQ(r.ierr, 4) << describe(c);
        EXPECT_EQ(r.nz, 0) << describe(c);
        EXPECT_TRUE(untouched(r)) << describe(c);
    }
    const double below = 32767.999992370605;
    EXPECT_EQ(call({0, cplx(below, 0.0), 0.5, 1, 1}).ierr, 0);
    EXPECT_EQ(call({0, cplx(std::nextafter(below, 4e4), 0.0), 0.5, 1, 1}).ierr, 3);

    // J(1/2, 4e4) = sqrt(2/(pi x)) sin x and H(1)(5/2, 4e4 - 3i), reference values from mpmath
    Result r = call({0, cplx(4.0e4, 0.0), 0.5, 1, 1});
    EXPECT_EQ(r.ierr, 3);
    EXPECT_NEAR(r.cy[0].real(), 0.0037761468916849001806, 1e-10 * 0.004);
    r = call({1, cplx(4.0e4, -3.0), 2.5, 1, 1});
    EXPECT_EQ(r.ierr, 3);
    EXPECT_LT(std::abs(r.cy[0] - cplx(-0.075848844872317582794, 0.025840304183171116834)), 1e-10 * 0.08);

    // the highest order 4e4: computed, flagged, consistent across the run
    for (const Call& c : {Call{0, cplx(4.0e4, -1.0), 39996.0}, Call{1, cplx(4.1e4, 2.0), 39996.5}}) {
        r = call(c);
        EXPECT_EQ(r.ierr, 3) << describe(c);
        EXPECT_EQ(r.nz, 0) << describe(c);
        for (int k = 1; k < 4; ++k) {
            const cplx rec = 2.0 * (c.fnu + k) / c.z * r.cy[k] - r.cy[k - 1];
            EXPECT_LT(std::abs(rec - r.cy[k + 1]), 1e-9 * std::abs(r.cy[k + 1])) << describe(c) << " k=" << k;
        }
    }
}

TEST(BesselDrivers, ZeroArgument) {
    for (int kode : {1, 2}) {
        Result r = call({0, cplx(0.0, 0.0), 0.0, kode, 3});
        EXPECT_EQ(r.ierr, 0);
        EXPECT_EQ(r.nz, 0);
        EXPECT_EQ(r.cy[0], cplx(1.0, 0.0));
        EXPECT_EQ(r.cy[1], cplx(0.0, 0.0));
        EXPECT_EQ(r.cy[2], cplx(0.0, 0.0));
        EXPECT_EQ(r.cy[3], sentinel); // nothing beyond n is written
        r = call({0, cplx(0.0, 0.0), 0.5, kode, 4});
        EXPECT_EQ(r.ierr, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(r.cy[k], cplx(0.0, 0.0));
    }
}

// Overflow of the result: ierr 2 with nz 0; in the cases found before any work cy is not written.
TEST(BesselDrivers, OverflowReported) {
    for (const Call& c : {Call{1, cplx(1e-306, 0.0), 0.0}, Call{2, cplx(0.0, -2e-305), 2.5},
                          Call{1, cplx(1e-210, 0.0), 1.5, 1, 1}, Call{1, cplx(1e-3, 0.0), 80.0}}) {
        const Result r = call(c);
        EXPECT_EQ(r.ierr, 2) << describe(c);
        EXPECT_EQ(r.nz, 0) << describe(c);
        EXPECT_TRUE(untouched(r)) << describe(c);
    }
    // found during the computation: cy may be partly written
    for (const Call& c :
         {Call{0, cplx(1.0, 720.0), 0.0}, Call{0, cplx(3.0, -715.0), 10.5}, Call{1, cplx(1.0, -720.0), 0.0},
          Call{2, cplx(-2.0, 720.0), 1.0}, Call{1, cplx(-0.5, 0.0), 160.0}}) {
        const Result r = call(c);
        EXPECT_EQ(r.ierr, 2) << describe(c);
        EXPECT_EQ(r.nz, 0) << describe(c);
    }
    // just above the smallest accepted argument the result is finite: H(1)(0, 3e-305), from mpmath
    const Result r = call({1, cplx(3e-305, 0.0), 0.0, 1, 1});
    EXPECT_EQ(r.ierr, 0);
    EXPECT_LT(std::abs(r.cy[0] - cplx(1.0, -446.46512130642748958)), 8 * eps * 446.5);
}

// Underflowed members are (0, 0) and counted: for J the last ones; for H(1) with Im z > 0 (and H(2)
// with Im z < 0) the first ones. Scanning across the underflow threshold must show partial runs.
TEST(BesselDrivers, UnderflowPlacement) {
    struct Scan {
        int kind;
        cplx z0;      // first argument
        cplx dz;      // step of the argument
        double fnu0;  // first order
        double dfnu;  // step of the order
        bool leading; // zeros at the start of the run
    };
    const std::vector<Scan> scans = {
        {0, cplx(1e-3, 0.0), cplx(0, 0), 55.0, 0.5, false},
        {0, cplx(-2e-3, 1e-3), cplx(0, 0), 55.0, 0.5, false},
        {0, cplx(0.5, -0.5), cplx(0, 0), 125.0, 1.0, false},
        {1, cplx(0.0, 697.0), cplx(0.0, 0.1), 60.0, 0.0, true},
        {1, cplx(100.0, 694.0), cplx(0.0, 0.2), 100.5, 0.0, true},
        {2, cplx(0.0, -697.0), cplx(0.0, -0.1), 60.0, 0.0, true},
    };
    for (const Scan& s : scans) {
        bool partial = false;
        for (int i = 0; i < 60; ++i) {
            const Call c{s.kind, s.z0 + static_cast<double>(i) * s.dz, s.fnu0 + i * s.dfnu};
            const Result r = call(c);
            ASSERT_EQ(r.ierr, 0) << describe(c);
            ASSERT_GE(r.nz, 0) << describe(c);
            ASSERT_LE(r.nz, 5) << describe(c);
            for (int k = 0; k < 5; ++k) {
                const bool zero = s.leading ? k < r.nz : k >= 5 - r.nz;
                if (zero)
                    EXPECT_EQ(r.cy[k], cplx(0.0, 0.0)) << describe(c) << " nz=" << r.nz << " k=" << k;
                else
                    EXPECT_NE(r.cy[k], cplx(0.0, 0.0)) << describe(c) << " nz=" << r.nz << " k=" << k;
            }
            partial = partial || (r.nz > 0 && r.nz < 5);
        }
        EXPECT_TRUE(partial) << "no partial underflow found from " << describe({s.kind, s.z0, s.fnu0});
    }
}

// kode 2 equals kode 1 times exp(-|Im z|) for J, exp(-iz) for H(1) and exp(iz) for H(2); where the
// unscaled value overflows, the scaled one is still delivered.
TEST(BesselDrivers, ScaledResults) {
    const std::vector<cplx> zs = {cplx(0.7, 0.3),   cplx(-3.0, -2.5),   cplx(15.0, 40.0), cplx(-60.0, 5.0),
                                  cplx(0.2, -30.0), cplx(120.0, -1e-8), cplx(30.0, -0.5)};
    for (const cplx z : zs) {
        for (int kind : {0, 1, 2}) {
            for (double fnu : {0.0, 2.5, 20.3, 99.5, 160.0}) {
                const Result r1 = call({kind, z, fnu, 1});
                const Result r2 = call({kind, z, fnu, 2});
                const Call c{kind, z, fnu};
                if (r1.ierr != 0 || r1.nz != 0) continue; // not representable unscaled
                ASSERT_EQ(r2.ierr, 0) << describe(c);
                const cplx factor = kind == 0   ? cplx(std::exp(-std::abs(z.imag())), 0.0)
                                    : kind == 1 ? std::exp(cplx(0.0, -1.0) * z)
                                                : std::exp(cplx(0.0, 1.0) * z);
                cplx scaled[5];
                for (int k = 0; k < 5; ++k) scaled[k] = r1.cy[k] * factor;
                // While order and |z| stay below 85.92 both kodes take the same method, and only the
                // phases of size |z| that the continuation combines differ; beyond, the uniform
                // expansions give each its own truncation error, at the accuracy target there.
                const double fnul = 85.92135864716212;
                const double tol = std::max(fnu + 4, std::abs(z)) <= fnul ? (32 + std::abs(z)) * eps : 2e-12;
                EXPECT_LT(normwise(r2.cy, scaled, 5), tol) << describe(c);
            }
        }
    }
    // I0(800) exp(-800), I1(800) exp(-800) from mpmath: J(0, 800i) e^-800 and -i J(1, 800i) e^-800
    const Result big = call({0, cplx(0.0, 800.0), 0.0, 1, 2});
    EXPECT_EQ(big.ierr, 2);
    const Result r = call({0, cplx(0.0, 800.0), 0.0, 2, 2});
    EXPECT_EQ(r.ierr, 0);
    EXPECT_LT(std::abs(r.cy[0] - 0.014106945005869183979), 8 * eps * 0.0141);
    EXPECT_LT(std::abs(r.cy[1] - cplx(0.0, 0.014098125406526996648)), 8 * eps * 0.0141);
}

// J(nu, conj z) = conj J(nu, z) and H(2)(nu, conj z) = conj H(1)(nu, z): the two half planes are
// reached through conjugate rotations and must agree to working precision.
TEST(BesselDrivers, ConjugateSymmetry) {
    const std::vector<cplx> zs = {cplx(0.4, 1.1),   cplx(-1.9, 0.2),  cplx(3.0, 7.0),    cplx(-25.0, 2.0),
                                  cplx(90.0, 45.0), cplx(1e-3, 5e-4), cplx(-300.0, 0.1), cplx(2.0, 700.0)};
    for (const cplx z : zs) {
        for (double fnu : {0.0, 0.5, 3.3, 88.0, 250.5}) {
            const Result j = call({0, z, fnu});
            const Result jc = call({0, std::conj(z), fnu});
            const Result h1 = call({1, z, fnu});
            const Result h2c = call({2, std::conj(z), fnu});
            const Call c{0, z, fnu};
            ASSERT_EQ(j.ierr, jc.ierr) << describe(c);
            ASSERT_EQ(h1.ierr, h2c.ierr) << describe(c);
            ASSERT_EQ(j.nz, jc.nz) << describe(c);
            ASSERT_EQ(h1.nz, h2c.nz) << describe(c);
            cplx conjugated[5];
            if (j.ierr == 0 && j.nz < 5) {
                for (int k = 0; k < 5; ++k) conjugated[k] = std::conj(j.cy[k]);
                EXPECT_LT(normwise(jc.cy, conjugated, 5), 4 * eps) << describe(c);
            }
            if (h1.ierr == 0 && h1.nz < 5) {
                for (int k = 0; k < 5; ++k) conjugated[k] = std::conj(h1.cy[k]);
                EXPECT_LT(normwise(h2c.cy, conjugated, 5), 4 * eps) << describe(c);
            }
        }
    }
}

// C(nu+1) = (2 nu / z) C(nu) - C(nu-1) across a run of five, for every method of the drivers.
TEST(BesselDrivers, ThreeTermRecurrence) {
    const std::vector<Call> calls = {
        {0, cplx(1.5, 0.5), 0.3},      {0, cplx(-7.0, -3.0), 4.0},    {0, cplx(30.0, -2.0), 0.7},
        {0, cplx(12.0, 0.0), 40.5},    {0, cplx(150.0, -3.0), 95.5},  {0, cplx(-80.0, 60.0), 120.0},
        {1, cplx(0.8, -0.3), 0.2},     {1, cplx(-5.0, 2.0), 3.5},     {1, cplx(40.0, -10.0), 12.0},
        {1, cplx(100.0, -1e-8), 98.5}, {2, cplx(-60.0, -20.0), 90.0}, {2, cplx(500.0, 1.0), 620.5},
    };
    for (const Call& c : calls) {
        const Result r = call(c);
        ASSERT_EQ(r.ierr, 0) << describe(c);
        ASSERT_EQ(r.nz, 0) << describe(c);
        for (int k = 1; k < 4; ++k) {
            const cplx f = 2.0 * (c.fnu + k) / c.z;
            const cplx residual = f * r.cy[k] - r.cy[k - 1] - r.cy[k + 1];
            const double size = std::abs(f * r.cy[k]) + std::abs(r.cy[k - 1]) + std::abs(r.cy[k + 1]);
            EXPECT_LT(std::abs(residual), 64 * eps * size) << describe(c) << " k=" << k;
        }
    }
}

// Real x > 0: J(1/2, x) = sqrt(2/(pi x)) sin x, J(3/2, x) = sqrt(2/(pi x)) (sin x / x - cos x),
// H(1)(1/2, x) = -i sqrt(2/(pi x)) e^(ix), judged against the amplitude sqrt(2/(pi x)).
TEST(BesselDrivers, HalfIntegerClosedForms) {
    for (double x : {0.1, 1.0, 2.0, 2.5, 10.0, 21.9, 30.5, 100.0, 700.0, 5000.0}) {
        const long double xl = x;
        const long double amp = std::sqrt(2.0L / (3.14159265358979323846264338327950288L * xl));
        const long double s = std::sin(xl), c = std::cos(xl);
        Result j = call({0, cplx(x, 0.0), 0.5, 1, 2});
        ASSERT_EQ(j.ierr, 0);
        const long double j0 = amp * s, j1 = amp * (s / xl - c);
        double tol = 16 * eps * static_cast<double>(std::max(std::abs(j0), std::abs(j1)));
        EXPECT_NEAR(j.cy[0].real(), static_cast<double>(j0), tol) << "x=" << x;
        EXPECT_NEAR(j.cy[1].real(), static_cast<double>(j1), tol) << "x=" << x;
        EXPECT_NEAR(j.cy[0].imag(), 0.0, tol) << "x=" << x;
        Result h = call({1, cplx(x, 0.0), 0.5, 1, 1});
        ASSERT_EQ(h.ierr, 0);
        tol = 16 * eps * static_cast<double>(amp);
        EXPECT_NEAR(h.cy[0].real(), static_cast<double>(amp * s), tol) << "x=" << x;
        EXPECT_NEAR(h.cy[0].imag(), static_cast<double>(-amp * c), tol) << "x=" << x;
    }
}

} // namespace

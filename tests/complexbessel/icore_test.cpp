// I-function core: each method against high-precision references in its own region (both kodes), and
// the cases of the power series at and near z = 0.
#include "complexbessel/complexbessel_internal.hpp"
#include "core_points.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

namespace velmora::complexbessel {
namespace {

using testing::checkrun;
using testing::corepoints;

const MachineConstants mc = machineconstants();

using Method = std::function<void(const testing::CorePoint&, cplx*, int&)>;

// Each method must hold the normwise error below 1e-13 on its region: rounding of exp and ln Gamma at
// arguments of a few hundred costs up to about 50 tol, the recurrences another factor of a few.
void expectaccurate(const char* routine, const Method& method, dp tolerance = 1.0e-13) {
    const auto points = corepoints(routine);
    ASSERT_FALSE(points.empty()) << routine;
    for (const auto& p : points) {
        cplx y[16];
        int nz = -9;
        method(p, y, nz);
        const auto r = checkrun(p.expected, y, nz);
        EXPECT_TRUE(r.underflowconsistent) << p.text << " nz = " << nz;
        EXPECT_LE(r.error, tolerance) << p.text;
    }
}

TEST(Cseri, MatchesReference) {
    expectaccurate("cseri", [](const testing::CorePoint& p, cplx* y, int& nz) {
        cseri(p.z, p.fnu, p.kode, p.n, y, nz, mc.tol, mc.elim, mc.alim);
    });
}

TEST(Casyi, MatchesReference) {
    expectaccurate("casyi", [](const testing::CorePoint& p, cplx* y, int& nz) {
        casyi(p.z, p.fnu, p.kode, p.n, y, nz, mc.rl, mc.tol, mc.elim, mc.alim);
    });
}

TEST(Cmlri, MatchesReference) {
    expectaccurate("cmlri", [](const testing::CorePoint& p, cplx* y, int& nz) {
        cmlri(p.z, p.fnu, p.kode, p.n, y, nz, mc.tol);
    });
}

TEST(Cwrsk, MatchesReference) {
    expectaccurate("cwrsk", [](const testing::CorePoint& p, cplx* y, int& nz) {
        cplx cw[2];
        cwrsk(p.z, p.fnu, p.kode, p.n, y, nz, cw, mc.tol, mc.elim, mc.alim);
    });
}

TEST(Crati, RatiosOfConsecutiveOrders) {
    for (const char* routine : {"cwrsk", "cmlri"}) {
        for (const auto& p : corepoints(routine)) {
            if (p.n < 2 || p.kode != 1) continue;
            cplx r[16];
            crati(p.z, p.fnu, p.n, r, mc.tol);
            for (int k = 0; k + 1 < p.n; ++k) {
                const cplx expected = p.expected[k + 1] / p.expected[k];
                EXPECT_LE(std::abs(r[k] - expected), 1e-13 * std::abs(expected)) << p.text << " k = " << k;
            }
        }
    }
}

TEST(Cseri, ZeroArgument) {
    cplx y[3] = {cplx(9.0, 9.0), cplx(9.0, 9.0), cplx(9.0, 9.0)};
    int nz = -1;
    cseri(cplx(0.0, 0.0), 0.0, 1, 3, y, nz, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 0);
    EXPECT_EQ(y[0], cplx(1.0, 0.0));
    EXPECT_EQ(y[1], cplx(0.0, 0.0));
    EXPECT_EQ(y[2], cplx(0.0, 0.0));
    cseri(cplx(0.0, 0.0), 0.5, 1, 3, y, nz, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 0);
    for (const cplx& v : y) EXPECT_EQ(v, cplx(0.0, 0.0));
}

TEST(Cseri, TinyArgumentGivesTheZeroValuesCountedAsUnderflow) {
    const cplx z(1.0e-306, -2.0e-306); // below 1000 tiny
    cplx y[4];
    int nz = -1;
    cseri(z, 0.0, 1, 4, y, nz, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 3);
    EXPECT_EQ(y[0], cplx(1.0, 0.0));
    EXPECT_EQ(y[3], cplx(0.0, 0.0));
    cseri(z, 1.5, 1, 4, y, nz, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 4);
    for (const cplx& v : y) EXPECT_EQ(v, cplx(0.0, 0.0));
}

TEST(Cseri, UnderflowCountIsNegativeWhereTheSeriesStopsServing) {
    // kode 2 at z = 760: the leading factor exp(-760) (z/2)^9/9! underflows. Past |z|^2/4 > order the
    // series is no longer the method for the lower members, so the count comes back negative.
    cplx y[5];
    int nz = 0;
    cseri(cplx(760.0, 0.0), 5.0, 2, 5, y, nz, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, -1);
    EXPECT_EQ(y[4], cplx(0.0, 0.0));
    // I(200..204, 1) ~ 1e-435 underflows at orders far above |z|^2/4: a plain count of the zeroed members.
    cseri(cplx(1.0, 0.0), 200.0, 1, 5, y, nz, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 5);
    for (const cplx& v : y) EXPECT_EQ(v, cplx(0.0, 0.0));
}

TEST(Casyi, OverflowOfTheExponentialFactor) {
    cplx y[2];
    int nz = 0;
    casyi(cplx(705.0, 1.0), 0.5, 1, 2, y, nz, mc.rl, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, -1);
    casyi(cplx(705.0, 1.0), 0.5, 2, 2, y, nz, mc.rl, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 0);
}

} // namespace
} // namespace velmora::complexbessel

// Runs of K (cbunk) and I (cbuni) at orders above fnul against mpmath, the boundaries between the Debye
// and the Airy side, and the under/overflow counts of the large-order sequences.
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/large_points.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {
namespace {

using refdata::at;
using refdata::exponenttol;
using refdata::largepoints;
using refdata::normwise;

const MachineConstants mc = machineconstants();

struct Seq {
    cplx y[5];
    int nz = -9;
    int nlast = -9;
};

Seq bunk(cplx z, double fnu, int kode, int mr, int n = 5) {
    Seq r;
    cbunk(z, fnu, kode, mr, n, r.y, r.nz, mc.tol, mc.elim, mc.alim);
    return r;
}

int raisedby(double fnu, int n) {
    return std::max(static_cast<int>(mc.fnul - (fnu + n - 1) + 1.0), 0);
}

Seq buni(cplx z, double fnu, int kode, int n = 5) {
    Seq r;
    cbuni(z, fnu, kode, n, r.y, r.nz, raisedby(fnu, n), r.nlast, mc.fnul, mc.tol, mc.elim, mc.alim);
    return r;
}

// Both expansions, the imaginary axis approached from either side, the pi/3 line, and the continuation
// into the left half plane on both branches; kode 1 and 2.
TEST(Cbunk, KRunsMatchReference) {
    const auto rows = largepoints("besk");
    ASSERT_GT(rows.size(), 300u);
    int continued = 0;
    refdata::ErrorSummary summary("K runs of cbunk, normwise");
    for (const auto& r : rows) {
        const cplx z = at(r, 0);
        const double nu = r.v[2];
        const int kode = static_cast<int>(r.v[3]);
        const int mr = static_cast<int>(r.v[4]);
        cplx want[5];
        for (int k = 0; k < 5; ++k) want[k] = at(r, 5 + 2 * k);
        const Seq got = bunk(z, nu, kode, mr);
        ASSERT_EQ(got.nz, 0) << "K(" << nu << ", " << z << ") kode " << kode;
        const double err = normwise(got.y, want, 5);
        EXPECT_LT(err, exponenttol(nu + 4, z, 7.0))
            << "K(" << nu << ", " << z << ") kode " << kode << " mr " << mr;
        summary.add(err, "order " + refdata::describe(nu, z));
        if (mr != 0) ++continued;
    }
    EXPECT_GT(continued, 100);
}

// Orders above fnul on both sides of the pi/3 line, and orders below it with |z| above fnul, where the
// order is raised into the expansions' range and recurred back down.
TEST(Cbuni, IRunsMatchReference) {
    const auto rows = largepoints("besi");
    ASSERT_GT(rows.size(), 150u);
    int raised = 0;
    refdata::ErrorSummary summary("I runs of cbuni, normwise");
    for (const auto& r : rows) {
        const cplx z = at(r, 0);
        const double nu = r.v[2];
        const int kode = static_cast<int>(r.v[3]);
        cplx want[5];
        for (int k = 0; k < 5; ++k) want[k] = at(r, 4 + 2 * k);
        const Seq got = buni(z, nu, kode);
        ASSERT_EQ(got.nz, 0) << "I(" << nu << ", " << z << ")";
        ASSERT_EQ(got.nlast, 0) << "I(" << nu << ", " << z << ")";
        const double err = normwise(got.y, want, 5);
        EXPECT_LT(err, exponenttol(nu + 4, z, 6.0)) << "I(" << nu << ", " << z << ") kode " << kode;
        summary.add(err, "order " + refdata::describe(nu, z));
        if (raisedby(nu, 5) > 0) ++raised;
    }
    EXPECT_GT(raised, 20);
}

bool same(const Seq& a, const cplx* y, int n) {
    return std::equal(a.y, a.y + n, y);
}

// The Debye side reaches to |Im z| = 1.7321 |Re z| in cbunk but only to 1.73205080756887 |Re z| in
// cbuni: a point with Im z = 1.73206 Re z is on the Debye side for K and on the Airy side for I.
TEST(LargeOrder, DebyeAiryBoundariesOfCbunkAndCbuni) {
    const double nu = 120.5;
    const struct {
        double slope;
        bool kdebye;
        bool idebye;
    } cases[] = {{1.7320, true, true}, {1.73206, true, false}, {1.7322, false, false}};
    for (const auto& c : cases) {
        const cplx z(60.0, 60.0 * c.slope);
        cplx y[5];
        int nz = 0;
        int nlast = 0;
        const Seq k = bunk(z, nu, 1, 0);
        if (c.kdebye) {
            cunk1(z, nu, 1, 0, 5, y, nz, mc.tol, mc.elim, mc.alim);
        } else {
            cunk2(z, nu, 1, 0, 5, y, nz, mc.tol, mc.elim, mc.alim);
        }
        EXPECT_TRUE(same(k, y, 5)) << c.slope;
        const Seq i = buni(z, nu, 1);
        if (c.idebye) {
            cuni1(z, nu, 1, 5, y, nz, nlast, mc.fnul, mc.tol, mc.elim, mc.alim);
        } else {
            cuni2(z, nu, 1, 5, y, nz, nlast, mc.fnul, mc.tol, mc.elim, mc.alim);
        }
        EXPECT_TRUE(same(i, y, 5)) << c.slope;
    }
}

// For real x, K from the expansions agrees with the forward recurrence of cbknu from low order, within
// the rounding that recurrence gathers over nu steps.
TEST(Cbunk, AgreesWithForwardRecurrenceOnRealAxis) {
    for (double nu : {86.5, 150.25, 400.75}) {
        for (double x : {20.0, 100.0, 300.0, 650.0}) {
            cplx k[5];
            int nz = 0;
            cbknu(cplx(x, 0.0), nu, 1, 5, k, nz, mc.tol, mc.elim, mc.alim);
            if (nz != 0 || !std::isfinite(std::abs(k[4])) || std::abs(k[4]) > 1e280) continue;
            const Seq u = bunk(cplx(x, 0.0), nu, 1, 0);
            ASSERT_EQ(u.nz, 0);
            EXPECT_LT(normwise(u.y, k, 5), 32.0 * DBL_EPSILON * nu) << nu << " " << x;
        }
    }
}

// Leading K members below the underflow bound are zeroed and counted; the rest agree with cbknu.
TEST(Cbunk, CountsUnderflowingLeadingMembers) {
    const Seq u = bunk(cplx(947.5, 0.0), 700.5, 1, 0);
    ASSERT_GT(u.nz, 0);
    ASSERT_LT(u.nz, 5);
    cplx k[5];
    int nz = 0;
    cbknu(cplx(947.5, 0.0), 700.5, 1, 5, k, nz, mc.tol, mc.elim, mc.alim);
    for (int i = 0; i < u.nz; ++i) EXPECT_EQ(u.y[i], cplx(0.0, 0.0));
    for (int i = u.nz; i < 5; ++i)
        EXPECT_LT(std::abs(u.y[i] - k[i]), 32.0 * DBL_EPSILON * 700.5 * std::abs(k[i])) << i;
}

TEST(LargeOrder, UnderAndOverflowCodes) {
    // Every member underflows at the first test: all zero, nz = n (Debye and Airy side).
    for (const cplx z : {cplx(0.5, 0.1), cplx(0.05, 0.5)}) {
        cplx y[4] = {1.0, 1.0, 1.0, 1.0};
        int nz = 0;
        int nlast = 0;
        if (std::abs(z.imag()) > 1.7320508 * z.real()) {
            cuni2(z, 200.0, 1, 4, y, nz, nlast, mc.fnul, mc.tol, mc.elim, mc.alim);
        } else {
            cuni1(z, 200.0, 1, 4, y, nz, nlast, mc.fnul, mc.tol, mc.elim, mc.alim);
        }
        EXPECT_EQ(nz, 4) << z;
        EXPECT_EQ(nlast, 0);
        for (const cplx& v : y) EXPECT_EQ(v, cplx(0.0, 0.0));
    }
    // The top members of I(83.5..87.5, 0.017) underflow; once the highest remaining order drops below
    // fnul the rest is left to the caller through nlast.
    {
        cplx y[5];
        int nz = 0;
        int nlast = 0;
        cuni1(cplx(0.017, 0.0), 83.5, 1, 5, y, nz, nlast, mc.fnul, mc.tol, mc.elim, mc.alim);
        EXPECT_GT(nlast, 0);
        EXPECT_EQ(nz + nlast, 5);
        EXPECT_LT(83.5 + nlast - 1, mc.fnul);
        for (int k = nlast; k < 5; ++k) EXPECT_EQ(y[k], cplx(0.0, 0.0));
    }
    // I raised to order 86 at |z| = 1e-3 underflows: cbuni leaves the whole run to the caller.
    {
        const Seq r = buni(cplx(1.0e-3, 0.0), 10.0, 1);
        EXPECT_EQ(r.nz, 0);
        EXPECT_EQ(r.nlast, 5);
    }
    // I(90, 1500) overflows.
    EXPECT_EQ(buni(cplx(1500.0, 0.0), 90.0, 1).nz, -1);
    // K(90, 800) underflows, so in the left half plane the I term that the continuation adds overflows.
    EXPECT_EQ(bunk(cplx(-800.0, 0.0), 90.0, 1, 1).nz, -1);
    EXPECT_EQ(bunk(cplx(-800.0, -1.0), 90.0, 1, -1).nz, -1);
    // K(90, 800) in the right half plane: every member underflows.
    {
        const Seq r = bunk(cplx(800.0, 0.0), 90.0, 1, 0);
        EXPECT_EQ(r.nz, 5);
        for (const cplx& v : r.y) EXPECT_EQ(v, cplx(0.0, 0.0));
    }
}

} // namespace
} // namespace velmora::complexbessel

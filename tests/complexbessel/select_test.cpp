// I method selection and the continuation of K into the left half plane, against high-precision
// references, and the dispatch at the boundaries between the methods.
#include "complexbessel/complexbessel_internal.hpp"
#include "core_points.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::complexbessel {
namespace {

using testing::checkrun;
using testing::corepoints;

const MachineConstants mc = machineconstants();

TEST(Cbinu, MatchesReferenceInEveryRegion) {
    const auto points = corepoints("cbinu");
    ASSERT_GT(points.size(), 50u);
    for (const auto& p : points) {
        cplx y[16];
        int nz = -9;
        cbinu(p.z, p.fnu, p.kode, p.n, y, nz, mc.rl, mc.fnul, mc.tol, mc.elim, mc.alim);
        const auto r = checkrun(p.expected, y, nz);
        EXPECT_TRUE(r.underflowconsistent) << p.text << " nz = " << nz;
        EXPECT_LE(r.error, 1.0e-13) << p.text;
    }
}

// The continuation adds an I and a K term of -z; the tolerance is that of the two parts.
TEST(Cacon, BothBranchesMatchReference) {
    for (const char* routine : {"cacon+1", "cacon-1"}) {
        const int mr = routine[5] == '+' ? 1 : -1;
        const auto points = corepoints(routine);
        ASSERT_GT(points.size(), 40u) << routine;
        for (const auto& p : points) {
            cplx y[16];
            int nz = -9;
            cacon(p.z, p.fnu, p.kode, mr, p.n, y, nz, mc.rl, mc.fnul, mc.tol, mc.elim, mc.alim);
            const auto r = checkrun(p.expected, y, nz);
            EXPECT_TRUE(r.underflowconsistent) << p.text << " nz = " << nz;
            EXPECT_LE(r.error, 2.0e-13) << p.text;
        }
    }
}

// Which method served a call shows in the last bits: compare the dispatcher bit for bit with the
// method the boundaries assign.
bool sameasmethod(cplx z, dp fnu, int n, void (*method)(cplx, dp, int, cplx*, int&)) {
    cplx a[8], b[8];
    int nza = 0, nzb = 0;
    cbinu(z, fnu, 1, n, a, nza, mc.rl, mc.fnul, mc.tol, mc.elim, mc.alim);
    method(z, fnu, n, b, nzb);
    for (int k = 0; k < n; ++k)
        if (a[k] != b[k]) return false;
    return nza == nzb;
}

void series(cplx z, dp fnu, int n, cplx* y, int& nz) {
    cseri(z, fnu, 1, n, y, nz, mc.tol, mc.elim, mc.alim);
}
void miller(cplx z, dp fnu, int n, cplx* y, int& nz) {
    cmlri(z, fnu, 1, n, y, nz, mc.tol);
}
void asymptotic(cplx z, dp fnu, int n, cplx* y, int& nz) {
    casyi(z, fnu, 1, n, y, nz, mc.rl, mc.tol, mc.elim, mc.alim);
}
void wronskian(cplx z, dp fnu, int n, cplx* y, int& nz) {
    cplx cw[2];
    cwrsk(z, fnu, 1, n, y, nz, cw, mc.tol, mc.elim, mc.alim);
}

TEST(Cbinu, MethodBoundaries) {
    // |z| = 2 exactly is the series; just above 2 only while |z|^2/4 <= highest order + 1.
    EXPECT_TRUE(sameasmethod(cplx(2.0, 0.0), 0.0, 1, series));
    EXPECT_TRUE(sameasmethod(cplx(2.0009765625, 0.0), 0.25, 2, series));
    EXPECT_TRUE(sameasmethod(cplx(2.0009765625, 0.0), 0.0, 1, miller));
    // Large |z| with small orders or 2|z| >= order^2: the asymptotic expansion.
    EXPECT_TRUE(sameasmethod(cplx(21.8, 0.0), 0.5, 1, asymptotic));
    EXPECT_TRUE(sameasmethod(cplx(21.75, 0.0), 0.5, 1, miller));
    EXPECT_TRUE(sameasmethod(cplx(30.0, 10.0), 3.0, 5, asymptotic)); // 2|z| = 63.2 >= 49
    // Between: Miller up to rl, the Wronskian beyond.
    EXPECT_TRUE(sameasmethod(cplx(20.0, 0.0), 9.5, 5, miller));
    EXPECT_TRUE(sameasmethod(cplx(30.0, 10.0), 20.0, 5, wronskian));
}

TEST(Cbinu, ClearsTheOutputBeforeStarting) {
    cplx y[3] = {cplx(7.0, 7.0), cplx(7.0, 7.0), cplx(7.0, 7.0)};
    int nz = 0;
    cbinu(cplx(0.0, 0.0), 1.0, 1, 3, y, nz, mc.rl, mc.fnul, mc.tol, mc.elim, mc.alim);
    EXPECT_EQ(nz, 0);
    for (const cplx& v : y) EXPECT_EQ(v, cplx(0.0, 0.0));
}

} // namespace
} // namespace velmora::complexbessel

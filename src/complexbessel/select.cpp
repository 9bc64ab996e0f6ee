// Method selection for I(nu, z) with Re z >= 0 over a run of orders, and the analytic continuation of
// K into the left half plane, after Amos's published algorithm. The choice follows |z| and the highest
// order: power series while |z|^2/4 <= nu + n, the large-|z| expansion from |z| >= rl when the order is
// small against |z|, the uniform expansions in the order above fnul, and in between Miller's
// recurrence (|z| <= rl) or the Wronskian normalisation (|z| > rl); an overflow/underflow pre-test by
// the leading term of the uniform expansion runs before the costly methods.
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/modulus.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {

namespace {
constexpr dp pi = 3.14159265358979324;
}

void cbinu(cplx z, dp fnu, int kode, int n, cplx* cy, int& nz, dp rl, dp fnul, dp tol, dp elim, dp alim) {
    nz = 0;
    const dp az = modulus(z);
    int nn = n;
    dp dfnu = fnu + (n - 1);
    for (int i = 0; i < n; ++i) cy[i] = cplx(0.0, 0.0);
    int nw = 0;
    auto fail = [&]() { nz = nw == -2 ? -2 : -1; };

    if (az <= 2.0 || az * az * 0.25 <= dfnu + 1.0) {
        cseri(z, fnu, kode, nn, cy, nw, tol, elim, alim);
        const int inw = std::abs(nw);
        nz += inw;
        nn -= inw;
        if (nn == 0 || nw >= 0) return;
        dfnu = fnu + (nn - 1);
    }
    bool pretest = true;
    if (az >= rl) {
        if (dfnu <= 1.0 || az + az >= dfnu * dfnu) {
            casyi(z, fnu, kode, nn, cy, nw, rl, tol, elim, alim);
            if (nw < 0) fail();
            return;
        }
    } else if (dfnu <= 1.0) {
        pretest = false;
    }
    if (pretest) {
        cuoik(z, fnu, kode, 1, nn, cy, nw, tol, elim, alim);
        if (nw < 0) {
            fail();
            return;
        }
        nz += nw;
        nn -= nw;
        if (nn == 0) return;
        dfnu = fnu + (nn - 1);
        if (dfnu > fnul || az > fnul) {
            // Uniform expansions at an order raised to fnul when needed; the orders they leave come back
            // to the recurrence methods below.
            const int nui = std::max(static_cast<int>(fnul - dfnu + 1.0), 0);
            int nlast = 0;
            cbuni(z, fnu, kode, nn, cy, nw, nui, nlast, fnul, tol, elim, alim);
            if (nw < 0) {
                fail();
                return;
            }
            nz += nw;
            if (nlast == 0) return;
            nn = nlast;
        }
    }
    if (pretest && az > rl) {
        // The Wronskian needs K(fnu) and K(fnu+1); if they overflow, every I member underflows.
        cplx cw[2];
        cuoik(z, fnu, kode, 2, 2, cw, nw, tol, elim, alim);
        if (nw < 0) {
            nz = nn;
            for (int i = 0; i < nn; ++i) cy[i] = cplx(0.0, 0.0);
            return;
        }
        if (nw > 0) {
            nz = -1;
            return;
        }
        cwrsk(z, fnu, kode, nn, cy, nw, cw, tol, elim, alim);
        if (nw < 0) fail();
        return;
    }
    cmlri(z, fnu, kode, nn, cy, nw, tol);
    if (nw < 0) fail();
}

// K(nu, z) for Re z <= 0 from K(nu, zn e^(i pi mr)) = e^(-i pi mr nu) K(nu, zn) - i pi mr I(nu, zn),
// zn = -z; the two lowest members directly, the rest by forward recurrence of the K part in magnitude
// bands. With kode 2 each sum passes the underflow test of cs1s2.
void cacon(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp rl, dp fnul, dp tol, dp elim,
           dp alim) {
    nz = 0;
    const cplx zn = -z;
    int nw = 0;
    cbinu(zn, fnu, kode, n, y, nw, rl, fnul, tol, elim, alim);
    if (nw < 0) {
        nz = nw == -2 ? -2 : -1;
        return;
    }
    cplx cy[2];
    const int nn = std::min(2, n);
    cbknu(zn, fnu, kode, nn, cy, nw, tol, elim, alim);
    if (nw != 0) {
        nz = nw == -2 ? -2 : -1;
        return;
    }
    cplx s1 = cy[0];
    const dp sgn = mr >= 0 ? -pi : pi;
    cplx csgn(0.0, sgn);
    if (kode != 1) {
        const dp yy = -zn.imag();
        csgn = mul(csgn, cplx(std::cos(yy), std::sin(yy)));
    }
    const int inu = static_cast<int>(fnu);
    const dp arg = (fnu - inu) * sgn;
    cplx cspn(std::cos(arg), std::sin(arg));
    if (inu % 2 == 1) cspn = -cspn;

    int iuf = 0;
    const dp ascle = underflowscale(tol);
    // y[k] = cspn K-term + csgn I-term; with kode 2 the K term is first brought to the I scaling
    // (cs1s2), and that rescaled term is returned.
    auto combine = [&](int k, cplx kterm) {
        cplx c2 = y[k];
        if (kode != 1) {
            cs1s2(zn, kterm, c2, nw, ascle, alim, iuf);
            nz += nw;
        }
        y[k] = mul(cspn, kterm) + mul(csgn, c2);
        return kterm;
    };
    cplx sc1 = combine(0, s1);
    if (n == 1) return;
    cspn = -cspn;
    cplx s2 = cy[1];
    cplx sc2 = combine(1, s2);
    if (n == 2) return;

    cspn = -cspn;
    const cplx rz = fast::div(2.0, zn);
    cplx ck = (fnu + 1.0) * rz;
    const dp css[3] = {1.0 / tol, 1.0, tol};
    const dp csr[3] = {tol, 1.0, 1.0 / tol};
    const dp bry[3] = {ascle, 1.0 / ascle, DBL_MAX};
    const dp as2 = modulus(s2);
    int kflag = 2;
    if (as2 <= bry[0]) {
        kflag = 1;
    } else if (as2 >= bry[1]) {
        kflag = 3;
    }
    dp bscle = bry[kflag - 1];
    s1 *= css[kflag - 1];
    s2 *= css[kflag - 1];
    dp cs = csr[kflag - 1];
    for (int i = 3; i <= n; ++i) {
        cplx st = s2;
        s2 = mul(ck, s2) + s1;
        s1 = st;
        cplx c1 = s2 * cs;
        st = c1;
        cplx c2 = y[i - 1];
        if (kode != 1 && iuf >= 0) {
            cs1s2(zn, c1, c2, nw, ascle, alim, iuf);
            nz += nw;
            sc1 = sc2;
            sc2 = c1;
            if (iuf == 3) {
                // Three K terms rescued in a row: restart the recurrence from them.
                iuf = -4;
                s1 = sc1 * css[kflag - 1];
                s2 = sc2 * css[kflag - 1];
                st = sc2;
            }
        }
        y[i - 1] = mul(cspn, c1) + mul(csgn, c2);
        ck += rz;
        cspn = -cspn;
        if (kflag >= 3) continue;
        if (std::max(std::abs(c1.real()), std::abs(c1.imag())) <= bscle) continue;
        ++kflag;
        bscle = bry[kflag - 1];
        s1 *= cs;
        s2 = st;
        s1 *= css[kflag - 1];
        s2 *= css[kflag - 1];
        cs = csr[kflag - 1];
    }
}

} // namespace velmora::complexbessel

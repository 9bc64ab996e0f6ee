// The Airy function Ai(z) and its derivative of complex argument, as the Airy-type uniform expansions
// need them, after Amos's published algorithm: the power series in z^3 for |z| <= 1, and for |z| > 1
// Ai(z) = sqrt(z) K(1/3, zeta)/(pi sqrt 3), Ai'(z) = -z K(2/3, zeta)/(pi sqrt 3), zeta = (2/3) z^(3/2)
// (DLMF 9.6.1, 9.6.2), with K continued into the left half plane from I and K of -zeta by
// K(nu, zn e^(i pi m)) = K(nu, zn) e^(-i pi m nu) - i pi m I(nu, zn) (DLMF 10.34.2). Relative error
// about 1e-15 away from the zeros and from under- and overflow, up to some 200 units of the round-off
// where the small-argument series of K cancels (|zeta| near 2 on the right of the imaginary axis); for
// |z| above 1024 the reduction of zeta costs accuracy. The pair evaluation for the expansions also sums
// the power series beyond the unit disc, where it is free of cancellation.
#include "complexbessel/airypair.hpp"
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/fastcomplex.hpp"
#include "complexbessel/modulus.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace velmora::complexbessel {

namespace {

constexpr dp pi = 3.14159265358979324;
constexpr dp tth = 2.0 / 3.0;
constexpr dp c1 = 0.355028053887817239;   // Ai(0)
constexpr dp c2 = 0.258819403792806798;   // -Ai'(0)
constexpr dp coef = 0.183776298473930683; // 1/(pi sqrt 3)
// ln Gamma(5/3) and ln Gamma(4/3) as gamln gives them, for the Miller recurrence of order 1/3.
constexpr dp lngam53 = -0x1.a314e0d762ecap-4;
constexpr dp lngam43 = -0x1.cfa209f748fffp-4;
// ln Gamma(7/3) as gamln gives it, for the power series of orders 1/3 and 4/3.
constexpr dp lngam73 = 0x1.655b3d2af6f2p-3;

// The Maclaurin series of Ai and Ai' together (DLMF 9.4.1): Ai = c1 f - c2 g, Ai' = c1 f' - c2 g' with
// the four series in powers of z^3 from the generated tables airya..airyd, so that each term costs
// one power of z^3 and four real products.
constexpr int seriesterms = static_cast<int>(std::size(tables::airya)) - 1;

// The series pair where the K route is slow: for |z| up to seriesradius and |zeta| + Re zeta up to
// seriesexcess. The sum of the terms' moduli is about Bi(|z|)/sqrt(3), of size exp(|zeta|), while Ai is
// of size exp(-Re zeta), so the rounding of the sums is amplified at most about exp(seriesexcess), some
// 20 times; with the rounding of the powers of z^3 the error stays below the K route's there (some 50
// units at |z| = 16 against 200). The radius bounds the number of terms by seriesterms.
constexpr dp seriesradius = 16.0;
constexpr dp seriesexcess = 3.0;

// Ai(z) and Ai'(z) by the series, false when the terms have not become negligible within seriesterms.
// The k-th terms are bounded by m_k = prod |z|^3/((3j-2) 3j), from the largest coefficient ratio; since
// Ai is at least some exp(-seriesexcess)/2 times the largest term in the series region, the sums end
// when m_k times the largest of the prefactors 1, |z| and |z|^2/2 falls below tol/512 of the largest m.
bool airyseries(cplx z, dp tol, cplx& ai, cplx& dai) {
    const cplx z2 = mul(z, z);
    const cplx z3 = mul(z2, z);
    const dp az = fast::abs(z);
    const dp az3 = az * az * az;
    const dp prefactor = std::max({1.0, az, 0.5 * az * az});
    dp far = 1.0, fai = 0.0, gar = 1.0, gai = 0.0, dfr = 1.0, dfi = 0.0, dgr = 1.0, dgi = 0.0;
    cplx p(1.0, 0.0);
    dp bound = 1.0;
    dp peak = 1.0;
    for (int k = 1; k <= seriesterms; ++k) {
        p = mul(p, z3);
        const dp pr = p.real();
        const dp pi_ = p.imag();
        far += tables::airya[k] * pr;
        fai += tables::airya[k] * pi_;
        gar += tables::airyb[k] * pr;
        gai += tables::airyb[k] * pi_;
        dfr += tables::airyc[k] * pr;
        dfi += tables::airyc[k] * pi_;
        dgr += tables::airyd[k] * pr;
        dgi += tables::airyd[k] * pi_;
        const dp k3 = 3.0 * k;
        bound *= az3 / ((k3 - 2.0) * k3);
        peak = std::max(peak, bound);
        if (bound * prefactor < tol * peak / 512.0) {
            ai = c1 * cplx(far, fai) - c2 * mul(z, cplx(gar, gai));
            dai = (0.5 * c1) * mul(z2, cplx(dfr, dfi)) - c2 * cplx(dgr, dgi);
            return true;
        }
    }
    return false;
}

} // namespace

void cairy(cplx z, int id, int kode, cplx& ai, int& nz, int& ierr) {
    ierr = 0;
    nz = 0;
    // A NaN or infinite component of z is an input error, as in the Bessel drivers.
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag()) || id < 0 || id > 1 || kode < 1 || kode > 2) {
        ierr = 1;
        return;
    }
    const dp az = fast::abs(z);
    const MachineConstants mc = machineconstants();
    const dp tol = mc.tol;
    const dp fid = id;

    if (az <= 1.0) {
        // Power series in z^3 of the two solutions f and g, Ai = c1 f - c2 g (DLMF 9.4.1).
        cplx s1(1.0, 0.0);
        cplx s2(1.0, 0.0);
        if (az < tol) {
            const dp aa = tiny * 1.0e3;
            if (id == 0) {
                ai = az > aa ? c1 - c2 * z : cplx(c1, 0.0);
            } else {
                ai = cplx(-c2, 0.0);
                if (az > std::sqrt(aa)) ai += c1 * z * z * 0.5;
            }
            return;
        }
        const dp aa = az * az;
        if (aa >= tol / az) {
            cplx trm1(1.0, 0.0);
            cplx trm2(1.0, 0.0);
            dp atrm = 1.0;
            const cplx z3 = z * z * z;
            const dp az3 = az * aa;
            dp ak = 2.0 + fid;
            dp bk = 3.0 - fid - fid;
            const dp ck = 4.0 - fid;
            const dp dk = 3.0 + fid + fid;
            dp d1 = ak * dk;
            dp d2 = bk * ck;
            dp ad = std::min(d1, d2);
            ak = 24.0 + 9.0 * fid;
            bk = 30.0 - 9.0 * fid;
            for (int k = 1; k <= 25; ++k) {
                trm1 = trm1 * z3 / d1;
                s1 += trm1;
                trm2 = trm2 * z3 / d2;
                s2 += trm2;
                atrm = atrm * az3 / ad;
                d1 += ak;
                d2 += bk;
                ad = std::min(d1, d2);
                if (atrm < tol * ad) break;
                ak += 18.0;
                bk += 18.0;
            }
        }
        if (id == 0) {
            ai = s1 * c1 - z * s2 * c2;
        } else {
            ai = -s2 * c2;
            if (az > tol) ai += z * z * s1 * (c1 / (1.0 + fid));
        }
        if (kode == 2) ai *= std::exp(tth * z * fast::sqrt(z));
        return;
    }

    // |z| > 1: from K(1/3) or K(2/3) at zeta.
    const dp fnu = (1.0 + fid) / 3.0;
    const dp elim = mc.elim;
    const dp alim = mc.alim;
    const dp rl = mc.rl;
    dp aa = 1048575.9996744783; // min(0.5/tol, 2^30 - 1/2)^(2/3)
    if (az > aa) {
        ierr = 4;
        nz = 0;
        return;
    }
    aa = std::sqrt(aa);
    if (az > aa) ierr = 3;

    const cplx csq = fast::sqrt(z);
    cplx zta = tth * z * csq;
    int iflag = 0;
    dp sfac = 1.0;
    const dp zi = z.imag();
    const dp zr = z.real();
    const dp ak = zta.imag();
    if (zr < 0.0) zta.real(-std::abs(zta.real()));
    if (zi == 0.0 && zr <= 0.0) zta = cplx(0.0, ak);
    aa = zta.real();
    cplx cy[1];
    if (aa < 0.0 || zr <= 0.0) {
        if (kode == 1 && aa <= -alim) {
            aa = -aa + 0.25 * std::log(az);
            iflag = 1;
            sfac = tol;
            if (aa > elim) {
                nz = 0;
                ierr = 2;
                return;
            }
        }
        const int mr = zi < 0.0 ? -1 : 1;
        int nn = 0;
        cacai(zta, fnu, kode, mr, 1, cy, nn, rl, tol, elim, alim);
        if (nn < 0) {
            nz = 0;
            ierr = nn == -1 ? 2 : 5;
            return;
        }
        nz += nn;
    } else {
        if (kode == 1 && aa >= alim) {
            aa = -aa - 0.25 * std::log(az);
            iflag = 2;
            sfac = 1.0 / tol;
            if (aa < -elim) {
                nz = 1;
                ai = cplx(0.0, 0.0);
                return;
            }
        }
        cbknu(zta, fnu, kode, 1, cy, nz, tol, elim, alim);
    }
    cplx s1 = cy[0] * coef;
    if (iflag == 0) {
        ai = id == 0 ? csq * s1 : -z * s1;
        return;
    }
    s1 *= sfac;
    ai = id == 0 ? (s1 * csq) / sfac : (-s1 * z) / sfac;
}

void cacai(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp rl, dp tol, dp elim, dp alim) {
    nz = 0;
    const cplx zn = -z;
    const dp az = std::abs(z);
    const int nn = n;
    const dp dfnu = fnu + (n - 1);
    int nw = 0;
    auto fail = [&]() { nz = nw == -2 ? -2 : -1; };
    // I(nu, zn) by the method its size calls for.
    if (az <= 2.0 || az * az * 0.25 <= dfnu + 1.0) {
        cseri(zn, fnu, kode, nn, y, nw, tol, elim, alim);
    } else if (az >= rl) {
        casyi(zn, fnu, kode, nn, y, nw, rl, tol, elim, alim);
        if (nw < 0) {
            fail();
            return;
        }
    } else {
        cmlri(zn, fnu, kode, nn, y, nw, tol);
        if (nw < 0) {
            fail();
            return;
        }
    }
    cplx cy[1];
    cbknu(zn, fnu, kode, 1, cy, nw, tol, elim, alim);
    if (nw != 0) {
        fail();
        return;
    }
    const dp sgn = mr >= 0 ? -pi : pi;
    cplx csgn(0.0, sgn);
    if (kode == 2) {
        const dp yy = -zn.imag();
        csgn *= cplx(std::cos(yy), std::sin(yy));
    }
    const int inu = static_cast<int>(fnu);
    const dp arg = (fnu - inu) * sgn;
    cplx cspn(std::cos(arg), std::sin(arg));
    if (inu % 2 == 1) cspn = -cspn;
    cplx k1 = cy[0];
    cplx k2 = y[0];
    if (kode == 2) {
        int iuf = 0;
        const dp ascle = underflowscale(tol);
        cs1s2(zn, k1, k2, nw, ascle, alim, iuf);
        nz += nw;
    }
    y[0] = cspn * k1 + csgn * k2;
}

void airypair(cplx z, cplx& ai, cplx& dai) {
    auto separately = [&]() {
        int nz = 0;
        int ierr = 0;
        cairy(z, 0, 2, ai, nz, ierr);
        cairy(z, 1, 2, dai, nz, ierr);
    };
    const dp az = fast::abs(z);
    if (az <= 1.0 || az > 1048575.9996744783) {
        separately();
        return;
    }
    const MachineConstants mc = machineconstants();
    const dp tol = mc.tol;
    const dp third = 1.0 / 3.0;
    const cplx csq = fast::sqrt(z);
    cplx zta = mul(tth * z, csq);
    const dp zi = z.imag();
    const dp zr = z.real();
    const dp ak = zta.imag();
    if (zr < 0.0) zta.real(-std::abs(zta.real()));
    if (zi == 0.0 && zr <= 0.0) zta = cplx(0.0, ak);
    if (az <= seriesradius && fast::abs(zta) + zta.real() <= seriesexcess && airyseries(z, tol, ai, dai)) {
        const cplx scale = expfinite(zta);
        ai = mul(ai, scale);
        dai = mul(dai, scale);
        return;
    }
    cplx k[2];
    int nw = 0;
    cplx s1;
    cplx s2;
    if (zta.real() < 0.0 || zr <= 0.0) {
        // K(1/3) and K(2/3) continued from zn = -zeta; the I term of K(2/3) takes order -2/3.
        const cplx zn = -zta;
        const dp azn = fast::abs(zta);
        cplx y[2];
        if (azn <= 2.0 || azn * azn * 0.25 <= third + 1.0) {
            cseri(zn, third, 2, 2, y, nw, tol, mc.elim, mc.alim, lngam73);
            nw = 0;
        } else if (azn >= mc.rl) {
            casyi(zn, third, 2, 2, y, nw, mc.rl, tol, mc.elim, mc.alim);
        } else {
            cmlri(zn, third, 2, 2, y, nw, tol, lngam53, lngam43);
        }
        if (nw < 0) {
            separately();
            return;
        }
        cbknu(zn, third, 2, 2, k, nw, tol, mc.elim, mc.alim);
        if (nw != 0) {
            separately();
            return;
        }
        const cplx r23 = fast::div(2.0 / 3.0, zn);
        const cplx k23 = k[1] - mul(r23, k[0]);
        const cplx im23 = y[1] + mul(r23, y[0]);
        // e^(i sgn/3) and e^(-2 i sgn/3) for sgn = -+pi: the rounded values of cos and sin at the
        // rounded angles pi/3 and 2 pi/3.
        constexpr dp cos13 = 0x1.0000000000001p-1;
        constexpr dp sin13 = 0x1.bb67ae8584caap-1;
        constexpr dp cos23 = -0x1.ffffffffffffcp-2;
        constexpr dp sin23 = 0x1.bb67ae8584cabp-1;
        const bool upper = zi < 0.0; // sgn = +pi
        const dp sgn = upper ? pi : -pi;
        const dp yy = -zn.imag();
        const dp cy = std::cos(yy);
        const dp sy = std::sin(yy);
        const cplx csgn(-sgn * sy, sgn * cy);
        const cplx cspn1(cos13, upper ? sin13 : -sin13);
        const cplx cspn2(cos23, upper ? -sin23 : sin23);
        // K exp(zn) is taken back to the I scaling by one factor exp(-2 zn) shared by both orders,
        // which replaces a logarithm and an exponential per order. A rescaled K below exp(-alim)
        // counts as underflowed, and the pair is zero when neither term is above ascle.
        const dp ascle = underflowscale(tol);
        const dp ee = std::exp(-2.0 * zn.real());
        const cplx e2(ee * (cy * cy - sy * sy), ee * (2.0 * sy * cy)); // e^(2 i yy) by the double angle
        const dp kmin = std::exp(-mc.alim);
        auto continued = [&](cplx kk, cplx ii, cplx cspn) {
            dp ak2 = 0.0;
            const dp ak1 = modulus(kk);
            if (ak1 != 0.0 && ak1 * ee >= kmin) {
                kk = mul(kk, e2);
                ak2 = ak1 * ee;
            } else {
                kk = cplx(0.0, 0.0);
            }
            if (std::max(ak2, modulus(ii)) <= ascle) return cplx(0.0, 0.0);
            return mul(cspn, kk) + mul(csgn, ii);
        };
        s1 = continued(k[0], y[0], cspn1);
        s2 = continued(k23, im23, cspn2);
    } else {
        cbknu(zta, third, 2, 2, k, nw, tol, mc.elim, mc.alim);
        if (nw != 0) {
            separately();
            return;
        }
        s1 = k[0];
        s2 = k[1] - mul(fast::div(2.0 / 3.0, zta), k[0]);
    }
    ai = mul(csq, s1 * coef);
    dai = mul(-z, s2 * coef);
}

} // namespace velmora::complexbessel

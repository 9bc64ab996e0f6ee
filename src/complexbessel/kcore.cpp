// The modified Bessel function K(nu, z) of complex argument for a run of orders, and the helpers the
// module shares: underflow-safe rescaling of leading K members, the underflow test of a K + I sum, the
// complex hyperbolic functions and ln Gamma of a real argument.
//
// Method, after Amos's published algorithm for Bessel functions of complex argument: K(dnu, z) and
// K(dnu+1, z) with |dnu| <= 1/2 come from Temme's series for |z| <= 2, from Miller's backward
// recurrence for the confluent hypergeometric function U(dnu+1/2, 2dnu+1, 2z) normalised by its sum
// for |z| > 2 (start index from a forward recurrence test or a fitted estimate), and in closed form
// sqrt(pi/(2z)) exp(-z) for half-integer orders. The run of orders follows by forward recurrence,
// which is stable for K. Values are carried in three magnitude bands so that neither the recurrence
// nor the factor exp(-z) leaves the double range. Relative error about 1e-15 away from underflow,
// growing to about 1e-13 after some 80 recurrence steps.
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/modulus.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velmora::complexbessel {

namespace {

constexpr dp pi = 3.14159265358979324;

// exp(w) formed from the real and imaginary parts, as the scaled tests need it.
cplx expparts(cplx w, dp factor) {
    const dp m = std::exp(w.real()) * factor;
    return cplx(m * std::cos(w.imag()), m * std::sin(w.imag()));
}

dp maxpart(cplx w) {
    return std::max(std::abs(w.real()), std::abs(w.imag()));
}

// One step of the forward recurrence K(nu+1) = K(nu-1) + (2 nu/z) K(nu) of values carried times
// exp(zd) that may still underflow: (s1, s2) moves on by one order. True when the new member, brought
// back by exp(-zd), is on scale, with that value times 1/tol in `member`; otherwise, once |s2| has
// passed exp(elim/2), a factor celm = exp(-elim) is moved into s1 and s2 and elim out of Re zd.
bool underflowstep(cplx& s1, cplx& s2, cplx& ck, cplx rz, cplx& zd, dp elim, dp celm, dp ascle, dp tol,
                   cplx& member) {
    const cplx t = s2;
    s2 = mul(ck, s2) + s1;
    s1 = t;
    ck += rz;
    const dp alas = std::log(modulus(s2));
    if (-zd.real() + alas >= -elim) {
        member = expparts(fast::log(s2) - zd, 1.0 / tol);
        int nw = 0;
        cuchk(member, nw, ascle, tol);
        if (nw == 0) return true;
    }
    if (alas >= 0.5 * elim) {
        s1 *= celm;
        s2 *= celm;
        zd = cplx(zd.real() - elim, zd.imag());
    }
    return false;
}

} // namespace

void cshch(cplx z, cplx& csh, cplx& cch) {
    const dp x = z.real();
    const dp y = z.imag();
    const dp sh = std::sinh(x);
    const dp ch = std::cosh(x);
    const dp sn = std::sin(y);
    const dp cn = std::cos(y);
    csh = cplx(sh * cn, ch * sn);
    cch = cplx(ch * cn, sh * sn);
}

// ln Gamma(z) for real z > 0: factorials from the table for integers up to 100, otherwise Stirling's
// series at z shifted up to at least 7 by the recurrence Gamma(z+1) = z Gamma(z). Relative error
// about 1e-16.
dp gamln(dp z) {
    constexpr dp con = 1.83787706640934548; // ln(2 pi)
    if (z <= 0.0) {
        std::fputs(" ** ERROR: Zero or -ve argument for function GAMLN **\r\n", stdout);
        return std::numeric_limits<dp>::quiet_NaN();
    }
    if (z <= 101.0) {
        const int nz = static_cast<int>(z);
        const dp fz = z - nz;
        if (fz <= 0.0 && nz <= 100) return tables::gln[nz - 1];
    }
    const dp wdtol = std::max(DBL_EPSILON, 0.5e-18);
    const dp rln = 0.30102999566398120 * DBL_MANT_DIG;
    const dp fln = std::max(std::min(rln, 20.0), 3.0) - 3.0;
    const dp zm = 1.8 + 0.3875 * fln;
    const dp zmin = static_cast<int>(zm) + 1;
    dp zdmy = z;
    dp zinc = 0.0;
    if (z < zmin) {
        zinc = zmin - static_cast<int>(z);
        zdmy = z + zinc;
    }
    dp zp = 1.0 / zdmy;
    const dp t1 = tables::cf[0] * zp;
    dp s = t1;
    if (zp >= wdtol) {
        const dp zsq = zp * zp;
        const dp tst = t1 * wdtol;
        for (int k = 1; k < 22; ++k) {
            zp *= zsq;
            const dp trm = tables::cf[k] * zp;
            if (std::abs(trm) < tst) break;
            s += trm;
        }
    }
    if (zinc == 0.0) {
        const dp tlg = std::log(z);
        return z * (tlg - 1.0) + 0.5 * (con - tlg) + s;
    }
    zp = 1.0;
    const int nzinc = static_cast<int>(zinc);
    for (int i = 0; i < nzinc; ++i) zp *= z + i;
    const dp tlg = std::log(zdmy);
    return zdmy * (tlg - 1.0) - std::log(zp) + 0.5 * (con - tlg) + s;
}

// Underflow test for the continuation sum K-term s1 + I-term s2 when both carry the kode 2 scaling:
// s1 is brought from exp(zr) to exp(-zr) scaling (dropped when it underflows), and both are zeroed
// when neither exceeds ascle.
void cs1s2(cplx zr, cplx& s1, cplx& s2, int& nz, dp ascle, dp alim, int& iuf) {
    nz = 0;
    dp as1 = modulus(s1);
    const dp as2 = modulus(s2);
    if ((s1.real() != 0.0 || s1.imag() != 0.0) && as1 != 0.0) {
        // The logarithm of s1 exp(-2 zr) gives both the underflow test (its real part) and the rescaled
        // value with its modulus.
        const cplx w = fast::log(s1) - zr - zr;
        s1 = cplx(0.0, 0.0);
        as1 = 0.0;
        if (w.real() >= -alim) {
            as1 = std::exp(w.real());
            s1 = cplx(as1 * std::cos(w.imag()), as1 * std::sin(w.imag()));
            ++iuf;
        }
    }
    if (std::max(as1, as2) > ascle) return;
    s1 = cplx(0.0, 0.0);
    s2 = cplx(0.0, 0.0);
    nz = 1;
    iuf = 0;
}

// y holds K values times exp(zr); the leading members whose true value underflows are set to zero and
// counted, and recurrence carries on from the first two on-scale members, which are returned times
// 1/tol so that the caller can continue in the lowest band.
void ckscl(cplx zr, dp fnu, int n, cplx* y, int& nz, cplx rz, dp ascle, dp tol, dp elim) {
    cplx cy[2];
    nz = 0;
    int ic = 0;
    const dp xx = zr.real();
    const int nn = std::min(2, n);
    for (int i = 1; i <= nn; ++i) {
        const cplx s1 = y[i - 1];
        cy[i - 1] = s1;
        const dp acs = -xx + std::log(modulus(s1));
        ++nz;
        y[i - 1] = cplx(0.0, 0.0);
        if (acs < -elim) continue;
        const cplx cs = expparts(fast::log(s1) - zr, 1.0 / tol);
        int nw = 0;
        cuchk(cs, nw, ascle, tol);
        if (nw != 0) continue;
        y[i - 1] = cs;
        --nz;
        ic = i;
    }
    if (n == 1) return;
    if (ic <= 1) {
        y[0] = cplx(0.0, 0.0);
        nz = 2;
    }
    if (n == 2 || nz == 0) return;

    cplx ck = (fnu + 1.0) * rz;
    cplx s1 = cy[0];
    cplx s2 = cy[1];
    const dp celm = std::exp(-elim);
    cplx zd = zr;
    bool twoonscale = false;
    int kk = 0;
    for (int i = 3; i <= n; ++i) {
        kk = i;
        ++nz;
        y[i - 1] = cplx(0.0, 0.0);
        cplx member;
        if (!underflowstep(s1, s2, ck, rz, zd, elim, celm, ascle, tol, member)) continue;
        y[i - 1] = member;
        --nz;
        if (ic == kk - 1) {
            twoonscale = true;
            break;
        }
        ic = kk;
    }
    if (twoonscale) {
        nz = kk - 2;
    } else {
        nz = n;
        if (ic == n) nz = n - 1;
    }
    for (int k = 0; k < nz; ++k) y[k] = cplx(0.0, 0.0);
}

// K(fnu+k, z), k = 0..n-1, for Re z >= 0, z != 0; kode 2 returns K(fnu+k, z) exp(z). nz counts the
// leading members set to zero by underflow, or is -2 when Miller's start index is not found.
void cbknu(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp elim, dp alim) {
    constexpr int kmax = 30;
    constexpr dp r1 = 2.0;
    constexpr dp rthpi = 1.25331413731550025; // sqrt(pi/2)
    constexpr dp spi = 1.90985931710274403;   // 6/pi
    constexpr dp hpi = 1.57079632679489662;
    constexpr dp fpi = 1.89769999331517738;
    constexpr dp tth = 2.0 / 3.0;

    const dp xx = z.real();
    const dp yy = z.imag();
    const dp caz = modulus(z);
    const dp cscl = 1.0 / tol;
    const dp crsc = tol;
    const dp css[3] = {cscl, 1.0, crsc};
    const dp csr[3] = {crsc, 1.0, cscl};
    dp bry[3];
    bry[0] = underflowscale(tol);
    bry[1] = 1.0 / bry[0];
    bry[2] = huge;

    nz = 0;
    int iflag = 0;
    int koded = kode;
    const cplx rz = fast::div(2.0, z);
    int inu = static_cast<int>(fnu + 0.5);
    const dp dnu = fnu - inu;
    dp dnu2 = 0.0;
    int kflag = 2;
    cplx s1;
    cplx s2;
    cplx zd = z;
    cplx ck;
    bool millersingle = false; // Miller's algorithm gave the only member K(dnu)

    const bool halfinteger = std::abs(dnu) == 0.5;
    if (!halfinteger && std::abs(dnu) > tol) dnu2 = dnu * dnu;

    if (!halfinteger && caz <= r1) {
        // Temme's series for K(dnu) and K(dnu+1).
        dp fc = 1.0;
        cplx smu = fast::log(rz);
        const cplx fmu = smu * dnu;
        // sinh, cosh and exp of fmu from one expm1 and one sincos; sinh by expm1 keeps its relative
        // accuracy for small Re fmu.
        const dp em = std::expm1(fmu.real());
        const dp ep = em + 1.0;
        const dp rep = 1.0 / ep;
        const dp sh = 0.5 * em * (1.0 + rep);
        const dp ch = 0.5 * (ep + rep);
        const dp sn = std::sin(fmu.imag());
        const dp cn = std::cos(fmu.imag());
        const cplx csh(sh * cn, ch * sn);
        const cplx cch(ch * cn, sh * sn);
        if (dnu != 0.0) {
            fc = dnu * pi;
            fc /= std::sin(fc);
            smu = csh / dnu;
        }
        const dp t2 = std::exp(-gamln(1.0 + dnu)); // 1/Gamma(1+dnu)
        const dp t1 = 1.0 / (t2 * fc);             // 1/Gamma(1-dnu)
        dp g1;
        if (std::abs(dnu) > 0.1) {
            g1 = (t1 - t2) / (dnu + dnu);
        } else {
            // (1/Gamma(1-dnu) - 1/Gamma(1+dnu))/(2 dnu) by its even series, which avoids the
            // cancellation of the difference quotient for small dnu.
            dp ak = 1.0;
            dp s = tables::cc[0];
            for (int k = 1; k < 8; ++k) {
                ak *= dnu2;
                const dp tm = tables::cc[k] * ak;
                s += tm;
                if (std::abs(tm) < tol) break;
            }
            g1 = -s;
        }
        const dp g2 = 0.5 * (t1 + t2) * fc;
        g1 *= fc;
        cplx f = g1 * cch + smu * g2;
        cplx p = (0.5 / t2) * ep * cplx(cn, sn);
        cplx q = (0.5 / t1) * rep * cplx(cn, -sn);
        s1 = f;
        s2 = p;
        dp ak = 1.0;
        dp a1 = 1.0;
        cplx ckk(1.0, 0.0);
        dp bk = 1.0 - dnu2;
        // K(dnu) alone when it is the only member asked for, else K(dnu) and K(dnu+1).
        const bool single = inu == 0 && n == 1;
        if (caz >= tol) {
            const cplx cz = z * z * 0.25;
            const dp tt = 0.25 * caz * caz;
            do {
                f = (f * ak + p + q) * (1.0 / bk);
                p *= 1.0 / (ak - dnu);
                q *= 1.0 / (ak + dnu);
                const dp rk = 1.0 / ak;
                ckk = mul(ckk, cz * rk);
                s1 += mul(ckk, f);
                if (!single) s2 += mul(ckk, p - f * ak);
                a1 = a1 * tt * rk;
                bk += ak + ak + 1.0;
                ak += 1.0;
            } while (a1 > tol);
        }
        if (single) {
            y[0] = s1;
            if (koded == 2) y[0] = mul(s1, expfinite(z));
            return;
        }
        kflag = 2;
        if ((fnu + 1.0) * std::abs(smu.real()) > alim) kflag = 3;
        s2 = mul(s2 * css[kflag - 1], rz);
        s1 *= css[kflag - 1];
        if (koded == 2) {
            const cplx ez = expfinite(z);
            s1 = mul(s1, ez);
            s2 = mul(s2, ez);
        }
    } else {
        // |z| > 2 or a half-integer order: K(dnu) = sqrt(pi/(2z)) exp(-z) times a correction.
        cplx coef = fast::div(rthpi, fast::sqrt(z));
        kflag = 2;
        if (koded == 1) {
            if (xx > alim) {
                // exp(-Re z) would underflow: carry exp(z)-scaled values and watch for underflow.
                koded = 2;
                iflag = 1;
                kflag = 2;
            } else {
                coef = mul(coef * (std::exp(-xx) * css[kflag - 1]), cplx(std::cos(yy), -std::sin(yy)));
            }
        }
        dp ak = 0.0;
        dp fhs = 0.0;
        bool closedform = halfinteger;
        if (!closedform) {
            ak = std::abs(std::cos(pi * dnu));
            fhs = std::abs(0.25 - dnu2);
            closedform = ak == 0.0 || fhs == 0.0;
        }
        if (closedform) {
            s1 = coef;
            s2 = coef;
        } else {
            // Miller's algorithm: start index from the number of bits of precision and arg z.
            dp t1 = (DBL_MANT_DIG - 1) * 0.30102999566398120 * 3.321928094;
            t1 = std::max(t1, 12.0);
            t1 = std::min(t1, 60.0);
            const dp t2 = tth * t1 - 6.0;
            dp angle;
            if (xx == 0.0) {
                angle = hpi;
            } else {
                angle = std::abs(std::atan(yy / xx));
            }
            dp fk;
            if (caz >= t2) {
                // Forward recurrence for the start index of large |z|.
                const dp etest = ak / (pi * caz * tol);
                fk = 1.0;
                if (etest >= 1.0) {
                    dp fks = 2.0;
                    dp rk = caz + caz + 2.0;
                    dp a1 = 0.0;
                    dp a2 = 1.0;
                    bool found = false;
                    for (int i = 0; i < kmax; ++i) {
                        const dp akk = fhs / fks;
                        const dp bk = rk / (fk + 1.0);
                        const dp tm = a2;
                        a2 = bk * a2 - akk * a1;
                        a1 = tm;
                        rk += 2.0;
                        fks += fk + fk + 2.0;
                        fhs += fk + fk;
                        fk += 1.0;
                        if (etest < std::abs(a2) * fk) {
                            found = true;
                            break;
                        }
                    }
                    if (!found) {
                        nz = -2;
                        return;
                    }
                    fk += spi * angle * std::sqrt(t2 / caz);
                    fhs = std::abs(0.25 - dnu2);
                }
            } else {
                // Closed-form estimate of the start index for moderate |z|.
                const dp a2 = std::sqrt(caz);
                dp akk = fpi * ak / (tol * std::sqrt(a2));
                const dp aa = 3.0 * angle / (1.0 + caz);
                const dp bb = 14.7 * angle / (28.0 + caz);
                akk = (std::log(akk) + caz * std::cos(aa) / (1.0 + 0.008 * caz)) / std::cos(bb);
                fk = 0.12125 * akk * akk / caz + 1.5;
            }
            const int k = static_cast<int>(fk);
            fk = k;
            cplx p1(0.0, 0.0);
            cplx p2(tol, 0.0);
            cplx cs = p2;
            for (int i = 0; i < k; ++i) {
                // p2 <- (p2 (fk + z) 2/(fk + 1) - p1) a2, a2 = fk (fk + 1)/(fk (fk - 1) + fhs), with the two
                // factors combined into one quotient g so that each step costs one division; fk is an
                // integer, so fk^2 and fk (fk - 1) are exact.
                const dp a1 = fk * fk - fk;
                const dp g = (fk + fk) / (a1 + fhs);
                const cplx pt = p2;
                p2 = mul(p2, cplx((fk + xx) * g, yy * g)) - p1 * (0.5 * (fk + 1.0) * g);
                p1 = pt;
                cs += p2;
                fk -= 1.0;
            }
            // s1 = coef p2/cs without forming |cs|^2, which could overflow.
            const dp racs = 1.0 / modulus(cs);
            s1 = mul(coef, mul(p2 * racs, std::conj(cs) * racs));
            if (inu == 0 && n == 1) {
                millersingle = true;
            } else {
                const dp rap2 = 1.0 / modulus(p2);
                const cplx pt = mul(p1 * rap2, std::conj(p2) * rap2);
                s2 = mul(s1, 1.0 + fast::div(dnu + 0.5 - pt, z));
            }
        }
    }

    // Forward recurrence K(nu+1) = K(nu-1) + (2 nu/z) K(nu) in magnitude bands.
    auto bandcheck = [&](cplx& a, cplx& b) {
        if (kflag >= 3) return;
        const cplx p = b * csr[kflag - 1];
        if (maxpart(p) <= bry[kflag - 1]) return;
        ++kflag;
        a = a * csr[kflag - 2] * css[kflag - 1];
        b = p * css[kflag - 1];
    };
    // Store s1, s2 and continue the recurrence storing members from index `from` (0-based) onward.
    auto storerun = [&](int from) {
        for (int i = from; i < n; ++i) {
            const cplx st = s2;
            s2 = mul(ck, s2) + s1;
            s1 = st;
            ck += rz;
            const cplx p = s2 * csr[kflag - 1];
            y[i] = p;
            if (kflag < 3 && maxpart(p) > bry[kflag - 1]) {
                ++kflag;
                s1 = s1 * csr[kflag - 2] * css[kflag - 1];
                s2 = p * css[kflag - 1];
            }
        }
    };
    auto store = [&]() {
        y[0] = s1 * csr[kflag - 1];
        if (n == 1) return;
        y[1] = s2 * csr[kflag - 1];
        storerun(2);
    };
    auto underflowstore = [&]() {
        y[0] = s1;
        if (n > 1) y[1] = s2;
        ckscl(zd, fnu, n, y, nz, rz, bry[0], tol, elim);
        const int left = n - nz;
        if (left <= 0) return;
        s1 = y[nz];
        y[nz] = s1 * csr[0];
        if (left == 1) return;
        s2 = y[nz + 1];
        y[nz + 1] = s2 * csr[0];
        if (left == 2) return;
        ck = (fnu + (nz + 1)) * rz;
        kflag = 1;
        storerun(nz + 2);
    };

    if (millersingle) {
        if (iflag == 1) {
            underflowstore();
        } else {
            store();
        }
        return;
    }

    ck = (dnu + 1.0) * rz;
    if (n == 1) --inu;
    if (inu <= 0) {
        if (n == 1) s1 = s2;
        if (iflag == 1) {
            underflowstore();
        } else {
            store();
        }
        return;
    }
    int inub = 1;
    if (iflag == 1) {
        // Values carried times exp(z): recur until two consecutive members are on scale, moving
        // factors exp(-elim) into the recurrence values while they grow.
        const dp celm = std::exp(-elim);
        int ic = -1;
        int j = 1;
        cplx cy[2];
        bool onscale = false;
        int i = 1;
        for (; i <= inu; ++i) {
            cplx member;
            if (!underflowstep(s1, s2, ck, rz, zd, elim, celm, bry[0], tol, member)) continue;
            j = 1 - j;
            cy[j] = member;
            if (ic == i - 1) {
                onscale = true;
                break;
            }
            ic = i;
        }
        if (!onscale) {
            if (n == 1) s1 = s2;
            underflowstore();
            return;
        }
        kflag = 1;
        inub = i + 1;
        s2 = cy[j];
        s1 = cy[1 - j];
        if (inub > inu) {
            if (n == 1) s1 = s2;
            store();
            return;
        }
    }
    for (int i = inub; i <= inu; ++i) {
        const cplx st = s2;
        s2 = mul(ck, s2) + s1;
        s1 = st;
        ck += rz;
        bandcheck(s1, s2);
    }
    if (n == 1) s1 = s2;
    store();
}

} // namespace velmora::complexbessel

// The modified Bessel function I(nu, z) of complex argument, Re z >= 0, for a run of orders, by the
// methods among which the I dispatcher chooses (after Amos's published algorithm):
// - the power series (DLMF 10.25.2) for small |z| relative to the order,
// - the asymptotic expansion for large |z| (DLMF 10.40.5, both exponentials kept),
// - Miller's backward recurrence normalised by the Neumann series exp(z) = sum of I terms (DLMF 10.35),
// - backward-recurrence ratios normalised by the Wronskian I(nu) K(nu+1) + I(nu+1) K(nu) = 1/z.
// Each method computes the two highest (or lowest) members directly and the rest by the recurrence
// that is stable for I, backward in the order. Relative error about 1e-15 away from underflow.
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/modulus.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {

namespace {

constexpr dp pi = 3.14159265358979324;

} // namespace

// Power series for |z|^2/4 <= fnu + n; kode 2 gives I exp(-Re z). nz > 0: the last nz members
// underflowed to zero; nz < 0: -nz members are zero and the series no longer serves the rest.
void cseri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp elim, dp alim) {
    cseri(z, fnu, kode, n, y, nz, tol, elim, alim, gamln(fnu + (n - 1) + 1.0));
}

// As above with lngamtop = ln Gamma(fnu + n) supplied by a caller that knows it.
void cseri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp elim, dp alim, dp lngamtop) {
    nz = 0;
    const dp az = modulus(z);
    if (az != 0.0) {
        const dp x = z.real();
        const dp arm = 1.0e3 * tiny;
        const dp rtr1 = std::sqrt(arm);
        dp crsc = 1.0;
        int iflag = 0;
        if (az >= arm) {
            const cplx hz = 0.5 * z;
            cplx cz(0.0, 0.0);
            if (az > rtr1) cz = hz * hz;
            const dp acz = modulus(cz);
            int nn = n;
            const cplx ck = fast::log(hz);
            dp ss = 0.0;
            dp ascle = 0.0;
            cplx w[2];
            for (;;) {
                // Leading factor (z/2)^nu / Gamma(nu+1) of the highest remaining member.
                dp dfnu = fnu + (nn - 1);
                dp fnup = dfnu + 1.0;
                cplx ak1 = ck * dfnu - (nn == n ? lngamtop : gamln(fnup));
                if (kode == 2) ak1 -= x;
                const dp rak1 = ak1.real();
                bool underflow = rak1 <= -elim;
                if (!underflow) {
                    if (rak1 <= -alim) {
                        iflag = 1;
                        ss = 1.0 / tol;
                        crsc = tol;
                        ascle = arm * ss;
                    }
                    dp aa = std::exp(rak1);
                    if (iflag == 1) aa *= ss;
                    cplx coef = aa * cplx(std::cos(ak1.imag()), std::sin(ak1.imag()));
                    const dp atol = tol * acz / fnup;
                    const int il = std::min(2, nn);
                    for (int i = 1; i <= il; ++i) {
                        dfnu = fnu + (nn - i);
                        fnup = dfnu + 1.0;
                        cplx s1(1.0, 0.0);
                        if (acz >= tol * fnup) {
                            cplx ak1t(1.0, 0.0);
                            dp ak = fnup + 2.0;
                            dp s = fnup;
                            dp aat = 2.0;
                            do {
                                const dp rs = 1.0 / s;
                                ak1t = mul(ak1t, cz * rs);
                                s1 += ak1t;
                                s += ak;
                                ak += 2.0;
                                aat = aat * acz * rs;
                            } while (aat > atol);
                        }
                        const int m = nn - i + 1;
                        const cplx s2 = s1 * coef;
                        w[i - 1] = s2;
                        if (iflag == 1) {
                            int nw = 0;
                            cuchk(s2, nw, ascle, tol);
                            if (nw != 0) {
                                underflow = true;
                                break;
                            }
                        }
                        y[m - 1] = s2 * crsc;
                        if (i != il) coef = fast::div(coef * dfnu, hz);
                    }
                    if (!underflow) break;
                }
                // The member of order dfnu underflows: zero it and try the next lower one.
                ++nz;
                y[nn - 1] = cplx(0.0, 0.0);
                if (acz > dfnu) {
                    nz = -nz;
                    return;
                }
                --nn;
                if (nn == 0) return;
            }
            if (nn <= 2) return;
            int k = nn - 2;
            dp ak = k;
            const cplx rz = fast::div(2.0, z);
            int ib = 3;
            if (iflag == 1) {
                // Recur on the scaled pair until the stored values are safely above underflow.
                cplx s1 = w[0];
                cplx s2 = w[1];
                bool onscale = false;
                for (int l = 3; l <= nn; ++l) {
                    const cplx t = s2;
                    s2 = s1 + mul((ak + fnu) * rz, s2);
                    s1 = t;
                    const cplx c = s2 * crsc;
                    y[k - 1] = c;
                    ak -= 1.0;
                    --k;
                    if (modulus(c) > ascle) {
                        ib = l + 1;
                        onscale = true;
                        break;
                    }
                }
                if (!onscale || ib > nn) return;
            }
            for (int i = ib; i <= nn; ++i) {
                y[k - 1] = mul((ak + fnu) * rz, y[k]) + y[k + 1];
                ak -= 1.0;
                --k;
            }
            return;
        }
        // 0 < |z| < 1000 tiny: the values are those at z = 0, counted as underflowed.
        nz = n;
        if (fnu == 0.0) --nz;
    }
    y[0] = cplx(fnu == 0.0 ? 1.0 : 0.0, 0.0);
    for (int i = 1; i < n; ++i) y[i] = cplx(0.0, 0.0);
}

// Asymptotic expansion for |z| >= rl; kode 2 gives I exp(-Re z). nz is 0, -1 (overflow) or -2.
void casyi(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp rl, dp tol, dp elim, dp alim) {
    constexpr dp rtpi = 0.159154943091895336; // 1/(2 pi)
    nz = 0;
    const dp az = modulus(z);
    const dp x = z.real();
    const dp arm = 1.0e3 * tiny;
    const dp rtr1 = std::sqrt(arm);
    const int il = std::min(2, n);
    const dp dfnu = fnu + (n - il);
    cplx ak1 = fast::sqrt(fast::div(rtpi, z));
    cplx cz = z;
    if (kode == 2) cz = z - x;
    const dp acz = cz.real();
    if (std::abs(acz) > elim) {
        nz = -1;
        return;
    }
    const dp dnu2 = dfnu + dfnu;
    int koded = 1;
    if (!(std::abs(acz) > alim && n > 2)) {
        koded = 0;
        ak1 = mul(ak1, expfinite(cz));
    }
    dp fdn = 0.0;
    if (dnu2 > rtr1) fdn = dnu2 * dnu2;
    const cplx ez = z * 8.0;
    const dp aez = 8.0 * az;
    const dp s = tol / aez;
    const int jl = static_cast<int>(rl + rl) + 2;
    // Phase of the exp(-z) term: exp(+-i pi (nu + 1/2)) on the side of the cut of the principal branch.
    cplx p1(0.0, 0.0);
    if (z.imag() != 0.0) {
        int inu = static_cast<int>(fnu);
        const dp arg = (fnu - inu) * pi;
        inu += n - il;
        const dp ak = -std::sin(arg);
        dp bk = std::cos(arg);
        if (z.imag() < 0.0) bk = -bk;
        p1 = cplx(ak, bk);
        if (inu % 2 == 1) p1 = -p1;
    }
    for (int k = 1; k <= il; ++k) {
        dp sqk = fdn - 1.0;
        const dp atol = s * std::abs(sqk);
        dp sgn = 1.0;
        cplx cs1(1.0, 0.0);
        cplx cs2(1.0, 0.0);
        cplx ck(1.0, 0.0);
        dp ak = 0.0;
        dp aa = 1.0;
        dp bb = aez;
        cplx dk = ez;
        bool converged = false;
        for (int j = 1; j <= jl; ++j) {
            // The factors sqk/dk and |sqk|/bb are formed apart from the running products, so that only
            // a multiplication lies on the chain from one term to the next.
            ck = mul(ck, std::conj(dk) * (sqk / sumsquares(dk)));
            cs2 += ck;
            sgn = -sgn;
            cs1 += ck * sgn;
            dk += ez;
            aa *= std::abs(sqk) / bb;
            bb += aez;
            ak += 8.0;
            sqk -= ak;
            if (aa <= atol) {
                converged = true;
                break;
            }
        }
        if (!converged) {
            nz = -2;
            return;
        }
        cplx s2 = cs1;
        if (x + x < elim) s2 += mul(mul(p1, cs2), expfinite(-z - z));
        fdn += 8.0 * dfnu + 4.0;
        p1 = -p1;
        y[n - il + k - 1] = mul(s2, ak1);
    }
    if (n <= 2) return;
    int k = n - 2;
    dp ak = k;
    const cplx rz = fast::div(2.0, z);
    for (int i = 3; i <= n; ++i) {
        y[k - 1] = mul((ak + fnu) * rz, y[k]) + y[k + 1];
        ak -= 1.0;
        --k;
    }
    if (koded == 0) return;
    const cplx ck = expfinite(cz);
    for (int i = 0; i < n; ++i) y[i] = mul(y[i], ck);
}

// Miller's backward recurrence normalised by the Neumann series that sums I(nu+k, z), nu the fraction of
// fnu, with binomial-type weights to exp(z) (z/2)^nu / Gamma(1+nu); the start index comes from forward
// recurrence tests for the series and for the ratios of the highest orders. nz is 0 or -2.
void cmlri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol) {
    const dp fnf = fnu - static_cast<int>(fnu);
    cmlri(z, fnu, kode, n, y, nz, tol, gamln(fnf + fnf + 1.0), gamln(1.0 + fnf));
}

void cmlri(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, dp tol, dp lngam2f, dp lngamf) {
    const dp scle = underflowscale(tol);
    nz = 0;
    const dp az = modulus(z);
    const dp x = z.real();
    const int iaz = static_cast<int>(az);
    int ifnu = static_cast<int>(fnu);
    const int inu = ifnu + n - 1;
    dp at = iaz + 1.0;
    cplx ck = fast::div(at, z);
    const cplx rz = fast::div(2.0, z);
    cplx p1(0.0, 0.0);
    cplx p2(1.0, 0.0);
    dp ack = (at + 1.0) / az;
    dp rho = ack + std::sqrt(ack * ack - 1.0);
    const dp rho2 = rho * rho;
    dp tst = (rho2 + rho2) / ((rho2 - 1.0) * (rho - 1.0));
    tst /= tol;

    // Truncation index for the normalising series. The test |p2| > tst ak^2 is made on the squares: both
    // sides stay far inside the double range (tst is about 1/tol, ak below 100).
    dp ak = at;
    int i = 1;
    bool found = false;
    for (; i <= 80; ++i) {
        const cplx pt = p2;
        p2 = p1 - mul(ck, p2);
        p1 = pt;
        ck += rz;
        const dp bound = tst * ak * ak;
        if (sumsquares(p2) > bound * bound) {
            found = true;
            break;
        }
        ak += 1.0;
    }
    if (!found) {
        nz = -2;
        return;
    }
    ++i;
    int k = 0;
    if (inu >= iaz) {
        // Truncation index for the ratios of the highest orders.
        p1 = cplx(0.0, 0.0);
        p2 = cplx(1.0, 0.0);
        at = inu + 1.0;
        ck = fast::div(at, z);
        ack = at / az;
        tst = std::sqrt(ack / tol);
        int itime = 1;
        found = false;
        for (k = 1; k <= 80; ++k) {
            const cplx pt = p2;
            p2 = p1 - mul(ck, p2);
            p1 = pt;
            ck += rz;
            if (sumsquares(p2) < tst * tst) continue;
            const dp ap = modulus(p2);
            if (itime == 2) {
                found = true;
                break;
            }
            ack = modulus(ck);
            const dp flam = ack + std::sqrt(ack * ack - 1.0);
            const dp fkap = ap / modulus(p1);
            rho = std::min(flam, fkap);
            tst *= std::sqrt(rho / (rho * rho - 1.0));
            itime = 2;
        }
        if (!found) {
            nz = -2;
            return;
        }
    }

    // Backward recurrence from kk with the series sum accumulated on the way.
    ++k;
    const int kk = std::max(i + iaz, k + inu);
    dp fkk = kk;
    p1 = cplx(0.0, 0.0);
    p2 = cplx(scle, 0.0);
    const dp fnf = fnu - ifnu;
    const dp tfnf = fnf + fnf;
    dp bk = std::exp(gamln(fkk + tfnf + 1.0) - gamln(fkk + 1.0) - lngam2f);
    cplx sum(0.0, 0.0);
    auto step = [&]() {
        const cplx pt = p2;
        p2 = p1 + mul((fkk + fnf) * rz, p2);
        p1 = pt;
        const dp akk = 1.0 - tfnf / (fkk + tfnf);
        const dp ackk = bk * akk;
        sum += (ackk + bk) * p1;
        bk = ackk;
        fkk -= 1.0;
    };
    const int km = kk - inu;
    for (int j = 0; j < km; ++j) step();
    y[n - 1] = p2;
    for (int j = 2; j <= n; ++j) {
        step();
        y[n - j] = p2;
    }
    for (; ifnu > 0; --ifnu) step();

    // Normalisation by exp(z) (z/2)^(-fnf) Gamma(1+fnf) / (p2 + sum), without forming |p2|^2.
    cplx pt = z;
    if (kode == 2) pt -= x;
    p1 = -fnf * fast::log(rz) + pt;
    pt = p1 - lngamf;
    p2 += sum;
    const dp rap = 1.0 / modulus(p2);
    const cplx cnorm = mul(expfinite(pt) * rap, std::conj(p2) * rap);
    for (int j = 0; j < n; ++j) y[j] = mul(y[j], cnorm);
}

// I by ratios from backward recurrence normalised with the Wronskian, for rl < |z| and orders below
// fnul. cw receives K(fnu, zr) and K(fnu+1, zr). nz is 0, -1 or -2.
void cwrsk(cplx zr, dp fnu, int kode, int n, cplx* y, int& nz, cplx* cw, dp tol, dp elim, dp alim) {
    nz = 0;
    int nw = 0;
    cbknu(zr, fnu, kode, 2, cw, nw, tol, elim, alim);
    if (nw != 0) {
        nz = nw == -2 ? -2 : -1;
        return;
    }
    crati(zr, fnu, n, y, tol);
    cplx cinu(1.0, 0.0);
    if (kode != 1) cinu = cplx(std::cos(zr.imag()), std::sin(zr.imag()));
    // Keep the K values on scale for the product with z.
    const dp acw = modulus(cw[1]);
    const dp ascle = underflowscale(tol);
    dp cscl = 1.0;
    if (acw <= ascle) {
        cscl = 1.0 / tol;
    } else if (acw >= 1.0 / ascle) {
        cscl = tol;
    }
    const cplx c1 = cw[0] * cscl;
    const cplx c2 = cw[1] * cscl;
    cplx st = y[0];
    const cplx ct = mul(zr, c2 + mul(st, c1));
    const dp act = modulus(ct);
    const dp rct = 1.0 / act;
    cinu = mul(cinu * rct, std::conj(ct) * rct);
    y[0] = cinu * cscl;
    for (int k = 1; k < n; ++k) {
        cinu = mul(st, cinu);
        st = y[k];
        y[k] = cinu * cscl;
    }
}

// Ratios cy[k] = I(fnu+k+1, z)/I(fnu+k, z), k = 0..n-1, by backward recurrence from an index found by
// forward recurrence. A zero denominator is replaced by (tol, tol).
void crati(cplx z, dp fnu, int n, cplx* cy, dp tol) {
    const dp az = modulus(z);
    const int inu = static_cast<int>(fnu);
    const int idnu = inu + n - 1;
    const int magz = static_cast<int>(az);
    const dp amagz = magz + 1;
    const dp fdnu = idnu;
    const dp fnup = std::max(amagz, fdnu);
    int id = idnu - magz - 1;
    int itime = 1;
    int k = 1;
    const cplx rz = fast::div(2.0, z);
    cplx t1 = fnup * rz;
    cplx p2 = -t1;
    cplx p1(1.0, 0.0);
    t1 += rz;
    if (id > 0) id = 0;
    dp ap2 = modulus(p2);
    const dp ap1 = modulus(p1);
    // The forward recurrence is scaled to avoid overflow of the test for large orders.
    const dp test1 = std::sqrt((ap2 + ap2) / (ap1 * tol));
    dp test = test1;
    const dp rap1 = 1.0 / ap1;
    p1 *= rap1;
    p2 *= rap1;
    // The search runs on squared moduli; the normalised values stay far inside the double range.
    dp sq2 = sumsquares(p2);
    for (;;) {
        ++k;
        const dp sq1 = sq2;
        const cplx pt = p2;
        p2 = p1 - mul(t1, p2);
        p1 = pt;
        t1 += rz;
        sq2 = sumsquares(p2);
        if (sq1 <= test * test) continue;
        if (itime == 2) break;
        const dp ak = modulus(t1) * 0.5;
        const dp flam = ak + std::sqrt(ak * ak - 1.0);
        const dp rho = std::min(std::sqrt(sq2 / sq1), flam);
        test = test1 * std::sqrt(rho / (rho * rho - 1.0));
        itime = 2;
    }
    ap2 = std::sqrt(sq2);
    const int kk = k + 1 - id;
    dp tt = kk;
    const dp dfnu = fnu + (n - 1);
    p1 = cplx(1.0 / ap2, 0.0);
    p2 = cplx(0.0, 0.0);
    for (int i = 0; i < kk; ++i) {
        const cplx pt = p1;
        p1 = mul((dfnu + tt) * rz, p1) + p2;
        p2 = pt;
        tt -= 1.0;
    }
    if (p1 == cplx(0.0, 0.0)) p1 = cplx(tol, tol);
    cy[n - 1] = fast::div(p2, p1);
    for (int j = n - 1; j >= 1; --j) {
        cplx pt = (fnu + j) * rz + cy[j];
        if (pt == cplx(0.0, 0.0)) pt = cplx(tol, tol);
        cy[j - 1] = fast::div(1.0, pt);
    }
}

} // namespace velmora::complexbessel

// Parameters of the uniform asymptotic expansions of Bessel functions in the order (Olver's
// expansions, DLMF 10.20 and 10.41) and the overflow/underflow pre-test built on their leading term,
// after Amos's published algorithm for Bessel functions of complex argument.
//
// cunik gives the Debye-type expansion of I(nu, nu t) and K(nu, nu t) for |arg t| <= pi/3:
//   I ~ phi exp(-zeta1 + zeta2) sum_k u_k(p)/nu^k, K ~ phi exp(zeta1 - zeta2) sum_k (-1)^k u_k(p)/nu^k,
// p = (1 + t^2)^(-1/2). cunhj gives the Airy-type expansion of J(nu, nu t) for t in the fourth
// quadrant, C = phi (asum Ai(nu^(2/3) zeta) + bsum Ai'(nu^(2/3) zeta)), with (2/3) nu zeta^(3/2) =
// zeta1 - zeta2; near the turning point (|1 - t^2| <= 1/4) zeta, A_k and B_k come from their Taylor
// series in w^2 = 1 - t^2, away from it from the Debye polynomials. Both return the exponent in two
// parts so that callers can add the exponential scaling before exponentiating. Truncation is at the
// unit round-off; the sums carry at most 15 Debye terms or seven Taylor blocks.
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/fastcomplex.hpp"
#include "complexbessel/modulus.hpp"

#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {

namespace {

constexpr dp pi = 3.14159265358979324;
constexpr dp hpi = 1.57079632679489662;
constexpr dp thpi = 4.71238898038468986;
constexpr dp ex1 = 1.0 / 3.0;
constexpr dp ex2 = 2.0 / 3.0;
constexpr dp aic = 1.265512123484645396;
constexpr dp con[2] = {0.398942280401432678, 1.25331413731550025};

dp sumparts(cplx w) {
    return std::abs(w.real()) + std::abs(w.imag());
}

} // namespace

void cunik(cplx zr, dp fnu, int ikflg, int ipmtr, dp tol, int& init, cplx& phi, cplx& zeta1, cplx& zeta2,
           cplx& total, cplx* cwrk) {
    if (init == 0) {
        const dp rfn = 1.0 / fnu;
        for (int k = 0; k < 16; ++k) cwrk[k] = cplx(0.0, 0.0);
        // For z/nu this small the exponent alone decides: I underflows and K overflows.
        const dp test = tiny * 1.0e3;
        dp ac = fnu * test;
        if (std::abs(zr.real()) <= ac && std::abs(zr.imag()) <= ac) {
            zeta1 = cplx(2.0 * std::abs(std::log(test)) + fnu, 0.0);
            zeta2 = cplx(fnu, 0.0);
            phi = cplx(1.0, 0.0);
            total = cplx(0.0, 0.0);
            return;
        }
        cplx t = zr * rfn;
        const cplx s = 1.0 + t * t;
        cplx sr = fast::sqrt(s);
        const cplx zn = fast::div(1.0 + sr, t);
        zeta1 = fnu * fast::log(zn);
        zeta2 = fnu * sr;
        t = fast::div(1.0, sr);
        sr = t * rfn;
        cwrk[15] = fast::sqrt(sr);
        phi = cwrk[15] * con[ikflg - 1];
        if (ipmtr != 0) return;
        // Debye terms u_k(p)/nu^k, u_k(p) = p^k q_k(p^2), q_k by Horner's rule in p^2 = 1/s.
        const cplx t2 = fast::div(1.0, s);
        cwrk[0] = cplx(1.0, 0.0);
        cplx crfn(1.0, 0.0);
        ac = 1.0;
        int l = 1;
        init = 15;
        for (int k = 1; k < 15; ++k) {
            cplx q(0.0, 0.0);
            for (int j = 0; j <= k; ++j) q = q * t2 + tables::c[l++];
            crfn *= sr;
            cwrk[k] = crfn * q;
            ac *= rfn;
            if (ac < tol && sumparts(cwrk[k]) < tol) {
                init = k + 1;
                break;
            }
        }
    }
    total = cplx(0.0, 0.0);
    if (ikflg == 2) {
        dp sign = 1.0;
        for (int k = 0; k < init; ++k) {
            total += sign * cwrk[k];
            sign = -sign;
        }
    } else {
        for (int k = 0; k < init; ++k) total += cwrk[k];
    }
    phi = cwrk[15] * con[ikflg - 1];
}

void cunhj(cplx z, dp fnu, int ipmtr, dp tol, cplx& phi, cplx& arg, cplx& zeta1, cplx& zeta2, cplx& asum,
           cplx& bsum) {
    const dp rfnu = 1.0 / fnu;
    const dp test = tiny * 1.0e3;
    const dp ac = fnu * test;
    if (std::abs(z.real()) <= ac && std::abs(z.imag()) <= ac) {
        zeta1 = cplx(2.0 * std::abs(std::log(test)) + fnu, 0.0);
        zeta2 = cplx(fnu, 0.0);
        phi = cplx(1.0, 0.0);
        arg = cplx(1.0, 0.0);
        return;
    }
    const cplx zb = z * rfnu;
    const dp rfnu2 = rfnu * rfnu;
    const dp fn13 = std::cbrt(fnu);
    const dp fn23 = fn13 * fn13;
    const dp rfn13 = 1.0 / fn13;
    // Complex minus complex: 1.0 - zb*zb would negate a zero imaginary part, and on the real axis the
    // -0 sends sqrt(w2) to the wrong side of its cut.
    const cplx w2 = cplx(1.0, 0.0) - zb * zb;
    const dp aw2 = fast::abs(w2);

    if (aw2 <= 0.25) {
        // Near the turning point: zeta, A_k and B_k from their Taylor series in w^2. The powers of w^2
        // are kept as separate real and imaginary parts (written before they are read, so left
        // uninitialised) and every Taylor block is a plain dot product over them.
        dp pr[30];
        dp pi_[30];
        dp ap[30];
        pr[0] = 1.0;
        pi_[0] = 0.0;
        ap[0] = 1.0;
        const dp w2r = w2.real();
        const dp w2i = w2.imag();
        dp sar = tables::gama[0];
        dp sai = 0.0;
        int kmax = 1;
        if (aw2 >= tol) {
            kmax = 30;
            for (int k = 1; k < 30; ++k) {
                pr[k] = pr[k - 1] * w2r - pi_[k - 1] * w2i;
                pi_[k] = pr[k - 1] * w2i + pi_[k - 1] * w2r;
                sar += pr[k] * tables::gama[k];
                sai += pi_[k] * tables::gama[k];
                ap[k] = ap[k - 1] * aw2;
                if (ap[k] < tol) {
                    kmax = k + 1;
                    break;
                }
            }
        }
        const cplx suma(sar, sai);
        const cplx zeta = w2 * suma;
        arg = zeta * fn23;
        const cplx za = fast::sqrt(suma);
        zeta2 = fast::sqrt(w2) * fnu;
        zeta1 = zeta2 * (1.0 + zeta * za * ex2);
        phi = fast::sqrt(za + za) * rfn13;
        if (ipmtr == 1) return;

        dp sbr = 0.0;
        dp sbi = 0.0;
        for (int k = 0; k < kmax; ++k) {
            sbr += pr[k] * tables::beta[k];
            sbi += pi_[k] * tables::beta[k];
        }
        asum = cplx(0.0, 0.0);
        bsum = cplx(sbr, sbi);
        const dp btol = tol * fast::abs(bsum);
        dp atol = tol;
        dp pp = 1.0;
        bool ias = false;
        bool ibs = false;
        if (rfnu2 >= tol) {
            // Each block's sum ends with the first power below atol; both sums of a block share that
            // length and run in one loop.
            for (int is = 1; is < 7; ++is) {
                atol /= rfnu2;
                pp *= rfnu2;
                int len = 0;
                while (len < kmax && !(ap[len++] < atol)) {
                }
                const dp* const alfa = tables::alfa + 30 * (is - 1);
                const dp* const beta = tables::beta + 30 * is;
                if (!ias && !ibs) {
                    dp ar_ = 0.0, ai_ = 0.0, br_ = 0.0, bi_ = 0.0;
                    for (int k = 0; k < len; ++k) {
                        ar_ += pr[k] * alfa[k];
                        ai_ += pi_[k] * alfa[k];
                        br_ += pr[k] * beta[k];
                        bi_ += pi_[k] * beta[k];
                    }
                    asum += cplx(ar_, ai_) * pp;
                    bsum += cplx(br_, bi_) * pp;
                } else if (!ias) {
                    dp ar_ = 0.0, ai_ = 0.0;
                    for (int k = 0; k < len; ++k) {
                        ar_ += pr[k] * alfa[k];
                        ai_ += pi_[k] * alfa[k];
                    }
                    asum += cplx(ar_, ai_) * pp;
                } else {
                    dp br_ = 0.0, bi_ = 0.0;
                    for (int k = 0; k < len; ++k) {
                        br_ += pr[k] * beta[k];
                        bi_ += pi_[k] * beta[k];
                    }
                    bsum += cplx(br_, bi_) * pp;
                }
                if (pp < tol) ias = true;
                if (pp < btol) ibs = true;
                if (ias && ibs) break;
            }
        }
        asum += 1.0;
        bsum *= rfnu * rfn13;
        return;
    }

    // Away from the turning point: zeta in closed form on the branch that fits the fourth quadrant.
    cplx w = fast::sqrt(w2);
    if (w.real() < 0.0) w.real(0.0);
    if (w.imag() < 0.0) w.imag(0.0);
    const cplx zan = fast::div(1.0 + w, zb);
    cplx zc = fast::log(zan);
    if (zc.real() < 0.0) zc.real(0.0);
    if (zc.imag() < 0.0) zc.imag(0.0);
    if (zc.imag() > hpi) zc.imag(hpi);
    const cplx zth = (zc - w) * 1.5;
    zeta1 = zc * fnu;
    zeta2 = w * fnu;
    const dp azth = fast::abs(zth);
    const dp zthr = zth.real();
    const dp zthi = zth.imag();
    dp ang = thpi;
    if (!(zthr >= 0.0 && zthi < 0.0)) {
        ang = hpi;
        if (zthr != 0.0) {
            ang = std::atan(zthi / zthr);
            if (zthr < 0.0) ang += pi;
        }
    }
    const dp cb = std::cbrt(azth);
    const dp pp = cb * cb;
    ang *= ex2;
    const dp zetai = pp * std::sin(ang);
    const cplx zeta(pp * std::cos(ang), zetai < 0.0 ? 0.0 : zetai);
    arg = zeta * fn23;
    const cplx rtzta = fast::div(zth, zeta);
    const cplx za = fast::div(rtzta, w);
    phi = fast::sqrt(za + za) * rfn13;
    if (ipmtr == 1) return;

    // Sums of A_k and B_k from the Debye polynomials u_k(1/w) with Olver's lambda_j, mu_j.
    const cplx tfn = fast::div(rfnu, w);
    const cplx rzth = fast::div(rfnu, zth);
    const cplx t2 = fast::div(1.0, w2);
    // Real and imaginary parts in separate arrays, each written before it is read.
    dp upr[14], upi[14];
    dp crr[13], cri[13];
    dp drr[14], dri[14];
    const dp t2r = t2.real();
    const dp t2i = t2.imag();
    const dp rt2 = t2r + t2r;
    const dp st2 = t2r * t2r + t2i * t2i;
    upr[0] = 1.0;
    upi[0] = 0.0;
    const cplx up1 = mul(cplx(t2r * tables::c[1] + tables::c[2], t2i * tables::c[1]), tfn);
    upr[1] = up1.real();
    upi[1] = up1.imag();
    drr[1] = rzth.real() * tables::ar[1];
    dri[1] = rzth.imag() * tables::ar[1];
    bsum = cplx(upr[1] + drr[1], upi[1] + dri[1]);
    asum = cplx(0.0, 0.0);
    if (rfnu >= tol) {
        const dp btol = tol * sumparts(bsum);
        cplx ptfn = tfn;
        cplx prz = rzth;
        int l = 3;
        dp ppr = 1.0;
        bool ias = false;
        bool ibs = false;
        for (int lr = 2; lr <= 12; lr += 2) {
            // q_lr and q_(lr+1) in t2 by the real recurrence for real coefficients at a complex point
            // (a <- b + r a, b <- c - s a with r = 2 Re t2, s = |t2|^2; q = t2 a + b), the two
            // recurrences interleaved; the coefficients of q_(lr+1) follow the lr + 1 of q_lr.
            const dp* const ca = tables::c + l;
            const dp* const cb = ca + lr + 1;
            l += 2 * lr + 3;
            dp aa = ca[0], ab = ca[1];
            dp ba = cb[0], bb = cb[1];
            {
                // q_(lr+1) has one coefficient more: its first step runs alone.
                const dp t = bb + rt2 * ba;
                bb = cb[2] - st2 * ba;
                ba = t;
            }
            for (int j = 2; j <= lr; ++j) {
                const dp ta = ab + rt2 * aa;
                ab = ca[j] - st2 * aa;
                aa = ta;
                const dp tb = bb + rt2 * ba;
                bb = cb[j + 1] - st2 * ba;
                ba = tb;
            }
            const dp ar_ = t2r * aa + ab, ai_ = t2i * aa;
            const dp br_ = t2r * ba + bb, bi_ = t2i * ba;
            ptfn = mul(ptfn, tfn);
            upr[lr] = ptfn.real() * ar_ - ptfn.imag() * ai_;
            upi[lr] = ptfn.real() * ai_ + ptfn.imag() * ar_;
            ptfn = mul(ptfn, tfn);
            upr[lr + 1] = ptfn.real() * br_ - ptfn.imag() * bi_;
            upi[lr + 1] = ptfn.real() * bi_ + ptfn.imag() * br_;
            for (int ks = lr - 1; ks <= lr; ++ks) {
                crr[ks] = prz.real() * tables::br[ks];
                cri[ks] = prz.imag() * tables::br[ks];
                prz = mul(prz, rzth);
                drr[ks + 1] = prz.real() * tables::ar[ks + 1];
                dri[ks + 1] = prz.imag() * tables::ar[ks + 1];
            }
            ppr *= rfnu2;
            if (!ias) {
                dp sr = upr[lr];
                dp si = upi[lr];
                for (int j = 1; j <= lr; ++j) {
                    sr += crr[j] * upr[lr - j] - cri[j] * upi[lr - j];
                    si += crr[j] * upi[lr - j] + cri[j] * upr[lr - j];
                }
                asum += cplx(sr, si);
                if (ppr < tol && std::abs(sr) + std::abs(si) < tol) ias = true;
            }
            if (!ibs) {
                dp sr = upr[lr + 1];
                dp si = upi[lr + 1];
                for (int j = 1; j <= lr + 1; ++j) {
                    sr += drr[j] * upr[lr + 1 - j] - dri[j] * upi[lr + 1 - j];
                    si += drr[j] * upi[lr + 1 - j] + dri[j] * upr[lr + 1 - j];
                }
                bsum += cplx(sr, si);
                if (ppr < btol && std::abs(sr) + std::abs(si) < tol) ibs = true;
            }
            if (ias && ibs) break;
        }
    }
    asum += 1.0;
    bsum = fast::div(-bsum * rfn13, rtzta);
}

void cuoik(cplx z, dp fnu, int kode, int ikflg, int n, cplx* y, int& nuf, dp tol, dp elim, dp alim) {
    nuf = 0;
    int nn = n;
    const dp x = z.real();
    const cplx zr = x < 0.0 ? -z : z;
    const cplx zb = zr;
    const dp yy = zr.imag();
    const int iform = std::abs(yy) > std::abs(x) * 1.73205080756887 ? 2 : 1;
    const dp ascle = underflowscale(tol);

    // Leading exponent of the member of order gnu; phi (and the Airy argument) enter only the refined
    // tests, through lnfactor().
    cplx cz, phi, arg;
    auto leading = [&](dp gnu, bool fork) {
        cplx zeta1, zeta2;
        if (iform == 1) {
            cplx total, cwrk[16];
            int init = 0;
            cunik(zr, gnu, ikflg, 1, tol, init, phi, zeta1, zeta2, total, cwrk);
        } else {
            cplx zn(yy, -zr.real());
            if (yy <= 0.0) zn = std::conj(-zn);
            cplx asum, bsum;
            cunhj(zn, gnu, 1, tol, phi, arg, zeta1, zeta2, asum, bsum);
        }
        cz = -zeta1 + zeta2;
        if (kode == 2) cz -= zb;
        if (fork) cz = -cz;
    };
    // ln phi, less ln(2 sqrt(pi) arg^(1/4)) for the Airy form: the log of the leading factor.
    auto lnfactor = [&]() {
        cplx l = fast::log(phi);
        if (iform == 2) l -= 0.25 * fast::log(arg) + aic;
        return l;
    };
    // True when the member whose exponent is in cz underflows.
    auto underflows = [&]() {
        dp rcz = cz.real();
        if (rcz < -elim) return true;
        if (rcz > -alim) return false;
        const cplx lnfac = lnfactor();
        rcz += lnfac.real();
        if (rcz <= -elim) return true;
        const dp ax = std::exp(rcz) / tol;
        const dp ay = cz.imag() + lnfac.imag();
        int nw = 0;
        cuchk(cplx(ax * std::cos(ay), ax * std::sin(ay)), nw, ascle, tol);
        return nw != 0;
    };

    dp gnu = fnu > 1.0 ? fnu : 1.0;
    if (ikflg == 2) {
        const dp top = fnu + (nn - 1);
        gnu = top > nn ? top : nn;
    }
    leading(gnu, ikflg == 2);
    const dp rcz = cz.real();
    if (rcz > elim) {
        nuf = -1;
        return;
    }
    if (rcz >= alim) {
        if (rcz + lnfactor().real() > elim) {
            nuf = -1;
            return;
        }
    } else if (underflows()) {
        for (int i = 0; i < nn; ++i) y[i] = cplx(0.0, 0.0);
        nuf = nn;
        return;
    }
    if (ikflg == 2 || n == 1) return;
    // I sequence: drop the highest members while they underflow.
    for (;;) {
        leading(fnu + (nn - 1), false);
        if (!underflows()) return;
        y[nn - 1] = cplx(0.0, 0.0);
        --nn;
        ++nuf;
        if (nn == 0) return;
    }
}

} // namespace velmora::complexbessel

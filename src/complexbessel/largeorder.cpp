// Runs of I(nu, z) and K(nu, z) for orders above fnul from the uniform asymptotic expansions in the
// order, after Amos's published algorithm for Bessel functions of complex argument.
//
// I side: cuni1 takes the Debye expansion for |arg z| <= pi/3, cuni2 the Airy expansion of
// J(nu, -i z) for pi/3 < |arg z| <= pi/2 (I(nu, z) = e^(i nu pi/2) J(nu, -i z), DLMF 10.27.6); each
// evaluates the two highest members and recurs backwards, which is stable for I. cbuni raises the
// order into the expansions' range when the run starts below it and recurs back down.
// K side: cunk1 takes the Debye expansion, cunk2 the Airy expansion of H(2)(nu, -i z)
// (K(nu, z) = -(i pi/2) e^(-i nu pi/2) H(2)(nu, -i z), DLMF 10.27.8); each evaluates the two lowest
// members on scale and recurs forwards, which is stable for K, and continues into Re z < 0 by
// K(nu, zr e^(i pi m)) = e^(-i pi m nu) K(nu, zr) - i pi m I(nu, zr) (DLMF 10.34.2). The lower half
// plane is reached by conjugation, since the Airy-type parameters are formed for the fourth quadrant.
// Values are carried in three magnitude bands; members that underflow are set to zero and counted.
// Accuracy is that of the expansions' parameters, a few units of the unit round-off times the size of
// the exponent.
#include "complexbessel/airypair.hpp"
#include "complexbessel/complexbessel_internal.hpp"
#include "complexbessel/fastcomplex.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace velmora::complexbessel {

namespace {

constexpr dp pi = 3.14159265358979324;
constexpr dp hpi = 1.57079632679489662;
constexpr dp aic = 1.265512123484645396;
const cplx cr1(1.0, 1.73205080756887729);                                // 2 e^(i pi/3)
const cplx cr2(-0.5, -0.866025403784438647);                             // e^(-2 i pi/3)
const cplx cipi[4] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}}; // i^k
const cplx cipk[4] = {{1.0, 0.0}, {0.0, -1.0}, {-1.0, 0.0}, {0.0, 1.0}}; // (-i)^k

// Magnitude bands: bounds, scale factors and their inverses, indexed by band number - 1.
struct Bands {
    dp bry[3];
    dp css[3];
    dp csr[3];
};

Bands bands(dp tol) {
    const dp b1 = underflowscale(tol);
    return Bands{{b1, 1.0 / b1, huge}, {1.0 / tol, 1.0, tol}, {tol, 1.0, 1.0 / tol}};
}

dp maxpart(cplx w) {
    return std::max(std::abs(w.real()), std::abs(w.imag()));
}

// exp(s) times a scale factor, formed from the real and imaginary parts of s.
cplx scaledexp(cplx s, dp scale) {
    const dp m = std::exp(s.real()) * scale;
    return cplx(m * std::cos(s.imag()), m * std::sin(s.imag()));
}

// Move a scaled recurrence pair (s1, s2) to the next band when the unscaled value of s2 exceeds the
// current bound; unscaled2 is s2 times the current inverse scale.
void raiseband(const Bands& b, int& flag, dp& ascle, cplx& s1, cplx& s2, dp& cs, cplx unscaled2) {
    if (flag >= 3 || maxpart(unscaled2) <= ascle) return;
    ++flag;
    ascle = b.bry[flag - 1];
    s1 *= cs;
    s2 = unscaled2;
    s1 *= b.css[flag - 1];
    s2 *= b.css[flag - 1];
    cs = b.csr[flag - 1];
}

// Backward recurrence of I from the scaled pair s1 = y[nd-1], s2 = y[nd-2] down to y[0].
void recurdown(cplx* y, int nd, dp fnu, cplx rz, cplx s1, cplx s2, int iflag, const Bands& b) {
    dp cs = b.csr[iflag - 1];
    dp ascle = b.bry[iflag - 1];
    for (int k = nd - 2; k >= 1; --k) {
        const cplx t = s2;
        s2 = s1 + (fnu + k) * (rz * s2);
        s1 = t;
        const cplx c = s2 * cs;
        y[k - 1] = c;
        raiseband(b, iflag, ascle, s1, s2, cs, c);
    }
}

// Forward recurrence of K from the scaled pair s1 = y[ib-3], s2 = y[ib-2] (s2 of order fn) up to y[n-1].
void recurup(cplx* y, int ib, int n, dp fn, cplx rz, cplx s1, cplx s2, int kflag, const Bands& b) {
    dp cs = b.csr[kflag - 1];
    dp ascle = b.bry[kflag - 1];
    cplx ck = fn * rz;
    for (int i = ib; i <= n; ++i) {
        const cplx t = s2;
        s2 = ck * s2 + s1;
        s1 = t;
        ck += rz;
        const cplx c = s2 * cs;
        y[i - 1] = c;
        raiseband(b, kflag, ascle, s1, s2, cs, c);
    }
}

// The continuation's remaining members 1..il: backward recurrence of the scaled I terms (s2 of order
// inu + il + fnf), each added to the K term already in y.
void continuedown(cplx* y, int il, int inu, dp fnf, int kode, cplx zr, cplx rz, cplx s1, cplx s2, cplx cspn,
                  int iflag, int& iuf, int& nz, dp alim, const Bands& b) {
    dp cs = b.csr[iflag - 1];
    dp ascle = b.bry[iflag - 1];
    const dp asc = b.bry[0];
    dp fn = inu + il;
    for (int kk = il; kk >= 1; --kk) {
        const cplx t = s2;
        s2 = s1 + (fn + fnf) * (rz * s2);
        s1 = t;
        fn -= 1.0;
        cplx c2 = s2 * cs;
        const cplx ck = c2;
        cplx c1 = y[kk - 1];
        if (kode == 2) {
            int nw = 0;
            cs1s2(zr, c1, c2, nw, asc, alim, iuf);
            nz += nw;
        }
        y[kk - 1] = c1 * cspn + c2;
        cspn = -cspn;
        raiseband(b, iflag, ascle, s1, s2, cs, ck);
    }
}

// Parameters of one member of the Airy-type expansion.
struct AiryParams {
    cplx phi, arg, zeta1, zeta2, asum, bsum;
};

// phi (Ai(a) asum + c Ai'(a) bsum) with Ai, Ai' scaled by exp((2/3) a^(3/2)).
cplx airysum(const AiryParams& p, cplx a, cplx c) {
    cplx ai, dai;
    airypair(a, ai, dai);
    return p.phi * (ai * p.asum + c * dai * p.bsum);
}

// Member failure of the I expansions: a positive exponent is an overflow; otherwise the highest
// member is set to zero and counted, with those the leading-term test rules out. Returns true when
// the remaining run starts again at its new highest member, false when the routine returns (done,
// failed, or the rest left through nlast once the order falls below fnul).
bool droptopmember(cplx z, dp fnu, int kode, dp rs1, cplx* y, int& nd, int& nz, int& nlast, dp fnul, dp tol,
                   dp elim, dp alim) {
    if (rs1 > 0.0) {
        nz = -1;
        return false;
    }
    y[nd - 1] = cplx(0.0, 0.0);
    ++nz;
    --nd;
    if (nd == 0) return false;
    int nuf = 0;
    cuoik(z, fnu, kode, 1, nd, y, nuf, tol, elim, alim);
    if (nuf < 0) {
        nz = -1;
        return false;
    }
    nd -= nuf;
    nz += nuf;
    if (nd == 0) return false;
    if (fnu + (nd - 1) < fnul) {
        nlast = nd;
        return false;
    }
    return true;
}

// The parameters of an I run by the Debye expansion of I(fn, z).
class DebyeIForm {
  public:
    DebyeIForm(cplx z, dp tol) : z_(z), tol_(tol) {}

    // The leading exponent of the lowest order, from which the whole run under- or overflows.
    cplx firstexponent(int kode, dp fnu) {
        const dp fn = std::max(fnu, 1.0);
        int init = 0;
        cunik(z_, fn, 1, 1, tol_, init, phi_, zeta1_, zeta2_, sum_, cwrk_);
        return kode == 1 ? -zeta1_ + zeta2_ : -zeta1_ + fn * fast::div(fn, z_ + zeta2_);
    }
    // The parameters of order fn and its exponent, less Re z with kode 2 (zeta2 - z written as
    // fn^2/(z + zeta2), free of cancellation).
    cplx exponent(int kode, dp fn) {
        int init = 0;
        cunik(z_, fn, 1, 0, tol_, init, phi_, zeta1_, zeta2_, sum_, cwrk_);
        return kode == 1 ? -zeta1_ + zeta2_
                         : -zeta1_ + fn * fast::div(fn, z_ + zeta2_) + cplx(0.0, z_.imag());
    }
    dp lnfactor() const { return std::log(fast::abs(phi_)); }
    cplx factor() const { return phi_ * sum_; }
    cplx accepted(cplx v) { return v; }
    void restart(int) {}

  private:
    cplx z_;
    dp tol_;
    cplx phi_, zeta1_, zeta2_, sum_, cwrk_[16];
};

// The parameters of an I run by the Airy expansion of I(fn, z) = e^(i fn pi/2) J(fn, -i z); for
// Im z <= 0 the conjugate problem is solved. The phase factor c2 of the highest member is reset by
// restart(nd) and turns by -i (or i) from member to member.
class AiryIForm {
  public:
    AiryIForm(cplx z, dp fnu, int n, dp tol) : z_(z), tol_(tol), lower_(z.imag() <= 0.0) {
        zn_ = cplx(z.imag(), -z.real());
        zb_ = z;
        cid_ = cplx(0.0, -1.0);
        inu_ = static_cast<int>(fnu);
        const dp ang = hpi * (fnu - inu_);
        zar_ = cplx(std::cos(ang), std::sin(ang));
        if (lower_) {
            zn_ = std::conj(-zn_);
            zb_ = std::conj(zb_);
            cid_ = -cid_;
        }
        restart(n);
    }

    cplx firstexponent(int kode, dp fnu) {
        cunhj(zn_, std::max(fnu, 1.0), 1, tol_, p_.phi, p_.arg, p_.zeta1, p_.zeta2, p_.asum, p_.bsum);
        return kode == 1 ? -p_.zeta1 + p_.zeta2 : -p_.zeta1 + fnu * fast::div(fnu, zb_ + p_.zeta2);
    }
    cplx exponent(int kode, dp fn) {
        cunhj(zn_, fn, 0, tol_, p_.phi, p_.arg, p_.zeta1, p_.zeta2, p_.asum, p_.bsum);
        return kode == 1 ? -p_.zeta1 + p_.zeta2
                         : -p_.zeta1 + fn * fast::div(fn, zb_ + p_.zeta2) + cplx(0.0, std::abs(z_.imag()));
    }
    dp lnfactor() const { return std::log(fast::abs(p_.phi)) - 0.25 * std::log(fast::abs(p_.arg)) - aic; }
    cplx factor() const { return airysum(p_, p_.arg, cplx(1.0, 0.0)); }
    cplx accepted(cplx v) {
        if (lower_) v = std::conj(v);
        v *= c2_;
        c2_ *= cid_;
        return v;
    }
    void restart(int nd) {
        c2_ = zar_ * cipi[(inu_ + nd - 1) % 4];
        if (lower_) c2_ = std::conj(c2_);
    }

  private:
    cplx z_;
    dp tol_;
    bool lower_;
    cplx zn_, zb_, cid_, zar_, c2_;
    int inu_;
    AiryParams p_;
};

// The I run of cuni1 and cuni2 with the parameters of `form`: the two highest members from the
// expansion and the rest by backward recurrence; a highest member that fails its test is dropped
// (droptopmember) and the run starts again below it.
template <class Form>
void iexpansionrun(Form& form, cplx z, dp fnu, int kode, int n, cplx* y, int& nz, int& nlast, dp fnul, dp tol,
                   dp elim, dp alim) {
    nz = 0;
    int nd = n;
    nlast = 0;
    const Bands b = bands(tol);
    const cplx s0 = form.firstexponent(kode, fnu);
    if (std::abs(s0.real()) > elim) {
        if (s0.real() > 0.0) {
            nz = -1;
            return;
        }
        nz = n;
        for (int i = 0; i < n; ++i) y[i] = cplx(0.0, 0.0);
        return;
    }
    cplx cy[2];
    for (;;) {
        const int nn = std::min(2, nd);
        int iflag = 2;
        dp rs1 = 0.0;
        bool failed = false;
        for (int i = 1; i <= nn; ++i) {
            const dp fn = fnu + (nd - i);
            const cplx s1 = form.exponent(kode, fn);
            rs1 = s1.real();
            if (std::abs(rs1) > elim) {
                failed = true;
                break;
            }
            if (i == 1) iflag = 2;
            if (std::abs(rs1) >= alim) {
                rs1 += form.lnfactor();
                if (std::abs(rs1) > elim) {
                    failed = true;
                    break;
                }
                if (i == 1) iflag = rs1 >= 0.0 ? 3 : 1;
            }
            cplx s2 = form.factor() * scaledexp(s1, b.css[iflag - 1]);
            if (iflag == 1) {
                int nw = 0;
                cuchk(s2, nw, b.bry[0], tol);
                if (nw != 0) {
                    failed = true;
                    break;
                }
            }
            s2 = form.accepted(s2);
            cy[i - 1] = s2;
            y[nd - i] = s2 * b.csr[iflag - 1];
        }
        if (!failed) {
            if (nd > 2) recurdown(y, nd, fnu, fast::div(2.0, z), cy[0], cy[1], iflag, b);
            return;
        }
        if (!droptopmember(z, fnu, kode, rs1, y, nd, nz, nlast, fnul, tol, elim, alim)) return;
        form.restart(nd);
    }
}

} // namespace

void cuni1(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, int& nlast, dp fnul, dp tol, dp elim, dp alim) {
    DebyeIForm form(z, tol);
    iexpansionrun(form, z, fnu, kode, n, y, nz, nlast, fnul, tol, elim, alim);
}

void cuni2(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, int& nlast, dp fnul, dp tol, dp elim, dp alim) {
    AiryIForm form(z, fnu, n, tol);
    iexpansionrun(form, z, fnu, kode, n, y, nz, nlast, fnul, tol, elim, alim);
}

void cbuni(cplx z, dp fnu, int kode, int n, cplx* y, int& nz, int nui, int& nlast, dp fnul, dp tol, dp elim,
           dp alim) {
    nz = 0;
    const bool airy = std::abs(z.imag()) > std::abs(z.real()) * 1.73205080756887;
    int nw = 0;
    auto uni = [&](dp order, int count, cplx* out) {
        if (airy) {
            cuni2(z, order, kode, count, out, nw, nlast, fnul, tol, elim, alim);
        } else {
            cuni1(z, order, kode, count, out, nw, nlast, fnul, tol, elim, alim);
        }
    };
    if (nui == 0) {
        uni(fnu, n, y);
        nz = nw < 0 ? (nw == -2 ? -2 : -1) : nw;
        return;
    }
    // Evaluate two members at the order raised by nui and recur back down to the requested run.
    dp fnui = nui;
    const dp dfnu = fnu + (n - 1);
    const dp gnu = dfnu + fnui;
    cplx cy[2];
    uni(gnu, 2, cy);
    if (nw < 0) {
        nz = nw == -2 ? -2 : -1;
        return;
    }
    if (nw != 0) {
        nlast = n;
        return;
    }
    const dp bry[3] = {underflowscale(tol), tol / (tiny * 1.0e3), tol / (tiny * 1.0e3)};
    const dp ay = fast::abs(cy[0]);
    int iflag = 2;
    dp ax = 1.0;
    if (ay <= bry[0]) {
        iflag = 1;
        ax = 1.0 / tol;
    } else if (ay >= bry[1]) {
        iflag = 3;
        ax = tol;
    }
    dp ascle = bry[iflag - 1];
    dp cscl = ax;
    dp cscr = 1.0 / ax;
    cplx s1 = cy[1] * cscl;
    cplx s2 = cy[0] * cscl;
    const cplx rz = fast::div(2.0, z);
    auto step = [&](dp order) {
        const cplx t = s2;
        s2 = order * (rz * s2) + s1;
        s1 = t;
        const cplx st = s2 * cscr;
        if (iflag < 3 && maxpart(st) > ascle) {
            ++iflag;
            ascle = bry[iflag - 1];
            s1 *= cscr;
            s2 = st;
            ax *= tol;
            cscl = ax;
            cscr = 1.0 / ax;
            s1 *= cscl;
            s2 *= cscl;
        }
    };
    for (int i = 0; i < nui; ++i) {
        step(dfnu + fnui);
        fnui -= 1.0;
    }
    y[n - 1] = s2 * cscr;
    fnui = n - 1;
    for (int k = n - 2; k >= 0; --k) {
        step(fnu + fnui);
        y[k] = s2 * cscr;
        fnui -= 1.0;
    }
}

namespace {

// The parameters of a K run by the Debye expansion: cunik's K(fn, zr), and for the continuation
// I(fn, zr) from the same work array. Slots 0 and 1 alternate over the run's first members, slot 2
// holds the last member and slot 3 any other member the continuation needs.
class DebyeForm {
  public:
    DebyeForm(cplx zr, dp tol) : zr_(zr), tol_(tol) {}

    // The argument in the exponent of the kode 2 scaling.
    cplx zb() const { return zr_; }
    void kparams(int s, dp fn, int ipmtr) {
        init_[s] = 0;
        cunik(zr_, fn, 2, ipmtr, tol_, init_[s], phi_[s], zeta1_[s], zeta2_[s], sum_[s], cwrk_[s]);
    }
    // I's phi and sum from the Debye terms of slot s (slot 3 computed afresh).
    void iparams(int s, dp fn) {
        if (s == 3) init_[3] = 0;
        cunik(zr_, fn, 1, 0, tol_, init_[s], iphi_, zeta1_[s], zeta2_[s], isum_, cwrk_[s]);
    }
    cplx zeta1(int s) const { return zeta1_[s]; }
    cplx zeta2(int s) const { return zeta2_[s]; }
    dp klnfactor(int s) const { return std::log(fast::abs(phi_[s])); }
    dp ilnfactor(int) const { return std::log(fast::abs(iphi_)); }
    cplx kfactor(int s) const { return phi_[s] * sum_[s]; }
    cplx ifactor(int) const { return csgn_ * iphi_ * isum_; }
    cplx accepted(cplx v) const { return v; }
    void nextmember() {}
    void startcontinuation(dp sgn, int) { csgn_ = cplx(0.0, sgn); }

  private:
    cplx zr_;
    dp tol_;
    cplx phi_[4], zeta1_[4], zeta2_[4], sum_[4], cwrk_[4][16];
    int init_[4] = {0, 0, 0, 0};
    cplx iphi_, isum_, csgn_;
};

// The parameters of a K run by the Airy expansion of H(2)(fn, -i zr):
// K(fn, zr) = cs (-i)^k phi (Ai(cr2 arg) asum + cr2 Ai'(cr2 arg) bsum), and in the continuation
// I(fn, zr) = e^(i fn pi/2) J(fn, -i zr) from the same parameters. For Im zr <= 0 the conjugate problem
// is solved. Slots as for DebyeForm.
class AiryForm {
  public:
    AiryForm(cplx zr, dp fnu, dp tol) : lower_(zr.imag() <= 0.0), tol_(tol) {
        zn_ = cplx(zr.imag(), -zr.real());
        zb_ = zr;
        if (lower_) {
            zn_ = std::conj(-zn_);
            zb_ = std::conj(zb_);
        }
        const int inu = static_cast<int>(fnu);
        const dp ang = -hpi * (fnu - inu);
        car_ = std::cos(ang);
        sar_ = std::sin(ang);
        const dp cpn = -hpi * car_;
        const dp spn = -hpi * sar_;
        cs_ = cr1 * cplx(-spn, cpn) * cipk[inu % 4];
    }

    // The argument in the exponent of the kode 2 scaling.
    cplx zb() const { return zb_; }
    void kparams(int s, dp fn, int ipmtr) {
        AiryParams& q = p_[s];
        cunhj(zn_, fn, ipmtr, tol_, q.phi, q.arg, q.zeta1, q.zeta2, q.asum, q.bsum);
    }
    void iparams(int s, dp fn) {
        if (s == 3) kparams(3, fn, 0);
    }
    cplx zeta1(int s) const { return p_[s].zeta1; }
    cplx zeta2(int s) const { return p_[s].zeta2; }
    dp klnfactor(int s) const {
        return std::log(fast::abs(p_[s].phi)) - 0.25 * std::log(fast::abs(p_[s].arg)) - aic;
    }
    dp ilnfactor(int s) const { return klnfactor(s); }
    cplx kfactor(int s) const { return cs_ * airysum(p_[s], p_[s].arg * cr2, cr2); }
    cplx ifactor(int s) const { return cs_ * airysum(p_[s], p_[s].arg, cplx(1.0, 0.0)); }
    cplx accepted(cplx v) const { return lower_ ? std::conj(v) : v; }
    void nextmember() { cs_ *= cplx(0.0, -1.0); }
    void startcontinuation(dp sgn, int ifn) {
        cplx csgn(0.0, sgn);
        if (lower_) csgn = std::conj(csgn);
        cs_ = cplx(car_, -sar_) * csgn * std::conj(cipk[ifn % 4]);
    }

  private:
    bool lower_;
    dp tol_;
    cplx zn_, zb_;
    dp car_, sar_;
    cplx cs_;
    AiryParams p_[4];
};

// The K run of cunk1 and cunk2 with the parameters of `form`, zr the argument moved into Re zr >= 0
// and left true when z lies in the left half plane. The first two members on scale are found in turn
// from the lowest order (members that underflow before them are set to zero and counted), the last
// member decides whether the forward recurrence can run, and the recurrence gives the rest. For
// mr != 0 the run continues to Re z < 0: -i pi mr I(nu, zr) is added to e^(-i pi mr nu) K(nu, zr),
// the I terms taken from the expansion for the two highest members on scale and by backward
// recurrence below them.
template <class Form>
void kexpansionrun(Form& form, cplx zr, bool left, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp tol,
                   dp elim, dp alim) {
    int kdflg = 1;
    nz = 0;
    const Bands b = bands(tol);
    cplx cy[2];
    int j = 1;
    int kflag = 2;
    int i = 1;
    dp fn = fnu;
    dp rs1 = 0.0;
    bool found = false;
    for (i = 1; i <= n; ++i) {
        j = 1 - j;
        fn = fnu + (i - 1);
        form.kparams(j, fn, 0);
        const cplx s1 = kode == 1 ? form.zeta1(j) - form.zeta2(j)
                                  : form.zeta1(j) - fn * fast::div(fn, form.zb() + form.zeta2(j));
        rs1 = s1.real();
        bool ok = std::abs(rs1) <= elim;
        if (ok) {
            if (kdflg == 1) kflag = 2;
            if (std::abs(rs1) >= alim) {
                rs1 += form.klnfactor(j);
                ok = std::abs(rs1) <= elim;
                if (ok && kdflg == 1) kflag = rs1 >= 0.0 ? 3 : 1;
            }
        }
        cplx s2;
        if (ok) {
            s2 = form.kfactor(j) * scaledexp(s1, b.css[kflag - 1]);
            if (kflag == 1) {
                int nw = 0;
                cuchk(s2, nw, b.bry[0], tol);
                ok = nw == 0;
            }
        }
        if (ok) {
            s2 = form.accepted(s2);
            cy[kdflg - 1] = s2;
            y[i - 1] = s2 * b.csr[kflag - 1];
            form.nextmember();
            if (kdflg == 2) {
                found = true;
                break;
            }
            kdflg = 2;
            continue;
        }
        // An underflowing K in the left half plane means the added I term overflows.
        if (rs1 > 0.0 || left) {
            nz = -1;
            return;
        }
        kdflg = 1;
        y[i - 1] = cplx(0.0, 0.0);
        form.nextmember();
        ++nz;
        if (i > 1 && y[i - 2] != cplx(0.0, 0.0)) {
            y[i - 2] = cplx(0.0, 0.0);
            ++nz;
        }
    }
    if (!found) i = n;
    const int ilast = i;
    const int jlast = j;
    const cplx rz = fast::div(2.0, zr);
    const int ib = i + 1;
    if (ib <= n) {
        // The last member decides whether the forward recurrence can run at all.
        fn = fnu + (n - 1);
        form.kparams(2, fn, mr == 0 ? 1 : 0);
        const cplx s1 = kode == 1 ? form.zeta1(2) - form.zeta2(2)
                                  : form.zeta1(2) - fn * fast::div(fn, form.zb() + form.zeta2(2));
        rs1 = s1.real();
        bool ok = std::abs(rs1) <= elim;
        if (ok && std::abs(rs1) >= alim) {
            rs1 += form.klnfactor(2);
            ok = std::abs(rs1) < elim;
        }
        if (!ok) {
            if (rs1 > 0.0 || left) {
                nz = -1;
                return;
            }
            nz = n;
            for (int k = 0; k < n; ++k) y[k] = cplx(0.0, 0.0);
            return;
        }
        recurup(y, ib, n, fnu + (ilast - 1), rz, cy[0], cy[1], kflag, b);
    }
    if (mr == 0) return;

    // Continuation to Re z < 0, from the highest member down.
    nz = 0;
    const dp sgn = mr > 0 ? -pi : pi;
    const int inu = static_cast<int>(fnu);
    const dp fnf = fnu - inu;
    const int ifn = inu + n - 1;
    const dp ang = fnf * sgn;
    cplx cspn(std::cos(ang), std::sin(ang));
    if (ifn % 2 == 1) cspn = -cspn;
    form.startcontinuation(sgn, ifn);
    const dp asc = b.bry[0];
    int iuf = 0;
    int kk = n;
    kdflg = 1;
    int iflag = 2;
    int k = 1;
    bool pair = false;
    for (k = 1; k <= n; ++k) {
        fn = fnu + (kk - 1);
        // The parameters already found for this order, or fresh ones.
        int slot = 3;
        if (kk == n && ib <= n) {
            slot = 2;
        } else if (kk == ilast || kk == ilast - 1) {
            slot = kk == ilast ? jlast : 1 - jlast;
        }
        form.iparams(slot, fn);
        const cplx s1 = kode == 1 ? -form.zeta1(slot) + form.zeta2(slot)
                                  : -form.zeta1(slot) + fn * fast::div(fn, form.zb() + form.zeta2(slot));
        rs1 = s1.real();
        bool ok = std::abs(rs1) <= elim;
        if (ok) {
            if (kdflg == 1) iflag = 2;
            if (std::abs(rs1) >= alim) {
                rs1 += form.ilnfactor(slot);
                ok = std::abs(rs1) <= elim;
                if (ok && kdflg == 1) iflag = rs1 >= 0.0 ? 3 : 1;
            }
        }
        cplx s2(0.0, 0.0);
        if (ok) {
            s2 = form.ifactor(slot) * scaledexp(s1, b.css[iflag - 1]);
            if (iflag == 1) {
                int nw = 0;
                cuchk(s2, nw, b.bry[0], tol);
                if (nw != 0) s2 = cplx(0.0, 0.0);
            }
            s2 = form.accepted(s2);
        } else if (rs1 > 0.0) {
            nz = -1;
            return;
        }
        cy[kdflg - 1] = s2;
        const cplx c2 = s2;
        s2 *= b.csr[iflag - 1];
        cplx c1 = y[kk - 1];
        if (kode == 2) {
            int nw = 0;
            cs1s2(zr, c1, s2, nw, asc, alim, iuf);
            nz += nw;
        }
        y[kk - 1] = c1 * cspn + s2;
        --kk;
        cspn = -cspn;
        form.nextmember();
        if (c2 == cplx(0.0, 0.0)) {
            kdflg = 1;
            continue;
        }
        if (kdflg == 2) {
            pair = true;
            break;
        }
        kdflg = 2;
    }
    if (!pair) return;
    const int il = n - k;
    if (il == 0) return;
    continuedown(y, il, inu, fnf, kode, zr, rz, cy[0], cy[1], cspn, iflag, iuf, nz, alim, b);
}

} // namespace

void cunk1(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp tol, dp elim, dp alim) {
    const bool left = z.real() < 0.0;
    const cplx zr = left ? -z : z;
    DebyeForm form(zr, tol);
    kexpansionrun(form, zr, left, fnu, kode, mr, n, y, nz, tol, elim, alim);
}

void cunk2(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp tol, dp elim, dp alim) {
    const bool left = z.real() < 0.0;
    const cplx zr = left ? -z : z;
    AiryForm form(zr, fnu, tol);
    kexpansionrun(form, zr, left, fnu, kode, mr, n, y, nz, tol, elim, alim);
}

void cbunk(cplx z, dp fnu, int kode, int mr, int n, cplx* y, int& nz, dp tol, dp elim, dp alim) {
    nz = 0;
    // The Debye form serves up to the ray arg z = pi/3 and the Airy form beyond it, towards the
    // turning point on the imaginary axis. The ray is written tan(pi/3) rounded to 1.7321 here, where
    // the I sequences (cbuni, cunik) use 1.73205080756887: both forms are accurate to working precision
    // on either side of the ray over a band far wider than the 5e-5 between the two constants, so the
    // K sequence may switch at the rounded ray without any loss, and does so as the published
    // algorithm does.
    if (std::abs(z.imag()) > std::abs(z.real()) * 1.7321) {
        cunk2(z, fnu, kode, mr, n, y, nz, tol, elim, alim);
    } else {
        cunk1(z, fnu, kode, mr, n, y, nz, tol, elim, alim);
    }
}

} // namespace velmora::complexbessel

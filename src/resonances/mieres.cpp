// Resonance positions of a dielectric sphere: asymptotic start and Newton refinement.
//
// The expansion of the resonance condition in powers of nu^(-1/3) goes back to the Airy-function
// (transition-region) asymptotics of the Riccati-Bessel functions; its first five terms are the
// classical ones, m*x = nu + 2^(-1/3) a nu^(1/3) - P/sqrt(m^2-1) + (3/10) 2^(-2/3) a^2 nu^(-1/3)
// - 2^(-1/3) P (m^2 - 2P^2/3) a nu^(-2/3) / (m^2-1)^(3/2), with a the Airy zero and P = p*m, and
// three more carry it to nu^(-2). The Newton step is phi/phi' with phi = A - p m B written with the
// logarithmic derivatives A = xi_n'/xi_n and B = psi_n'/psi_n, and phi' (and phi'', for the estimate
// of the error left) from their Riccati equations.
#include "resonances/mieres.hpp"

#include "complexbessel/complexbessel.hpp"
#include "complexbessel/ratios.hpp"
#include "resonances/airyroots.hpp"

#include <climits>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr wp nan = std::numeric_limits<wp>::quiet_NaN();

// An error code for which the Bessel operation has computed no usable values; ierr 3 (reduced
// accuracy for a large argument or order) still delivers them.
bool novalues(int ierr) {
    return ierr == 1 || ierr == 2 || ierr == 4 || ierr == 5;
}

bool finite(cwp c) {
    return std::isfinite(c.real()) && std::isfinite(c.imag());
}

// The logarithmic derivatives of the resonance condition phi(z) = A(z) - p m B(m z) at z:
// A = xi_n'/xi_n = h_(n-1)(z)/h_n(z) - n/z and B = psi_n'/psi_n = j_(n-1)(w)/j_n(w) - n/w, w = m z,
// from the ratios of consecutive orders alone (a common factor on either function does not change
// them), and their derivatives by the Riccati equations A' = n(n+1)/z^2 - 1 - A^2,
// B' = n(n+1)/w^2 - 1 - B^2. False when a ratio is not finite.
struct Condition {
    cwp a, b, da, db;
};

bool condition(cwp z, int n, wp m, Condition& c) {
    const cwp w = m * z;
    const wp nn = n * (n + 1.0);
    c.a = complexbessel::sphericalhankelratio(z, n) - static_cast<wp>(n) / z;
    c.b = complexbessel::sphericalbesselratio(w, n) - static_cast<wp>(n) / w;
    c.da = nn / (z * z) - 1.0 - c.a * c.a;
    c.db = nn / (w * w) - 1.0 - c.b * c.b;
    return finite(c.a) && finite(c.b);
}

// The Newton step phi(z)/phi'(z) at z, and the error that remains after it to leading order,
// |phi''/(2 phi')| |step|^2 (Newton's method converges quadratically with that constant), with
// A'' = -2 n(n+1)/z^3 - 2 A A' and B'' likewise. False when the condition cannot be formed.
struct NewtonStep {
    cwp step;
    wp remaining;
};

bool newtonratio(cwp z, int n, wp m, wp p, NewtonStep& out) {
    Condition c;
    if (!condition(z, n, m, c)) return false;
    const cwp w = m * z;
    const wp nn = n * (n + 1.0);
    const cwp phi = c.a - p * m * c.b;
    const cwp dphi = c.da - p * m * m * c.db;
    const cwp d2a = -2.0 * nn / (z * z * z) - 2.0 * c.a * c.da;
    const cwp d2b = -2.0 * nn / (w * w * w) - 2.0 * c.b * c.db;
    const cwp d2phi = d2a - p * m * m * m * d2b;
    out.step = phi / dphi;
    out.remaining = std::abs(d2phi / (2.0 * dphi)) * std::norm(out.step);
    return true;
}

} // namespace

void newton(cwp& z, int n, wp m, wp p, int* steps) {
    constexpr wp min_diff = 1e-09;
    constexpr wp settled = 1e-14;
    constexpr int max_cycle = 1000;
    cwp z_last = 0.0;
    int cycle = 1;
    while (std::abs(z_last - z) > min_diff && cycle < max_cycle) {
        z_last = z;
        NewtonStep step;
        if (!newtonratio(z, n, m, p, step)) {
            z = cwp(nan, nan);
            ++cycle;
            break;
        }
        z = z - step.step;
        ++cycle;
        // The convergence is quadratic: once the error left after this step is below 1e-14 |z|,
        // a further step would only confirm it.
        if (step.remaining <= settled * std::abs(z)) break;
    }
    if (steps) *steps = cycle - 1;
}

wp asymptoticstart(int n, wp ar, wp m, int t) {
    const wp nu = n + 0.5;
    const wp p = t == 0 ? 1.0 : 1.0 / (m * m);
    const wp mu = m * m - 1.0;

    const wp nu13 = std::pow(nu, 1.0 / 3.0);
    const wp nu23 = std::pow(nu, 2.0 / 3.0);
    const wp nu43 = std::pow(nu, 4.0 / 3.0);
    const wp nu53 = std::pow(nu, 5.0 / 3.0);
    const wp m2 = m * m, m3 = m * m * m, m4 = m * m * m * m, m6 = m * m * m * m * m * m;
    const wp ar2 = ar * ar, ar3 = ar * ar * ar;
    const wp p2 = p * p, p3 = p * p * p, p4 = p * p * p * p, p6 = p * p * p * p * p * p;

    wp s = nu + ar * nu13 / 1.2599210498948732;
    s = s - p * m / std::sqrt(mu);
    s = s + 3.0 * ar2 / (15.874010519681994 * nu13);
    s = s + (2.0 * p2 - 3.0) * p * m3 * ar / (3.7797631496846193 * std::pow(mu, 1.5) * nu23);
    const wp a4 = 10.0 - ar3 - 20.0 * m2 + 2.0 * ar3 * m2 + 10.0 * m4 - ar3 * m4 - 350.0 * m4 * p +
                  700.0 * m4 * p2 - 350.0 * m4 * p4;
    s = s + a4 / (700.0 * (mu * mu) * nu);
    const wp a5 = 3.0 * m2 + 12.0 - 8.0 * p2 - 12.0 * m2 * p2 + 8.0 * m2 * p4;
    s = s - p * m3 * ar2 * a5 / (15.874010519681994 * std::pow(mu, 2.5) * nu43);
    const wp a6 = -40.0 - 479.0 * ar3 + 120.0 * m2 + 1437.0 * ar3 * m2 - 120.0 * m4 - 1437.0 * ar3 * m4 +
                  40.0 * m6 + 479.0 * ar3 * m6 + 189000.0 * m4 * p + 63000.0 * m6 * p - 378000.0 * m4 * p2 -
                  126000.0 * m6 * p2 - 126000.0 * m6 * p3 + 189000.0 * m4 * p4 + 399000.0 * m6 * p4 -
                  196000.0 * m6 * p6;
    s = s - ar * a6 / (158750.052286754 * (mu * mu * mu) * nu53);
    const wp a7 = -195.0 - 768.0 * ar3 - 660.0 * m2 - 984.0 * ar3 * m2 - 370.0 * m4 + 2.0 * ar3 * m4 +
                  2100.0 * m2 * p + 1400.0 * m4 * p + 130.0 * p2 + 512.0 * ar3 * p2 - 2360.0 * m2 * p2 +
                  2336.0 * ar3 * m2 * p2 - 1270.0 * m4 * p2 + 652.0 * ar3 * m4 * p2 - 1400.0 * m4 * p3 +
                  840.0 * m2 * p4 - 1344.0 * ar3 * m2 * p4 + 2660.0 * m4 * p4 - 1456.0 * ar3 * m4 * p4 -
                  1000.0 * m4 * p6 + 800.0 * ar3 * m4 * p6;
    s = s + p * m3 * a7 / (1400.0 * std::pow(mu, 3.5) * (nu * nu));

    return s / m;
}

int xton(wp x, wp m, wp ar) {
    const wp ar3 = ar * ar * ar;
    const wp ar6 = ar * ar * ar * ar * ar * ar;
    const wp ar9 = ar * ar * ar * ar * ar * ar * ar * ar * ar;
    const wp a =
        1.7320508075688772 * std::sqrt(27.0 * ar6 * (m * m) * (x * x) + 2.0 * ar9) - 9.0 * ar3 * m * x;
    const wp a13 = std::pow(a, 1.0 / 3.0);
    const wp nu = m * x - ar3 / (1.8171205928321397 * a13) + a13 / 3.3019272488946263;
    const wp n = std::round(nu - 0.5);
    if (std::isnan(n)) return 0;
    if (n <= INT_MIN) return INT_MIN;
    if (n >= INT_MAX) return INT_MAX;
    return static_cast<int>(n);
}

namespace {

constexpr wp pi = 3.141592653589793;

// The mode order l whose Airy zero in the program's table is exactly ar; 0 for any other value.
int orderofzero(wp ar) {
    static const AiryZeros table = airyzeros();
    for (int l = 1; l < static_cast<int>(table.size()); ++l)
        if (table[l] == ar) return l;
    return 0;
}

// The l-th positive zero of J_mu (mu >= 1), given the l-th Airy zero ar: the leading term of the
// uniform expansion, mu*s with sqrt(s^2-1) - arccos(1/s) = (2/3) ar^(3/2)/mu, is within a small
// fraction of the spacing (more than pi) for every mu and l, and Newton's method on J_mu at real
// arguments refines it. NaN when the refinement does not settle within a quarter spacing.
wp besselzero(wp mu, wp ar) {
    const wp c = 2.0 / 3.0 * ar * std::sqrt(ar) / mu;
    wp s = c < 1 ? 1 + std::pow(3 * c / (2 * std::sqrt(2.0)), 2.0 / 3.0) : c + pi / 2;
    for (int i = 0; i < 60; ++i) {
        const wp root = std::sqrt(s * s - 1);
        const wp next = s - (root - std::acos(1 / s) - c) * s / root;
        const bool done = std::fabs(next - s) <= 1e-15 * s;
        s = next > 1 ? next : (s + 1) / 2;
        if (done) break;
    }
    const wp start = mu * s;
    wp x = start;
    for (int i = 0; i < 40; ++i) {
        cwp values[2];
        int nz = 0, ierr = 0;
        complexbessel::cbesj(cwp(x, 0.0), mu - 1, 1, 2, values, nz, ierr);
        if (novalues(ierr)) return nan;
        const wp j = values[1].real(), derivative = values[0].real() - mu / x * j;
        const wp step = j / derivative;
        x -= step;
        if (!(std::fabs(x - start) < pi / 4)) return nan;
        if (std::fabs(step) <= 1e-13 * x) return x;
    }
    return nan;
}

// The derivative dz/dm of the root z of the resonance condition phi(z, m) = A(z) - P B(m z) = 0
// along the relative RI, -phi_m/phi_z, with A = xi_n'/xi_n, B = psi_n'/psi_n (from the cylinder
// functions of the orders n - 1/2 and n + 1/2), P = p m, and the Riccati equations
// A' = n(n+1)/z^2 - 1 - A^2, B' = n(n+1)/w^2 - 1 - B^2. False when a Bessel evaluation fails
// (H(1) overflows far below the turning point at high mode numbers, where no search is needed).
bool rootslope(cwp z, int n, wp m, int t, cwp& slope) {
    Condition c;
    if (!condition(z, n, m, c)) return false;
    const wp pm = t == 0 ? m : 1 / m, dpm = t == 0 ? 1.0 : -1 / (m * m);
    slope = (dpm * c.b + pm * z * c.db) / (c.da - pm * m * c.db);
    return finite(slope);
}

// Newton's method at relative RI m from z until a step is at most 1e-6 |z| (the error is then
// about the square of that, since the convergence is quadratic); false when it does not settle
// within limit steps or meets a failed Bessel evaluation. steps counts the steps made.
bool settle(cwp& z, int n, wp m, wp p, int limit, int& steps) {
    for (int i = 0; i < limit; ++i) {
        NewtonStep step;
        if (!newtonratio(z, n, m, p, step) || !finite(step.step)) return false;
        z -= step.step;
        ++steps;
        if (std::abs(step.step) <= 1e-6 * std::abs(z)) return true;
    }
    return false;
}

wp polarizationfactor(wp m, int t) {
    return t == 0 ? 1.0 : 1.0 / (m * m);
}

// The ratio d = ar / ((m^2 - 1) nu^(2/3)) of successive terms of the expansion (the depth of the
// mode below the top of the barrier, inverted) and the spacing of the orders in z,
// 2^(-1/3) nu^(1/3) pi / (sqrt(ar) m): the measures of the checks below.
struct Depth {
    wp d, spacing;
};

Depth modedepth(int n, wp ar, wp m) {
    const wp nu13 = std::cbrt(n + 0.5);
    return {ar / ((m * m - 1) * (nu13 * nu13)), 0.7937005259840998 * nu13 * pi / (std::sqrt(ar) * m)};
}

// The relative RI at which the mode of mode number n and Airy zero ar has the ratio d of modedepth.
wp riatdepth(int n, wp ar, wp d) {
    const wp nu13 = std::cbrt(n + 0.5);
    return std::sqrt(1 + ar / (d * (nu13 * nu13)));
}

// Whether the refinement z from the asymptotic start x0 is the root of the order of ar. It must
// have converged to a point of positive real part, and lie close to x0 measured in the spacing of
// the orders, 2^(-1/3) nu^(1/3) pi / (sqrt(ar) m): within 0.1/d spacings (at most 0.3), where
// d = ar / ((m^2 - 1) nu^(2/3)) <= 1.2 is the ratio of successive terms of the expansion (the
// depth of the mode below the top of the barrier, inverted). A root of another order lies a
// spacing away, and the expansion loses its accuracy as d grows. Over a dense sweep (mode numbers
// 2..1500, orders 1..8, relative RIs 1.02..2.5, both polarizations) every refinement that ended at
// another order, at a non-root or at a negative real part lay at least 2.7 times that bound from
// x0. Arithmetic only, so the check costs far less than one Newton step.
bool nearstart(cwp z, wp x0, int n, wp ar, wp m) {
    if (!finite(z) || !(z.real() > 0)) return false;
    const Depth depth = modedepth(n, ar, m);
    return depth.d <= 1.2 && std::abs(z - x0) <= std::fmin(0.3, 0.1 / depth.d) * depth.spacing;
}

bool trustedrefinement(cwp z, wp x0, int n, wp ar, wp m, int steps) {
    return steps < 999 && nearstart(z, x0, n, ar, m);
}

// The wider check of the refinement from the asymptotic start at the asked relative RI, by the
// nodes of the internal field: an internal resonance of order l lies, in w = m Re z, just below
// the l-th zero of psi_n (between its l-th extremum and that zero, where psi_n'/psi_n has the
// sign of xi_n'/xi_n below the barrier), and the zeros of psi_n lie about pi apart in the phase
// theta(w) = nu (sqrt(s^2 - 1) - arccos(1/s)), s = w/nu, the l-th at theta_l = (2/3) ar^(3/2)
// (the uniform Airy asymptotics of the zeros of J_nu). Besides the check above, at mode numbers of
// 10 and more, a converged root of positive real part within 0.8 spacings of the orders from x0,
// with d <= 1.5, whose phase lies within theta_l - 2.5 .. theta_l + 0.5 (the l-th extremum lies
// near theta_l - pi/2). Over a dense sweep (mode numbers 10..300 each and on to 1500 in steps of
// 2 %, orders 1..8, relative RIs 1.02..2.5 in steps of 0.5 %, both polarizations; and the same
// shifted half a step, orders 1..10: tools/sweep/mieres_check_sweep.cpp) the right roots lay within
// theta_l - 1.91 .. theta_l - 0.03 (a few hundred TM roots below mode number 50 near theta_l - pi,
// left to the confirmation), and every refinement that ended at another order lay at
// theta_l - 3.14 or below, near the zero of the order below: the window keeps at least 0.53 from
// either, a sixth of the spacing of the zeros. Arithmetic only: it spares the confirmation along m
// (several Newton steps) for nearly every right root, the modes near the top of the barrier
// included.
constexpr wp phasebelow = -2.5, phaseabove = 0.5;

// The bounds of the wider check besides its phase window.
bool withinwidebounds(cwp z, wp x0, int n, wp ar, wp m, int steps) {
    if (n < 10 || steps >= 999 || !finite(z) || !(z.real() > 0)) return false;
    const Depth depth = modedepth(n, ar, m);
    return depth.d <= 1.5 && std::abs(z - x0) <= 0.8 * depth.spacing;
}

// The phase theta(m Re z) of J_nu; NaN where m Re z <= nu, below the first zero of every order.
wp internalphase(cwp z, int n, wp m) {
    const wp nu = n + 0.5, s = m * z.real() / nu;
    return s > 1 ? nu * (std::sqrt(s * s - 1) - std::acos(1 / s)) : nan;
}

// The phase theta_l of the l-th zero of J_nu, ar the l-th Airy zero.
wp zerophase(wp ar) {
    return 2.0 / 3.0 * ar * std::sqrt(ar);
}

bool vouchedrefinement(cwp z, wp x0, int n, wp ar, wp m, int steps) {
    if (trustedrefinement(z, x0, n, ar, m, steps)) return true;
    if (!withinwidebounds(z, x0, n, ar, m, steps)) return false;
    const wp theta = internalphase(z, n, m), thetal = zerophase(ar);
    return theta >= thetal + phasebelow && theta <= thetal + phaseabove;
}

// Whether a root z at m that the check cannot vouch for (x0 the asymptotic start there) is
// nevertheless the root of the order of ar: followed in two steps up to the relative RI where the
// mode lies deeper (the ratio d of the check at most 0.5), each predicted along the slope dz/dm,
// it must settle each time within a fifth of the spacing of the orders of its prediction, and at
// the end on a root that the check vouches for. A root of another order lies a spacing away and
// would settle next to its own prediction. Costs a few Newton steps; false sends the caller on to
// the full search. Mode numbers below 10, where external resonances may come close to the
// internal ones, always take the full search.
bool confirmedupward(cwp z, int n, wp ar, wp m, int t) {
    const wp d = modedepth(n, ar, m).d;
    if (n < 10 || !(d <= 2.5) || !finite(z) || !(z.real() > 0)) return false;
    const wp dtop = std::fmin(0.5, 0.6 * d);
    wp mnow = m;
    for (int k = 1; k <= 2; ++k) {
        const wp mk = riatdepth(n, ar, d * std::pow(dtop / d, k / 2.0));
        cwp slope;
        if (!rootslope(z, n, mnow, t, slope)) return false;
        const cwp predicted = z + slope * (mk - mnow);
        z = predicted;
        int made = 0;
        if (!settle(z, n, mk, polarizationfactor(mk, t), 8, made) ||
            !(std::abs(z - predicted) <= 0.2 * modedepth(n, ar, mk).spacing))
            return false;
        mnow = mk;
    }
    return nearstart(z, asymptoticstart(n, ar, mnow, t), n, ar, mnow);
}

// A confined root of the order of ar at a relative RI above m, from which that root can be followed
// down to m: the plain refinement at the relative RI where the expansion is well inside its range,
// when the check above vouches for it; otherwise (low mode numbers, where the expansion in nu^(-1/3)
// is poor at any RI) the limit of high RI, where m z lies next to the l-th zero of j_(n-1) (TE) or
// j_n (TM): every resonance inside the sphere tends to one of them as m grows.
bool confinedstart(int n, wp ar, wp m, int t, wp& mstart, cwp& z, int& steps) {
    const wp nu = n + 0.5;
    mstart = riatdepth(n, ar, 0.5);
    if (mstart > m && mstart < 4) {
        const wp x0 = asymptoticstart(n, ar, mstart, t);
        z = cwp(x0, 0.0);
        int made = 0;
        newton(z, n, mstart, polarizationfactor(mstart, t), &made);
        steps += made;
        if (trustedrefinement(z, x0, n, ar, mstart, made)) return true;
    }
    const wp w0 = besselzero(t == 0 ? n - 0.5 : n + 0.5, ar);
    if (!(w0 > 0)) return false;
    // Far below the outer turning point (z <= nu/3) the sphere barely couples to the outside.
    mstart = std::fmax(std::fmax(3 * w0 / nu, 2 * m), 2.0);
    // For TM the limit lies on a zero of psi_n(m z), a pole of the resonance condition, where
    // psi_n'/psi_n = 1/(m z - w0) to first order; the root sits where that equals m xi_n'/xi_n,
    // with xi_n'/xi_n = -(n/z) sqrt(1 - (z/nu)^2) far below the turning point.
    const wp zlimit = w0 / mstart;
    const wp shift = t == 0 ? 0.0 : -zlimit / (mstart * n * std::sqrt(1 - (zlimit / nu) * (zlimit / nu)));
    z = (w0 + shift) / mstart;
    if (!settle(z, n, mstart, polarizationfactor(mstart, t), 30, steps)) return false;
    const wp offset = std::abs(mstart * z - w0);
    return offset < 0.05 * pi && (t == 0 || offset > 0.5 * std::fabs(shift));
}

// The resonance of the order of ar at relative RI m, carried continuously from a confined start
// (above) down to m in the parameter log(m - 1). Each step predicts m z by the quadratic through
// the last point, along its slope, and the point before (by the secant where the slope cannot be
// formed); the Newton correction must land within 0.05 pi of the prediction (the internal
// resonances of one mode number lie about pi apart or more in m z), or the step is halved. NaN
// when no start is found or no step size is accepted. steps counts the Newton steps.
cwp followorder(int n, wp ar, wp m, int t, int& steps) {
    const cwp none(nan, nan);
    wp mstart = 0;
    cwp z;
    if (!confinedstart(n, ar, m, t, mstart, z, steps)) return none;

    const wp utarget = std::log(m - 1);
    wp u = std::log(mstart - 1), uprev = u;
    cwp w = mstart * z, wprev = w;
    wp du = std::fmax((utarget - u) / 3, -0.2);
    // The slope s = dw/du at the current point, and with the previous point the quadratic
    // w + s h + c h^2 through both, which predicts the next point to third order in the step.
    cwp s;
    bool sloped = false;
    for (int tries = 0; u > utarget; ++tries) {
        if (tries > 4000 || du > -1e-9) return none;
        const wp unext = u + du <= utarget ? utarget : u + du;
        const wp mnext = unext == utarget ? m : 1 + std::exp(unext);
        const wp mnow = 1 + std::exp(u), h = unext - u;
        if (!sloped) {
            cwp slope;
            sloped = rootslope(w / mnow, n, mnow, t, slope);
            s = (mnow - 1) * (w / mnow + mnow * slope);
        }
        const wp hp = uprev - u;
        cwp predicted = w;
        if (sloped)
            predicted = w + s * h + (u == uprev ? cwp(0.0) : (wprev - w - s * hp) / (hp * hp) * (h * h));
        else if (u != uprev)
            predicted = w - (wprev - w) * (h / hp);
        cwp znext = predicted / mnext;
        int made = 0;
        const bool settled = settle(znext, n, mnext, polarizationfactor(mnext, t), 8, made);
        steps += made;
        const wp miss = std::abs(mnext * znext - predicted);
        if (settled && znext.real() > 0 && miss <= 0.05 * pi) {
            uprev = u, wprev = w;
            u = unext, w = mnext * znext;
            sloped = false;
            if (miss <= 0.0125 * pi) du = std::fmax(1.5 * du, -0.5);
        } else {
            du /= 2;
        }
    }
    z = w / m;
    int made = 0;
    newton(z, n, m, polarizationfactor(m, t), &made);
    steps += made;
    if (!finite(z) || !(z.real() > 0) || std::abs(m * z - w) > 1e-6 * std::abs(w)) return none;
    return z;
}

} // namespace

cwp mieres(int n, wp ar, wp m, int t, int* steps) {
    int count = 0;
    if (n < 2 || !(m > 1) || !std::isfinite(m) || !std::isfinite(ar)) {
        if (steps) *steps = 0;
        return cwp(nan, nan);
    }
    const wp x0 = asymptoticstart(n, ar, m, t);
    cwp z = cwp(x0, 0.0);
    newton(z, n, m, polarizationfactor(m, t), &count);
    if (!vouchedrefinement(z, x0, n, ar, m, count) && !(count < 999 && confirmedupward(z, n, ar, m, t))) {
        // Below m = 1.02 every such mode lies far above the top of the barrier (Q of order 10 and
        // less), where the search has not been checked against independently ordered roots: NaN.
        int more = 0;
        const int l = orderofzero(ar);
        const cwp found = l > 0 && m >= 1.02 ? followorder(n, ar, m, t, more) : cwp(nan, nan);
        // The same root as the refinement from the asymptotic start keeps that refinement's value.
        if (!(std::abs(found - z) <= 1e-7 * std::abs(found))) z = found, count += more;
    }
    if (steps) *steps = count;
    return z;
}

cwp resonanceslope(cwp z, int n, wp m, int t) {
    cwp slope;
    return rootslope(z, n, m, t, slope) ? slope : cwp(nan, nan);
}

} // namespace velmora

// Resonance positions of a dielectric sphere: asymptotic start and Newton refinement.
//
// The expansion of the resonance condition in powers of nu^(-1/3) goes back to the Airy-function
// (transition-region) asymptotics of the Riccati-Bessel functions; its first five terms are the
// classical ones, m*x = nu + 2^(-1/3) a nu^(1/3) - P/sqrt(m^2-1) + (3/10) 2^(-2/3) a^2 nu^(-1/3)
// - 2^(-1/3) P (m^2 - 2P^2/3) a nu^(-2/3) / (m^2-1)^(3/2), with a the Airy zero and P = p*m, and
// three more carry it to nu^(-2). The Newton step is phi/phi' written with the spherical
// functions of the five orders n-2 .. n+2 and the recurrence f'_k = (f_(k-1) - f_(k+1))/2 - f_k/(2r).
#include "resonances/mieres.hpp"

#include "complexbessel/complexbessel.hpp"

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

// Largest of the moduli of the real and imaginary parts.
wp magnitude(cwp c) {
    return std::fmax(std::fabs(c.real()), std::fabs(c.imag()));
}

// The numerator N and denominator Den of the Newton step for the spherical functions
// jmz(k) = j_(n+k)(m z) and hz(k) = h_(n+k)(z), k = -2..2, stored at index k + 2.
struct Step {
    cwp num, den;
};

Step newtonstep(const cwp* jmz, const cwp* hz, cwp z, wp m, wp p) {
    const cwp jm2 = jmz[0], jm1 = jmz[1], j0 = jmz[2], j1 = jmz[3], j2 = jmz[4];
    const cwp hm2 = hz[0], hm1 = hz[1], h0 = hz[2], h1 = hz[3], h2 = hz[4];
    const cwp z2 = z * z;
    const cwp h0sq = h0 * h0;
    const cwp d = m * p * z * h0 * (j1 - jm1) + (z * hm1 + h0 - p * h0 - z * h1) * j0;
    const cwp num = 2.0 * z * h0 * j0 * d;
    const cwp s = z2 * h0 * (hm2 + h2) - z2 * (hm1 * hm1) - z2 * (h1 * h1) + 2.0 * z2 * hm1 * h1 -
                  2.0 * h0sq + 2.0 * p * h0sq - 2.0 * z2 * h0sq + 2.0 * m * m * p * z2 * h0sq;
    const cwp den = j0 * j0 * s + (jm1 - j1) * (jm1 - j1) * m * m * p * z2 * h0sq -
                    p * m * m * z2 * h0sq * j0 * (j2 + jm2);
    return {num, den};
}

// N and Den are of degree two in the H values and two in the J values. Below the turning point at
// high mode numbers and high RI (n >= 900 at m = 2) |H_0| exceeds about 1e154, and products such as
// z^2 H_0^2 overflow; near underflow (J or H below about 1e-140, which only starting values far
// from any resonance produce) they lose their digits. The step itself is unchanged by a common
// factor on the five H or the five J values, so in those cases both sets are divided by their
// middle member first. An overflow anywhere in the products shows as a non-finite N or Den (an
// infinity never turns finite again in sums and products of non-zero factors), so the ordinary
// case keeps the values as formed above.
constexpr wp smallvalue = 1e-140;

bool unscaledfails(const Step& step, cwp j0, cwp h0) {
    return !finite(step.num) || !finite(step.den) || magnitude(j0) < smallvalue || magnitude(h0) < smallvalue;
}

Step scaledstep(cwp* jmz, cwp* hz, cwp z, wp m, wp p) {
    const cwp j0 = jmz[2], h0 = hz[2];
    for (int k = 0; k < 5; ++k) jmz[k] /= j0, hz[k] /= h0;
    jmz[2] = hz[2] = 1.0;
    return newtonstep(jmz, hz, z, m, p);
}

// H(1) of the orders bord .. bord+4 at z up to one common factor, for the case that they lie beyond
// the double range (for instance n = 1200 at relative RI 2.5, n = 1500 at 2.2): H(1) of two
// orders low enough to be representable, then the forward recurrence
// C(mu+1) = (2 mu / z) C(mu) - C(mu-1), which is stable for H(1) below the turning point, where
// H(1) is dominated by Y, with an exact power-of-two rescaling whenever the values grow large.
// The tiny J part of H(1), which sets the linewidth, is carried only to about 1e-16 of |H(1)|, as
// in the directly computed values. False when no representable start is found.
bool overflowinghankel(cwp z, wp bord, cwp* hz) {
    const wp big = 0x1p900, rescale = 0x1p-900;
    cwp pair[2];
    int nz = 0, ierr = 0;
    wp start = bord;
    int drop = 32;
    do {
        start = std::fmax(bord - drop, 0.5);
        complexbessel::cbesh(z, start, 1, 1, 2, pair, nz, ierr);
        drop *= 2;
    } while (ierr == 2 && start > 0.5);
    if (ierr != 0 && ierr != 3) return false;

    // a and b are H(1) of the orders start + j and start + j + 1.
    const int first = static_cast<int>(bord - start);
    cwp a = pair[0], b = pair[1];
    for (int j = 0;; ++j) {
        if (j >= first) hz[j - first] = a;
        if (j == first + 4) return true;
        const cwp next = (2.0 * (start + j + 1) / z) * b - a;
        a = b, b = next;
        if (magnitude(b) > big) {
            a *= rescale, b *= rescale;
            for (int i = 0; i <= j - first; ++i) hz[i] *= rescale;
        }
        if (!finite(b)) return false;
    }
}

} // namespace

void newton(cwp& z, int n, wp m, wp p, int* steps) {
    constexpr wp min_diff = 1e-09;
    constexpr int max_cycle = 1000;
    constexpr wp sf = 1.2533141373155001; // sqrt(pi/2)
    constexpr int order = 5;
    const wp bord = (n - 2) + 0.5;

    cwp btmp[order];
    cwp jmz[order], hz[order];
    int nout = 0, error = 0;
    cwp z_last = 0.0;
    int cycle = 1;
    while (std::abs(z_last - z) > min_diff && cycle < max_cycle) {
        z_last = z;
        complexbessel::cbesj(m * z, bord, 1, order, btmp, nout, error);
        if (novalues(error)) {
            z = cwp(nan, nan);
            ++cycle;
            break;
        }
        const cwp jscale = sf * std::sqrt(1.0 / (m * z));
        for (int i = 0; i < order; ++i) jmz[i] = jscale * btmp[i];
        complexbessel::cbesh(z, bord, 1, 1, order, btmp, nout, error);
        if (error == 2 && overflowinghankel(z, bord, hz)) {
            // hz holds the five values up to a common factor, which the step does not see.
        } else if (novalues(error)) {
            z = cwp(nan, nan);
            ++cycle;
            break;
        } else {
            const cwp hscale = sf * std::sqrt(1.0 / z);
            for (int i = 0; i < order; ++i) hz[i] = hscale * btmp[i];
        }

        Step step = newtonstep(jmz, hz, z, m, p);
        if (unscaledfails(step, jmz[2], hz[2]) && magnitude(jmz[2]) > 0 && magnitude(hz[2]) > 0 &&
            finite(jmz[2]) && finite(hz[2]))
            step = scaledstep(jmz, hz, z, m, p);
        const cwp ratio = step.num / step.den;
        z = z - ratio;
        ++cycle;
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

cwp mieres(int n, wp ar, wp m, int t, int* steps) {
    if (n < 2) {
        if (steps) *steps = 0;
        return cwp(nan, nan);
    }
    const wp p = t == 0 ? 1.0 : 1.0 / (m * m);
    cwp z = cwp(asymptoticstart(n, ar, m, t), 0.0);
    newton(z, n, m, p, steps);
    return z;
}

} // namespace velmora

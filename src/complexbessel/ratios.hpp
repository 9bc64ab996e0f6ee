// Ratios of spherical Bessel functions of consecutive orders, j_(n-1)(w)/j_n(w),
// h(1)_(n-1)(z)/h(1)_n(z) and, at real arguments, y_(n-1)(x)/y_n(x): the logarithmic derivatives
// psi_n'/psi_n = j_(n-1)/j_n - n/w, xi_n'/xi_n = h_(n-1)/h_n - n/z and eta_n'/eta_n = y_(n-1)/y_n - n/x
// of the Riccati-Bessel functions psi_n(w) = w j_n(w), xi_n(z) = z h(1)_n(z) and eta_n(x) = x y_n(x). They
// equal the ratios of the cylinder functions of the half-integer orders n - 1/2 and n + 1/2. Only the ratio
// is formed, never the functions' normalisation: each comes from the three-term recurrence f_(k-1) + f_(k+1)
// = ((2k + 1)/w) f_k in the direction in which the wanted solution dominates (DLMF 10.51.1, 10.74(iii)), with
// exact power-of-two rescaling, so that no value leaves the double range and no exponential or analytic
// continuation is needed.
#pragma once

#include "complexbessel/complexbessel.hpp"

namespace velmora::complexbessel {

// j_(n-1)(w)/j_n(w) for n >= 1 and w != 0, by Miller's backward recurrence from a starting order far
// enough beyond both n and the turning point |w| that the start's error has fallen below the round-off
// (about 8 |w|^(1/3) orders above it, where j_k/y_k < 1e-17); the recurrence costs
// max(n, |w|) - n + 10 |w|^(1/3) + 20 steps; for |w| more than 500 beyond n the ratio of the values of
// cbesj instead, whose cost does not grow with |w|. Relative error a few units of the round-off, measured
// against the envelope of j_n (near a zero of j_n the ratio is large and carries that absolute error).
// NaN for a non-finite w or w = 0.
cplx sphericalbesselratio(cplx w, int n);

// h(1)_(n-1)(z)/h(1)_n(z) for n >= 1 and z != 0, by forward recurrence from the closed forms
// h_0 = -i e^(iz)/z and h_1 = -e^(iz) (z + i)/z^2 with their common factor e^(iz)/z^2 left out
// (forward, the growing y_n dominates above the turning point, and below it the recurrence is
// neutral); n - 1 steps. The small j_n part, which sets a resonance's linewidth, is carried to about
// 1e-16 of |h_n|, as in any double-precision value of h_n. NaN for a non-finite z or z = 0.
cplx sphericalhankelratio(cplx z, int n);

// y_(n-1)(x)/y_n(x) for n >= 1 and real x != 0, by forward recurrence from the closed forms
// y_0 = -cos(x)/x and y_1 = -cos(x)/x^2 - sin(x)/x with their common factor 1/x^2 left out: y_n is
// the dominant solution as the order grows beyond |x|, and below |x| the recurrence is neutral;
// n - 1 steps. Relative error, measured against the envelope as for j: a few tens of units of the
// round-off up to n = |x|, where the errors of the neutral stretch are carried along the growing
// y_n; for |x| above n, where every step is neutral, up to about 2.5 n units (the scattering
// maxima of confined modes lie below the order). NaN for a non-finite x or x = 0.
dp sphericalneumannratio(dp x, int n);

} // namespace velmora::complexbessel

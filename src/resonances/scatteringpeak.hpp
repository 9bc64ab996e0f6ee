// The peak of one mode in an elastic-scattering spectrum: the real size parameter at which the
// mode's own Lorenz-Mie coefficient, |b_n|^2 (TE) or |a_n|^2 (TM), is largest near the resonance.
//
// The condition. For a real size parameter x and a real relative RI m, with the real
// Riccati-Bessel functions psi_n(r) = r j_n(r) and eta_n(r) = r y_n(r), and the outgoing one
// xi_n = psi_n + i eta_n (r h(1)_n(r)), the coefficients of a homogeneous sphere are
//   b_n = [psi_n(mx) psi_n'(x) - m psi_n(x) psi_n'(mx)] / [psi_n(mx) xi_n'(x) - m xi_n(x) psi_n'(mx)],
//   a_n = [m psi_n(mx) psi_n'(x) - psi_n(x) psi_n'(mx)] / [m psi_n(mx) xi_n'(x) - xi_n(x) psi_n'(mx)].
// The real part of each denominator is its numerator N, so that with the real
//   D_b = psi_n(mx) eta_n'(x) - m eta_n(x) psi_n'(mx),   D_a = m psi_n(mx) eta_n'(x) - eta_n(x) psi_n'(mx)
// the coefficient is N / (N + i D) and
//   |b_n|^2 = N^2 / (N^2 + D_b^2) <= 1,
// equal to 1 exactly where D vanishes (and N does not): every maximum of the lossless sphere's
// coefficient is a real root of D. Divided by psi_n(mx) eta_n(x) (times 1/m for TM), D = 0 reads
//   g(x) = eta_n'(x)/eta_n(x) - P psi_n'(mx)/psi_n(mx) = 0,   P = m (TE), 1/m (TM):
// the resonance condition of the poles (resonances/mieres.hpp) with the outgoing xi_n replaced by
// its imaginary part on the real axis, eta_n. The pole z solves N + i D = 0 continued below the
// real axis; where the mode lies below the potential barrier N is small (psi_n(x) << eta_n(x)), so
// the root of D lies next to Re z, blue of it (a larger x) by about 0.2 x/Q^2 relative,
// Q = Re z / (-2 Im z): a part of the half width -Im z that falls as 1/Q (0.1 to 0.6 x/Q^2 over
// the modes of orders 1 and 2 of the test table, Q 37 to 1e6; 1.3 x/Q^2 for a low-Q one of order 3).
//
// Method. Halley's method on g from x = Re z, with the logarithmic derivatives from the ratios of
// consecutive orders, eta_n'/eta_n = y_(n-1)/y_n - n/x and psi_n'/psi_n = j_(n-1)/j_n - n/w at
// w = m x (complexbessel/ratios.hpp), and g' = A' - P m B' and the higher derivatives from the
// Riccati equations A' = n(n+1)/x^2 - 1 - A^2, B' = n(n+1)/w^2 - 1 - B^2 that eta_n and psi_n
// share. It stops once the error its cubic convergence leaves is below 1e-15 x: one evaluation of
// the condition for Q above about 1e4, two or three below (up to five below Q 100). The slope of
// the root in the RI follows from g(x(m), m) = 0 at the root itself:
//   dx/dm = (P' B + P x B') / (A' - P m B'),   P' = 1 (TE), -1/m^2 (TM).
// A mode whose maximum does not lie within its half width -Im z of Re z (a low-Q mode near the top
// of the barrier, whose line is a dip or a shoulder on the background phase of its coefficient rather than
// a peak, or that overlaps its neighbours) has no peak of its own: NaN. Below a half width of
// 1e-13 Re z the root is Re z within the round-off and is searched within that distance.
//
// Accuracy: against the maxima of |a_n|^2 and |b_n|^2 of an independent Lorenz-Mie series at
// 50 digits (tests/data/scattering_peaks.txt: relative RIs 1.1 to 2, mode numbers 10 to 300, Q 8 to
// 1e17) within 6 units of the round-off, half a unit typically.
#pragma once

#include "working_precision/working_precision.hpp"

namespace velmora {

// The peak position (a real size parameter) and its slope d(position)/dm; both NaN for a mode
// without a peak of its own.
struct ScatteringPeak {
    wp position, slope;
};

// The maximum of the coefficient of mode number n (from 2), polarization t (0 TE, other TM) at
// relative RI m, near the mode's complex resonance position z (mieres); NaN for a NaN z. Without
// `slope` the slope is left NaN, which spares one evaluation of the condition at the root.
ScatteringPeak scatteringpeak(int n, wp m, int t, cwp z, bool slope = true);

} // namespace velmora

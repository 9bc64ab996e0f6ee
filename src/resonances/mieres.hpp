// Resonance positions (whispering-gallery modes) of a homogeneous dielectric sphere of relative
// refractive index m: the complex size parameter z at which the Mie coefficient b_n (TE) or a_n (TM)
// has a pole, for mode number n and the mode order whose Airy zero is ar.
//
// Method: an asymptotic expansion of m*x in powers of nu^(-1/3), nu = n + 1/2, carried to the order
// nu^(-2) (the classical Airy-zero expansion of the resonance condition extended by three further
// terms), gives a real starting value; Newton's method on the difference of the logarithmic
// derivatives of the Riccati-Bessel functions outside and inside the sphere then refines it to the
// complex root. The spherical functions come from the cylinder functions J and H(1) of the
// half-integer orders n-2 .. n+2.
//
// Accuracy: against 30-digit roots of the resonance condition for mode numbers 10..1500, mode
// orders 1..6, relative RIs 1.05..2.5 and both polarizations (tests/data/resonance_roots.txt), the
// real part agrees within 6e-13; the imaginary part (minus half the linewidth) within 1e-10
// relative or 1e-12 absolute, whichever is larger: below the turning point H(1) is dominated by its
// imaginary part, and double precision carries the tiny real part that sets the linewidth only to
// about 1e-16 of |H(1)|.
#pragma once

#include "working_precision/working_precision.hpp"

namespace velmora {

// Complex resonance position for mode number n, Airy zero ar (airy(l) of the mode order l),
// relative RI m and polarization t (0 TE, any other value TM). The real part is the resonance size
// parameter, the imaginary part minus half the linewidth. Out-of-domain inputs give non-finite
// values instead of errors: m <= 1 gives a NaN real part (the start, returned without a step), a
// mode number below 2 a NaN position (both parts), as does a Bessel evaluation that computes no
// values. When steps is given it receives the number of Newton steps made.
cwp mieres(int n, wp ar, wp m, int t, int* steps = nullptr);

// The real starting value x0 = S/m of mieres, S the asymptotic sum for m*x to the order nu^(-2),
// nu = n + 0.5, summed term by term in increasing order. NaN for m <= 1 or n <= -1.
wp asymptoticstart(int n, wp ar, wp m, int t);

// Refines z in place by Newton's method on the resonance condition
//   phi(z) = xi_n'(z)/xi_n(z) - p*m*psi_n'(m z)/psi_n(m z),
// p = 1 for TE and 1/m^2 for TM, with psi_n(r) = r j_n(r) and xi_n(x) = x h_n(x). The loop stops
// when a step has modulus at most 1e-9 or is NaN, after at most 999 steps; a NaN or a starting value
// of modulus at most 1e-9 is returned unchanged. A step in which J or H(1) reports an error without
// values (ierr 1, 2, 4 or 5) makes z NaN, except an overflow of H(1) at high mode numbers, where the
// five H(1) values are formed up to a common factor by recurrence from lower orders. When steps is
// given it receives the number of steps made.
void newton(cwp& z, int n, wp m, wp p, int* steps = nullptr);

} // namespace velmora

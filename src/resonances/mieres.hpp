// Resonance positions (whispering-gallery modes) of a homogeneous dielectric sphere of relative
// refractive index m: the complex size parameter z at which the Mie coefficient b_n (TE) or a_n (TM)
// has a pole, for mode number n and the mode order whose Airy zero is ar.
//
// Method: an asymptotic expansion of m*x in powers of nu^(-1/3), nu = n + 1/2, carried to the order
// nu^(-2) (the classical Airy-zero expansion of the resonance condition extended by three further
// terms), gives a real starting value; Newton's method on the difference of the logarithmic
// derivatives of the Riccati-Bessel functions outside and inside the sphere then refines it to the
// complex root. The step needs only the logarithmic derivatives of the Riccati-Bessel functions,
// that is the ratios j_(n-1)/j_n and h(1)_(n-1)/h(1)_n of consecutive orders, from the three-term
// recurrence (complexbessel/ratios.hpp).
//
// Mode orders. The resonances of one mode number n, relative RI m and polarization are the zeros
// of psi_n(m z) xi_n'(z) - P psi_n'(m z) xi_n(z) in the lower half plane (P = m for TE, 1/m for
// TM). Only the internal resonances count: those that, followed continuously as m grows, become
// the modes of a perfectly reflecting sphere, m z tending to a real zero of j_(n-1) (TE) or j_n
// (TM). The external ones tend instead to the zeros of xi_n (TE) or xi_n' (TM), fixed points with
// Im z of the order of -nu^(1/3), so they lie far below the real axis (|Im z| large against the
// internal resonances near them); only for TM at low mode numbers (below about 20 for the
// first six orders) does one of them, the one tending to the zero of xi_n' nearest the real
// axis, come up among the internal resonances, and it is passed over all the same. The mode order
// l is the rank in increasing Re z among the internal resonances; it is also the index of the
// zero of j_(n-1) or j_n that the resonance tends to.
//
// Near and above the top of the potential barrier (low Q, "leaky" modes: m close to 1, low n, high
// l) the expansion fails, and Newton's method from it may end at a resonance of another order, at a
// mirror image -conj(z) or at no root. mieres therefore checks the result: converged, positive real
// part, close to the start measured in the spacing of the orders, and with m Re z between the l-th
// extremum and the l-th zero of psi_n (the internal field has l - 1 nodes inside the sphere),
// placed by the phase of J_nu in the uniform Airy asymptotics (arithmetic only, far below the cost
// of one Newton step). A result the check cannot vouch for is followed in two steps along dz/dm up
// to a relative RI where the mode lies deeper; if it arrives on a root the check vouches for there,
// it is kept. Otherwise the resonance of the asked order is followed continuously in m from a
// relative RI where it is confined (the checked refinement there, or the perfectly reflecting
// limit) down to m. A root found that way that is the same as the plain refinement keeps the plain
// refinement's value, so every case where that refinement already ends at the right root gives the
// same result bit for bit. Where the resonance cannot be followed, or ar is not one of the
// program's Airy zeros (then the order is unknown), or m < 1.02 (every such mode far above the
// barrier, a range where the search has not been checked against independently ordered roots), the
// result is NaN. The real parts of orders 1, 2, 3, ... are strictly increasing.
//
// Accuracy: against 30-digit roots of the resonance condition for mode numbers 10..1500, mode
// orders 1..6, relative RIs 1.05..2.5 and both polarizations (tests/data/resonance_roots.txt), the
// real part agrees within 1e-14 relative (41 units of the round-off at worst, half a unit
// typically; the refinement stops once the error left is below 1e-14 |z|); the imaginary part (minus half the
// linewidth) within 1e-10 relative or 1e-12 absolute, whichever is larger: below the turning point H(1) is
// dominated by its imaginary part, and double precision carries the tiny real part that sets the linewidth
// only to about 1e-16 of |H(1)|. Against the roots of low-Q modes with their orders from a contour count
// (tests/data/leaky_roots.txt: n 2..1500, orders 1..6, m 1.05..2) every result is the root of the
// asked order or NaN.
#pragma once

#include "working_precision/working_precision.hpp"

namespace velmora {

// Complex resonance position for mode number n, Airy zero ar (airy(l) of the mode order l),
// relative RI m and polarization t (0 TE, any other value TM). The real part is the resonance size
// parameter, the imaginary part minus half the linewidth. Out-of-domain inputs give a NaN position
// (both parts) instead of errors: m <= 1 (no confined resonance), a mode number below 2, a
// non-finite m or ar, and a resonance of that order that cannot be found. When steps is given it
// receives the number of Newton steps made: those from the asymptotic start, plus those of the
// search for the asked order when its result is used.
cwp mieres(int n, wp ar, wp m, int t, int* steps = nullptr);

// The real starting value x0 = S/m of mieres, S the asymptotic sum for m*x to the order nu^(-2),
// nu = n + 0.5, summed term by term in increasing order. NaN for m <= 1 or n <= -1.
wp asymptoticstart(int n, wp ar, wp m, int t);

// The mode number n whose two-term asymptotic position, m*x = nu + 2^(-1/3)*ar*nu^(1/3) with
// nu = n + 1/2, is nearest to the size parameter x at relative RI m and Airy zero ar: the real root
// of that cubic in nu^(1/3) in closed form, minus 1/2, rounded to the nearest integer with halves
// away from zero. The root carries the loss of digits of a difference of two nearly equal numbers,
// which the rounding hides. A NaN root gives 0; a root beyond the int range is clamped to it.
int xton(wp x, wp m, wp ar);

// The derivative dz/dm of the resonance position z of mode number n and polarization t (0 TE,
// any other value TM) along the relative RI m, z a root of the resonance condition at m (a mieres
// result): the implicit derivative -phi_m/phi_z of the condition, from the same ratios of
// consecutive orders as the Newton step. NaN (both parts) where the ratios cannot be formed.
cwp resonanceslope(cwp z, int n, wp m, int t);

// Refines z in place by Newton's method on the resonance condition
//   phi(z) = xi_n'(z)/xi_n(z) - p*m*psi_n'(m z)/psi_n(m z),
// p = 1 for TE and 1/m^2 for TM, with psi_n(r) = r j_n(r) and xi_n(x) = x h_n(x), formed from the
// ratios of consecutive orders j_(n-1)/j_n and h_(n-1)/h_n and the Riccati equations of psi_n and
// xi_n. The loop stops once the error left after a step, estimated from the quadratic convergence
// as |phi''/(2 phi')| |step|^2, is at most 1e-14 |z|, or when a step has modulus at most 1e-9 or is
// NaN, after at most 999 steps; a NaN or a starting value of modulus at most 1e-9 is returned
// unchanged, and a step at which the ratios cannot be formed makes z NaN. When steps is given it
// receives the number of steps made.
void newton(cwp& z, int n, wp m, wp p, int* steps = nullptr);

} // namespace velmora

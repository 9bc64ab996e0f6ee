// The Faddeeva function w(z) = exp(-z^2) erfc(-iz) (DLMF 7.2.3) in the closed upper half plane, the
// kernel of the Voigt profile.
//
// With z = x + iy, y >= 0, and w(-x + iy) = conj(w(x + iy)) (DLMF 7.4.2) for x < 0:
// - |z| < 6.5: Weideman's rational approximation with 36 terms (J. A. C. Weideman, SIAM J. Numer.
//   Anal. 31 (1994) 1497), a polynomial in Z = (L + iz)/(L - iz); on the real axis Re w is exp(-x^2)
//   itself.
// - |z| >= 6.5: the Gauss-Hermite quadrature of w(z) = (i/pi) int exp(-t^2)/(z - t) dt (DLMF 7.7.2)
//   with 16, 12, 10 or 8 points as |z| grows (6.5, 8, 10, 15), a rational function of z^2, and beyond
//   |z| = 1e4 its two-point form i z / (sqrt(pi) (z^2 - 1/2)). The quadrature sums to a function that
//   is imaginary on the real axis, (2i/sqrt(pi)) times Dawson's integral, the part of w = exp(-z^2) +
//   (2i/sqrt(pi)) F(z) that is not exponentially small there: for y < 1 exp(-z^2) is added.
// The coefficients are in faddeevatables.hpp (tools/make_faddeeva_tables.py).
//
// Accuracy against mpmath (tests/data/spectra/faddeeva_reference.txt): relative error of w below
// 4e-15 in the far region and 2e-14 in the core; Re w, the Voigt profile, has the same relative
// accuracy except near the real axis inside |z| < 6.5, where its error is 1e-15 absolute (against
// w(0) = 1): Re w below 1e-6 there lies in a Gaussian's wings beyond 3.7 of its widths.
#pragma once

#include <complex>

namespace velmora {

// w(z) for Im z >= 0; NaN for a NaN argument.
std::complex<double> faddeeva(std::complex<double> z);

} // namespace velmora

// The Faddeeva function w(z) = exp(-z^2) erfc(-iz) (DLMF 7.2.3) in the closed upper half plane, the
// kernel of the Voigt profile.
//
// With z = x + iy, y >= 0, and w(-x + iy) = conj(w(x + iy)) (DLMF 7.4.2) for x < 0:
// - |z| < 6.5: Weideman's rational approximation with 36 terms (J. A. C. Weideman, "Computation of
//   the complex error function", SIAM J. Numer. Anal. 31 (1994) 1497-1518), a polynomial in
//   Z = (L + iz)/(L - iz), |Z| <= 1, summed by Goertzel's real recurrence; on the real axis Re w is
//   exp(-x^2) itself.
// - |z| >= 6.5: the Gauss-Hermite quadrature of w(z) = (i/pi) int exp(-t^2)/(z - t) dt (DLMF 7.7.2)
//   with 16, 12, 10, 8, 6 or 4 points as |z| grows (from 6.5, 8, 10, 15, 30, 100), a rational
//   function of z^2, and beyond |z| = 1e4 its two-point form i z / (sqrt(pi) (z^2 - 1/2)). The
//   quadrature is imaginary on the real axis: it sums to the part (2i/sqrt(pi)) F(z) of
//   w = exp(-z^2) + (2i/sqrt(pi)) F(z) (F Dawson's integral, DLMF 7.5.1) that is not exponentially
//   small there, and exp(-z^2) is added for y < 1 where it counts against Re w.
// The coefficients are in faddeevatables.hpp, made by tools/make_faddeeva_tables.py.
//
// Accuracy against mpmath at 331 points (tests/data/spectra/faddeeva_reference.txt): |error| below
// 8e-15 |w| everywhere, and below 1e-15 absolute (|w| <= 1). Re w, the Voigt profile, is as
// accurate relative to itself except near the real axis inside |z| = 6.5, where it falls to
// exp(-x^2) and its error stays at 1e-15 absolute: a relative error below 1e-6 wherever Re w is above
// 1e-9, that is to 6.4 Gaussian standard deviations from a line's centre and beyond where the
// Lorentzian takes over.
#pragma once

#include <complex>

namespace velmora {

// w(z) for Im z >= 0; NaN for a NaN argument.
std::complex<double> faddeeva(std::complex<double> z);

} // namespace velmora

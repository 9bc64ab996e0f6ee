// The Voigt profile: a Lorentzian line convolved with a Gaussian instrument function, the line shape
// the peaks of a spectrum are fitted with.
//
// V(x; sigma, gamma) is the convolution of the Lorentzian of half width gamma with the Gaussian of
// standard deviation sigma, of area 1, written through the Faddeeva function w(z) = exp(-z^2)
// erfc(-iz) (DLMF 7.19):
//     V = Re w(z) / (sigma sqrt(2 pi)),   z = (x + i gamma) / (sigma sqrt 2),
// with w from faddeeva.hpp (relative error below 1e-14). Every derivative follows from
// w'(z) = -2 z w(z) + 2i / sqrt(pi) (DLMF 7.10), so one evaluation of w gives the value and the
// three derivatives.
#pragma once

#include "working_precision/working_precision.hpp"

namespace velmora {

// The profile at x and its derivatives by x, sigma and gamma; sigma > 0, gamma >= 0.
struct VoigtValue {
    wp value = 0, dx = 0, dsigma = 0, dgamma = 0;
};
VoigtValue voigt(wp x, wp sigma, wp gamma);

// The full width at half maximum of the profile, by Newton's method on V(h) = V(0)/2 from Olivero
// and Longbothum's approximation (relative error below 1e-12), and its derivatives by sigma and
// gamma (implicit differentiation), for the propagation of the fit's covariance.
struct VoigtWidth {
    wp fwhm = 0, dsigma = 0, dgamma = 0;
};
VoigtWidth voigtfwhm(wp sigma, wp gamma);

// The Gaussian's standard deviation of a FWHM, and back: FWHM = 2 sqrt(2 ln 2) sigma.
inline constexpr wp gaussianfwhm = 2.3548200450309493;

} // namespace velmora

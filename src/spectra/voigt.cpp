#include "spectra/voigt.hpp"

#include "spectra/faddeeva.hpp"

#include <cmath>
#include <complex>

namespace velmora {

namespace {

constexpr wp sqrt2 = 1.4142135623730951;
constexpr wp sqrtpi = 1.7724538509055160;
constexpr wp sqrt2pi = 2.5066282746310002;

} // namespace

VoigtValue voigt(wp x, wp sigma, wp gamma) {
    const std::complex<wp> z(x / (sigma * sqrt2), gamma / (sigma * sqrt2));
    const std::complex<wp> w = faddeeva(z);
    const std::complex<wp> dw = -2.0 * z * w + std::complex<wp>(0, 2 / sqrtpi);
    const wp norm = 1 / (sigma * sqrt2pi);
    VoigtValue v;
    v.value = w.real() * norm;
    // dz/dx = 1/(sigma sqrt 2), dz/dgamma = i/(sigma sqrt 2), dz/dsigma = -z/sigma.
    v.dx = dw.real() * norm / (sigma * sqrt2);
    v.dgamma = -dw.imag() * norm / (sigma * sqrt2);
    v.dsigma = -((z * dw).real() + w.real()) * norm / sigma;
    return v;
}

VoigtWidth voigtfwhm(wp sigma, wp gamma) {
    const wp fg = gaussianfwhm * sigma, fl = 2 * gamma;
    const VoigtValue top = voigt(0, sigma, gamma);
    wp half = (0.5346 * fl + std::sqrt(0.2166 * fl * fl + fg * fg)) / 2;
    VoigtValue at = voigt(half, sigma, gamma);
    for (int i = 0; i < 20; ++i) {
        const wp step = (at.value - top.value / 2) / at.dx;
        half -= step;
        at = voigt(half, sigma, gamma);
        if (std::abs(step) <= 1e-14 * half) break;
    }
    VoigtWidth width;
    width.fwhm = 2 * half;
    width.dsigma = -2 * (at.dsigma - top.dsigma / 2) / at.dx;
    width.dgamma = -2 * (at.dgamma - top.dgamma / 2) / at.dx;
    return width;
}

} // namespace velmora

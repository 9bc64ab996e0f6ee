/*
 * Evaluates the profile from a single Faddeeva call, reuses w for the three derivatives through
 * w', and finds the half maximum by Newton steps that call voigt again at each new half width.
 */
#include "spectra/voigt.hpp"

#include "core/lineshape.hpp"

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
    const wp scale = 1 / (sigma * sqrt2);
    const wp zr = x * scale, zi = gamma * scale;
    const std::complex<wp> w = faddeeva({zr, zi});
    // w' = -2 z w + 2i / sqrt(pi), in real arithmetic.
    const wp dwr = -2 * (zr * w.real() - zi * w.imag()),
             dwi = -2 * (zr * w.imag() + zi * w.real()) + 2 / sqrtpi;
    const wp norm = scale / sqrtpi;
    VoigtValue v;
    v.value = w.real() * norm;
    // dz/dx = 1/(sigma sqrt 2), dz/dgamma = i/(sigma sqrt 2), dz/dsigma = -z/sigma.
    v.dx = dwr * norm * scale;
    v.dgamma = -dwi * norm * scale;
    // The 1/sigma inside norm adds w.real() to Re(z w'), and sqrt2 * scale is the remaining
    // 1/sigma.
    v.dsigma = -(zr * dwr - zi * dwi + w.real()) * norm * (sqrt2 * scale);
    return v;
}

VoigtWidth voigtfwhm(wp sigma, wp gamma) {
    const wp fg = gaussianfwhm * sigma, fl = 2 * gamma;
    const VoigtValue top = voigt(0, sigma, gamma);
    wp half = voigtwidth(fl, fg) / 2;
    VoigtValue at = voigt(half, sigma, gamma);
    for (int i = 0; i < 20; ++i) {
        const wp step = (at.value - top.value / 2) / at.dx;
        half -= step;
        // The profile is taken again before the test for the end, so `at` belongs to the final
        // half when the width's derivatives are formed from it.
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

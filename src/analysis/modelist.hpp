// The resonances a sphere shows in a window of vacuum wavelengths: every mode (n, l, polarization)
// of mode orders 1..lmax whose vacuum wavelength lies in the window, with its full linewidth and
// its quality factor, for planning an experiment or checking an assignment by hand.
#pragma once

#include "resonances/spheremodel.hpp"
#include "working_precision/working_precision.hpp"

#include <string>
#include <vector>

namespace velmora {

// Below about 1e-12 in size parameter the imaginary part of a resonance position is not resolved
// (H(1) carries its tiny real part only to about 1e-16 of its modulus): full linewidths below this
// width are shown as bounds.
inline constexpr wp resolvablewidth = 2e-12;

// Whether the full linewidth -2 Im z of the resonance position z is resolved (false for NaN).
inline bool widthresolved(cwp z) {
    return -2 * z.imag() >= resolvablewidth;
}

// A sphere in a medium, its RI given in one of two forms. Without `sphere` terms: the RI `relri`
// relative to a medium of constant RI medium[0]. With them: the sphere's absolute RI
// m0 + m1*(v - v0) + m2*(v - v0)^2 + ... (terms m0, m1, ...; v the vacuum wavenumber
// 1/wavelength, v0 = 1/lambda0, or 0 for lambda0 0) in a medium of RI
// medium[0] + medium[1]*v + medium[2]*v^2 + ...; lengths in one unit of the user's choice.
// `peaks`: where the modes' peaks are listed, at their resonance positions (pole) or at the maxima
// of their scattering coefficients (scattering).
struct SphereInMedium {
    wp radius = 0;
    wp relri = 0;
    std::vector<wp> sphere;
    wp lambda0 = 0;
    std::vector<wp> medium = {1};
    PeakModel peaks = PeakModel::pole;
};

// A listed mode: mode number, mode order, polarization (0 TE, 1 TM), vacuum wavelength, full
// linewidth in vacuum wavelength and Q = wavelength/linewidth. Not resolved: the linewidth is below
// what double precision resolves (about 2e-12 in size parameter), and stands as an upper bound,
// Q as a lower one.
struct ListedMode {
    int n = 0, l = 0, t = 0;
    wp wavelength = 0, linewidth = 0, q = 0;
    bool resolved = true;
};

// Every mode of mode orders 1..lmax whose vacuum wavelength lies in lambdamin..lambdamax, sorted by
// wavelength (then l, n, polarization). The mode numbers come from `bounds` over the window's range
// of relative RI and medium-scale wavenumber (sampled at 65 wavenumbers across the window in the
// absolute form), each position from the particle model (a dielectric sphere in the medium whose peaks
// are those of sphere.peaks); modes whose position is not a number (modes that do not exist, or without a
// peak of their own) are left out.
//
// Relative form: the wavelength 2 pi radius medium[0] / x, x the mode's peak (Re z for the pole
// model), and the linewidth -2 Im z carried to wavelength by d(lambda) = lambda dx / x. Absolute form:
// each mode's wavelength solves 2 pi radius n_medium(1/lambda) / lambda = x(m(1/lambda)) with the RIs of
// that very wavelength,
// by fixed-point iteration on the wavelength from the window's centre (each step shrinks the error
// by about m1/(m lambda)), to a relative 1e-15 or until its steps, below 1e-13, stop shrinking; where
// the dispersion is too strong for the iteration (m1 about m lambda or more), by false position on
// every sign change of the condition over a grid of the window, so that every mode that lies in the
// window is listed (at each wavelength where it does). A mode whose iteration stays in the window
// without settling, and whose condition shows no sign change there but does not exist at every
// point of the grid, is left out with a notice on `notices` (when given), never the whole listing. The
// linewidth is -2 Im z over the derivative of that condition, which includes the dispersion across the line.
//
// Windows that reach mode numbers above 32000 (beyond the full accuracy of the Bessel functions) or
// that span more than 20000 mode numbers over the mode orders are refused before any position is
// computed. Every refusal throws InputOutputError without a file, what() the reason, for example "lmax is
// 101, but mode orders must lie within 1..100".
std::vector<ListedMode> modelist(const SphereInMedium& sphere, wp lambdamin, wp lambdamax, int lmax,
                                 std::vector<std::string>* notices = nullptr);

} // namespace velmora

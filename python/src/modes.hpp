// The resonances a sphere shows in a window of vacuum wavelengths: its absolute RI a polynomial in
// the vacuum wavenumber about a reference, the medium's RI a polynomial in it too.
#pragma once

#include <string>
#include <vector>

namespace velmora::python {

struct SphereInMedium {
    double radius = 0;
    std::vector<double> sphere;    // absolute RI terms m0, m1, ...: m0 + m1*(v - 1/lambda0) + ...
    double lambda0 = 0;            // reference wavelength of the sphere's terms (unused for one term)
    std::vector<double> medium{1}; // medium RI c0 + c1*v + ..., v the vacuum wavenumber
};

struct ModeLine {
    int n = 0, l = 0, t = 0;
    double wavelength = 0, linewidth = 0, q = 0;
    bool resolved = true; // false: the linewidth is below what double precision resolves, a bound
};

// Every resonance of mode orders 1..lmax whose vacuum wavelength lies in lambdamin..lambdamax, sorted
// by wavelength (then l, n, polarization). The mode numbers come from `bounds` over the window's
// range of relative RI and medium-scale wavenumber; each position from `mieres` at the relative RI
// of its own wavelength, found by a fixed-point iteration on the wavenumber (one step without
// dispersion). The linewidth is the full width -2 Im z carried to wavelength by dlambda = lambda dx/x,
// which leaves out the dispersion across the line. Throws std::invalid_argument with the reason
// for inputs it cannot answer.
std::vector<ModeLine> listmodes(const SphereInMedium& sphere, double lambdamin, double lambdamax, int lmax);

} // namespace velmora::python

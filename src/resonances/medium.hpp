// The refractive index of the medium around the sphere: a polynomial in the vacuum wavenumber.
#pragma once

#include "working_precision/working_precision.hpp"

#include <vector>

namespace velmora {

// Medium RI at wavenumber v: the sum of medri(j) * v^j for j = 0..ks, in increasing j, with the
// powers formed by repeated multiplication (v^0 = 1, also for v = 0).
wp ris(const std::vector<wp>& medri, int ks, wp v);

// The vacuum wavenumber w whose medium-scale wavenumber w * ris(w) is v: the exact inverse of the
// conversion the peak list's wavelengths go through. v / medri(0) for ks 0; otherwise Newton's
// method from there, whose steps shrink quadratically for a medium whose RI changes slowly with the
// wavenumber, so that a few reach the last bit. NaN when they do not settle within 50 steps (a
// medium polynomial whose w * ris(w) is not monotonic there) or v is not finite.
wp vacuumwavenumber(const std::vector<wp>& medri, int ks, wp v);

// The medium as one value: its RI polynomial's coefficients ms0 .. msks (at least one).
struct Medium {
    std::vector<wp> coefficients{1.0};

    int degree() const { return static_cast<int>(coefficients.size()) - 1; }
    // The RI at the vacuum wavenumber w (ris).
    wp ri(wp w) const { return ris(coefficients, degree(), w); }
    // The vacuum wavenumber of the medium-scale wavenumber v (vacuumwavenumber).
    wp vacuum(wp v) const { return vacuumwavenumber(coefficients, degree(), v); }
};

} // namespace velmora

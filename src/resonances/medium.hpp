// The refractive index of the medium around the sphere: a polynomial in the wavenumber.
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

} // namespace velmora

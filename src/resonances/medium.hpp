// The refractive index of the medium around the sphere: a polynomial in the wavenumber.
#pragma once

#include "working_precision/working_precision.hpp"

#include <vector>

namespace velmora {

// Medium RI at wavenumber v: the sum of medri(j) * v^j for j = 0..ks, in increasing j, with the
// powers formed by repeated multiplication (v^0 = 1, also for v = 0).
wp ris(const std::vector<wp>& medri, int ks, wp v);

} // namespace velmora

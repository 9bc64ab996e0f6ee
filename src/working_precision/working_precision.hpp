// The working real kind of velmora: every real of the program is an 8-byte IEEE double, every
// integer a 4-byte signed integer, and complex values are pairs of working reals.
#pragma once

#include <complex>
#include <cstdint>

namespace velmora {

using wp = double;
using cwp = std::complex<wp>;

} // namespace velmora

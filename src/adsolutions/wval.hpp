// Exponent rule of the relative-RI series: power index w has exponent 2w in the Cauchy form
// (fcau 1) and w in the plain power series; and the powers of the series' basis.
#pragma once

#include "working_precision/working_precision.hpp"

namespace velmora {

inline int wval(int w, int fcau) {
    return fcau == 1 ? 2 * w : w;
}

// base to the power exponent by repeated multiplication from 1, as every basis term of the series
// is formed; any value to the power 0 (or below) is 1.
inline wp ipow(wp base, int exponent) {
    wp result = 1;
    for (int i = 0; i < exponent; ++i) result *= base;
    return result;
}

} // namespace velmora

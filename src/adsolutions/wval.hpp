// Exponent rule of the relative-RI series: power index w has exponent 2w in the Cauchy form
// (fcau 1) and w in the plain power series.
#pragma once

namespace velmora {

inline int wval(int w, int fcau) {
    return fcau == 1 ? 2 * w : w;
}

} // namespace velmora

/*
 * Picks a frame's reference wavenumber and evaluates the RI polynomial in offsets from it.
 */
#include "analysis/rifunctions.hpp"

#include "adsolutions/wval.hpp"

namespace velmora {

wp fri(std::span<const wp> p, int k, wp v, wp v0, int fcau) {
    const wp dv = v - v0;
    wp sum = 0;
    for (int i = 0; i <= k; ++i) sum += p[static_cast<std::size_t>(i) + 1] * ipow(dv, wval(i, fcau));
    return sum;
}

wp midpoint(wp v0, std::span<const wp> vexp, int cmodes) {
    if (!(v0 < 0)) return v0;
    wp sum = 0;
    for (int i = 0; i < cmodes; ++i) sum += vexp[static_cast<std::size_t>(i)];
    // With cmodes 0 this is 0/0, so an empty frame yields NaN.
    return sum / static_cast<wp>(cmodes);
}

} // namespace velmora

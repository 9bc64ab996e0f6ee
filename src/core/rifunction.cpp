/*
 * Evaluates the RI series about a reference wavenumber, which midpoint supplies and fri takes as
 * v0t.
 */
#include "core/rifunction.hpp"

namespace velmora {

wp fri(std::span<const wp> p, const RIFunction& rif, wp v, wp v0t) {
    const wp dv = v - v0t;
    wp sum = 0;
    for (int i = 0; i <= rif.degree; ++i) sum += p[static_cast<std::size_t>(i) + 1] * rif.basis(i, dv);
    return sum;
}

wp midpoint(wp v0, std::span<const wp> vexp, int cmodes) {
    if (!(v0 < 0)) return v0;
    wp sum = 0;
    for (int i = 0; i < cmodes; ++i) sum += vexp[static_cast<std::size_t>(i)];
    // With a negative v0, cmodes = 0 gives 0/0, a NaN.
    return sum / static_cast<wp>(cmodes);
}

} // namespace velmora

#include "resonances/medium.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora {

wp ris(const std::vector<wp>& medri, int ks, wp v) {
    wp sum = 0;
    wp power = 1;
    for (int j = 0; j <= ks; ++j) {
        sum += medri[static_cast<std::size_t>(j)] * power;
        power *= v;
    }
    return sum;
}

wp vacuumwavenumber(const std::vector<wp>& medri, int ks, wp v) {
    wp w = v / medri[0];
    if (ks == 0) return w;
    wp previous = std::numeric_limits<wp>::infinity();
    for (int step = 0; step < 50 && std::isfinite(w); ++step) {
        // ris and its derivative by Horner's rule, highest power first.
        wp value = 0, slope = 0;
        for (int j = ks; j >= 0; --j) {
            slope = slope * w + value;
            value = value * w + medri[static_cast<std::size_t>(j)];
        }
        const wp change = (w * value - v) / (value + w * slope);
        w -= change;
        const wp size = std::fabs(change);
        if (size <= 4 * std::numeric_limits<wp>::epsilon() * std::fabs(w)) return w;
        // Steps that stop shrinking are rounding noise near the root, or a divergence.
        if (!(size < previous))
            return size <= 1e-12 * std::fabs(w) ? w : std::numeric_limits<wp>::quiet_NaN();
        previous = size;
    }
    return std::numeric_limits<wp>::quiet_NaN();
}

} // namespace velmora

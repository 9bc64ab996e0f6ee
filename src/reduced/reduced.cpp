/*
 * Narrows the search ranges around the radius p[0] and RI p[1] of a first result, so p needs two
 * values.
 */
#include "reduced/reduced.hpp"

#include "core/numbers.hpp"

namespace velmora {

NarrowedSearch reducedradri(std::span<const wp> p, const Axis& radius, const Axis& ri, wp rifact,
                            wp radfact) {
    wp radmax = p[0] * (1 + radfact);
    wp radmin = (1 - radfact) * p[0];
    wp rimin = (1 - rifact) * p[1];
    wp rimax = p[1] * (1 + rifact);
    if (radius.min > radmin) radmin = radius.min;
    if (radmax > radius.max) radmax = radius.max;
    if (ri.min > rimin) rimin = ri.min;
    if (rimax > ri.max) rimax = ri.max;
    // With a full range from 1.3 in steps of 0.001, rimin = 1.35 gives point 51.
    return {gridaxis(radmin, radmax, radius.step), gridaxis(rimin, rimax, ri.step),
            nint((rimin - ri.min) / ri.step) + 1};
}

} // namespace velmora

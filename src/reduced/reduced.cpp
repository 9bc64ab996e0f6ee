#include "reduced/reduced.hpp"

#include "core/numbers.hpp"

namespace velmora {

NarrowedSearch reducedradri(std::span<const wp> p, const Axis& radius, const Axis& ri, wp rifact,
                            wp radfact) {
    NarrowedSearch narrowed;
    Axis& rad = narrowed.radius;
    Axis& index = narrowed.ri;
    rad.step = radius.step;
    index.step = ri.step;
    rad.max = p[0] * (1 + radfact);
    rad.min = (1 - radfact) * p[0];
    index.min = (1 - rifact) * p[1];
    index.max = p[1] * (1 + rifact);
    if (radius.min > rad.min) rad.min = radius.min;
    if (rad.max > radius.max) rad.max = radius.max;
    if (ri.min > index.min) index.min = ri.min;
    if (index.max > ri.max) index.max = ri.max;
    narrowed.mlow = nint((index.min - ri.min) / ri.step) + 1;
    rad.count = nint((rad.max - rad.min) / rad.step) + 1;
    index.count = nint((index.max - index.min) / index.step) + 1;
    return narrowed;
}

} // namespace velmora

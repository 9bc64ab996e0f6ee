// The two-stage (reduced) search: the radius and RI ranges of a second search narrowed around the
// result of a first search without dispersion. The full ranges are never changed; the narrowed ones
// are a value of their own, for the one frame.
#pragma once

#include "core/grid.hpp"
#include "working_precision/working_precision.hpp"

#include <span>

namespace velmora {

// The narrowed radius and RI axes and mlow, the point of the full RI grid (and of the mode table) at
// which the narrowed RI range begins (1 for the full range).
struct NarrowedSearch {
    Axis radius, ri;
    int mlow = 1;
};

// Narrows the radius range to p[0] * (1 -+ radfact) and the RI range to p[1] * (1 -+ rifact), each
// kept inside the full range, with the counts nint((max - min) / step) + 1 and mlow =
// nint((narrowed minri - full minri) / iri) + 1 (nint rounds halves away from zero). The steps stay as
// they are and minri is not moved onto the grid, so the second search reports RI values up to half a
// step away from those of the table points it reads. An empty narrowed range (a count below 1, for
// instance with a negative radfact) makes the second search do nothing.
NarrowedSearch reducedradri(std::span<const wp> p, const Axis& radius, const Axis& ri, wp rifact, wp radfact);

} // namespace velmora

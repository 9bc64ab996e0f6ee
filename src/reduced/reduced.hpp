// The two-stage (reduced) search: the full radius and RI ranges are saved, narrowed around the
// result of a first search without dispersion, and restored once the frame is done.
#pragma once

#include "working_precision/working_precision.hpp"

#include <array>
#include <span>

namespace velmora {

// The saved search ranges: minrad, maxrad, irad, minri, maxri, iri, in this order.
using SavedRanges = std::array<wp, 6>;

// stype 0 saves the six ranges and steps into origval; stype 1 restores them from origval and
// recomputes nrad = nint((maxrad - minrad) / irad) + 1 and nri = nint((maxri - minri) / iri) + 1;
// any other stype does nothing. nint rounds to the nearest integer with halves away from zero.
void storeparameters(wp& minrad, wp& maxrad, wp& irad, int& nrad, wp& minri, wp& maxri, wp& iri, int& nri,
                     SavedRanges& origval, int stype);

// Narrows the radius range to p[0] * (1 -+ radfact) and the RI range to p[1] * (1 -+ rifact), each
// kept inside the saved range origval, and recomputes nrad, nri and mlow, the point of the full RI
// grid at which the narrowed range begins (1 for the full range). The steps stay as they are and
// minri is not moved onto the grid, so the search reports RI values up to half a step away from
// those of the table points it reads.
void reducedradri(std::span<const wp> p, wp& minrad, wp& maxrad, wp irad, int& nrad, wp& minri, wp& maxri,
                  wp iri, int& nri, const SavedRanges& origval, wp rifact, wp radfact, int& mlow);

} // namespace velmora

// The assignment given in the peak list, used instead of the search.
#pragma once

#include "core/modes.hpp"
#include "working_precision/working_precision.hpp"

#include <span>

namespace velmora {

// Copies the rows sposn .. sposn + cmodes - 1 of known (rows counted from 1, as the frame's start
// position in the peak list) into modeset[0 .. cmodes - 1], and sets the starting point of the fit
// to the middle of the search ranges: p[0] = (minrad + maxrad) / 2, p[1] = (minri + maxri) / 2. The
// other elements of p are left as they are.
void assignknown(int cmodes, int sposn, std::span<ModeAssignment> modeset,
                 std::span<const ModeAssignment> known, std::span<wp> p, wp minrad, wp maxrad, wp minri,
                 wp maxri);

} // namespace velmora

/*
 * Replaces the mode search when the modes are given, filling modeset and the first two elements of
 * p.
 */
#include "analysis/assignknown.hpp"

#include <cstddef>

namespace velmora {

void assignknown(int cmodes, int sposn, std::span<ModeAssignment> modeset,
                 std::span<const ModeAssignment> known, std::span<wp> p, wp minrad, wp maxrad, wp minri,
                 wp maxri) {
    // With sposn 4 and cmodes 3, known[3] to known[5] are copied.
    for (int i = 0; i < cmodes; ++i)
        modeset[static_cast<std::size_t>(i)] = known[static_cast<std::size_t>(sposn - 1 + i)];
    p[0] = (minrad + maxrad) / 2;
    p[1] = (minri + maxri) / 2;
}

} // namespace velmora

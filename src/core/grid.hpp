// One axis of the search grid: values (i - 1) * step + min for i = 1 .. count.
#pragma once

#include "core/numbers.hpp"
#include "working_precision/working_precision.hpp"

namespace velmora {

struct Axis {
    wp min = 0, max = 0, step = 0;
    int count = 0;

    // The value of grid point i (from 1), with i - 1 converted exactly to a real.
    wp at(int i) const { return static_cast<wp>(i - 1) * step + min; }
};

// The axis over min .. max in steps of step with round((max - min) / step) + 1 points, halves away
// from zero.
inline Axis gridaxis(wp min, wp max, wp step) {
    return {min, max, step, nint((max - min) / step) + 1};
}

} // namespace velmora

// The table of Airy zeros used by the asymptotic resonance positions and their inverse: entry l is
// the l-th positive root of Ai(-x) = 0 (minus the l-th zero of Ai), the value that belongs to mode
// order l.
#pragma once

#include "working_precision/working_precision.hpp"

#include <array>

namespace velmora {

// Indexed by the mode order l = 1..100; element 0 is not a zero and holds 0.
using AiryZeros = std::array<wp, 101>;

// Fills all 100 zeros, each within one unit in the last place of the true zero (constants of
// the program, strictly increasing).
void airyroots(AiryZeros& airy);

// The same table as a value.
AiryZeros airyzeros();

} // namespace velmora

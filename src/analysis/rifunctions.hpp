// The relative-RI function of the sphere and the reference wavenumber of a frame.
//
// The parameter vector p holds the radius at p[0], then the RI coefficients m0 .. mk at
// p[1] .. p[k+1]: element j of the 0-based vector is the parameter numbered j + 1 in the program's
// descriptions ("p(1) radius, p(2) m0, p(3) m1").
#pragma once

#include "working_precision/working_precision.hpp"

#include <span>

namespace velmora {

// Relative RI at wavenumber v about the reference v0: m0 + m1*(v - v0)^e(1) + ... + mk*(v - v0)^e(k),
// with the exponents e of wval (even powers for the Cauchy form fcau 1, plain powers otherwise). The
// powers are formed by repeated multiplication (any value to the power 0 is 1) and the terms are
// added to 0 in increasing order. The radius p[0] is not used.
wp fri(std::span<const wp> p, int k, wp v, wp v0, int fcau);

// Reference wavenumber of a frame: for a negative v0 the mean of vexp[0] .. vexp[cmodes - 1]
// (summed from 0 in index order, then divided by cmodes), otherwise (also for a NaN) v0 itself.
wp midpoint(wp v0, std::span<const wp> vexp, int cmodes);

} // namespace velmora

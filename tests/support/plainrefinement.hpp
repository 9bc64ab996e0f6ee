// Newton's method from the asymptotic start alone, without the check of mieres and its search for
// the asked order: the computation mieres is measured and tested against.
#pragma once

#include "resonances/mieres.hpp"

namespace velmora::testing {

inline cwp plainrefinement(int n, wp ar, wp m, int t) {
    cwp z(asymptoticstart(n, ar, m, t), 0.0);
    newton(z, n, m, t == 0 ? 1.0 : 1.0 / (m * m));
    return z;
}

} // namespace velmora::testing

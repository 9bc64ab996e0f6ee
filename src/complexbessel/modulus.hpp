// The modulus of a complex value as the Bessel routines take it, many times per call inside their
// recurrence tests, where the library's correctly rounded hypot was the dominant cost. Away from the ends of
// the double range the square root of the sum of squares is within an ulp of the exact modulus; near them the
// larger component is factored out so that nothing over- or underflows.
#pragma once

#include "complexbessel/complexbessel.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::complexbessel {

inline dp modulus(cplx z) {
    const dp a = std::abs(z.real());
    const dp b = std::abs(z.imag());
    const dp big = std::max(a, b);
    if (big > 1.0e-150 && big < 1.0e150) return std::sqrt(a * a + b * b);
    if (big == 0.0 || std::isinf(big)) return big;
    const dp q = std::min(a, b) / big;
    return big * std::sqrt(1.0 + q * q);
}

} // namespace velmora::complexbessel

// Complex arithmetic of the K and I cores, the selection and the drivers for the values they carry,
// which are finite by construction. The modulus is the one of the uniform expansions (square root of
// the sum of squares away from the ends of the double range, the library's hypot near them). The
// product skips the recovery of infinite results from NaN parts that the library's operator performs
// on every call, and the exponential is formed from the real exponential and one sincos.
#pragma once

#include "complexbessel/complexbessel.hpp"
#include "complexbessel/fastcomplex.hpp"

#include <cmath>

namespace velmora::complexbessel {

inline dp modulus(cplx z) {
    return fast::abs(z);
}

// |z|^2 for z well inside the double range.
inline dp sumsquares(cplx z) {
    return z.real() * z.real() + z.imag() * z.imag();
}

// a b for finite a and b.
inline cplx mul(cplx a, cplx b) {
    return cplx(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// exp(w) for finite w.
inline cplx expfinite(cplx w) {
    const dp m = std::exp(w.real());
    return cplx(m * std::cos(w.imag()), m * std::sin(w.imag()));
}

} // namespace velmora::complexbessel

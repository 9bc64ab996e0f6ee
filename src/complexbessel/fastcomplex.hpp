// Inline complex modulus, logarithm, square root and division for the hot paths of the complex Bessel
// module. The library versions guard against every special value (infinities, NaNs, extreme
// exponents) at a cost that dominates the uniform expansions; these forms are accurate to a few units
// of the round-off for finite arguments and fall back to the library outside the range where squaring
// the components is safe.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

namespace velmora::complexbessel::fast {

using cplx = std::complex<double>;

inline bool squaresafe(double x, double y) {
    const double m = std::max(std::fabs(x), std::fabs(y));
    return m > 1.0e-150 && m < 1.0e150;
}

// |z|.
inline double abs(cplx z) {
    const double x = z.real();
    const double y = z.imag();
    if (squaresafe(x, y)) return std::sqrt(x * x + y * y);
    return std::hypot(x, y);
}

// Principal logarithm; a zero imaginary part counts as +0, so the negative real axis belongs to the
// upper side of the cut whatever the sign of the zero (the expansions' branch choices assume it).
inline cplx log(cplx z) {
    const double x = z.real();
    const double y = z.imag() == 0.0 ? 0.0 : z.imag();
    if (!squaresafe(x, y)) return std::log(cplx(x, y));
    return cplx(0.5 * std::log(x * x + y * y), std::atan2(y, x));
}

// Principal square root, with the negative real axis on the upper side of the cut as for log.
inline cplx sqrt(cplx z) {
    const double x = z.real();
    const double y = z.imag() == 0.0 ? 0.0 : z.imag();
    if (!squaresafe(x, y)) return std::sqrt(cplx(x, y));
    const double t = std::sqrt(2.0 * (std::sqrt(x * x + y * y) + std::fabs(x)));
    if (x >= 0.0) return cplx(0.5 * t, y / t);
    return cplx(std::fabs(y) / t, y < 0.0 ? -0.5 * t : 0.5 * t);
}

// a/b by Smith's method.
inline cplx div(cplx a, cplx b) {
    const double br = b.real();
    const double bi = b.imag();
    if (std::fabs(br) >= std::fabs(bi)) {
        const double r = bi / br;
        const double d = 1.0 / (br + bi * r);
        return cplx((a.real() + a.imag() * r) * d, (a.imag() - a.real() * r) * d);
    }
    const double r = br / bi;
    const double d = 1.0 / (br * r + bi);
    return cplx((a.real() * r + a.imag()) * d, (a.imag() * r - a.real()) * d);
}

inline cplx div(double a, cplx b) {
    return div(cplx(a, 0.0), b);
}

} // namespace velmora::complexbessel::fast

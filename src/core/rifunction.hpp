// The sphere's relative-RI function of the wavenumber: its degree, its form and its reference
// wavenumber as one value, with the exponent rule of its series and its evaluation beside it.
//
// The parameter vector p of a fit holds the radius at p[0], then the RI coefficients m0 .. mk at
// p[1] .. p[k+1]: element j of the 0-based vector is the parameter numbered j + 1 in the program's
// descriptions ("p(1) radius, p(2) m0, p(3) m1").
#pragma once

#include "working_precision/working_precision.hpp"

#include <cstddef>
#include <span>

namespace velmora {

// The form of the series: plain powers m0 + m1*(v - v0) + ..., or the Cauchy form
// m0 + m1*v^2 + m2*v^4 + ... (even powers, expanded about v0 = 0).
enum class RIForm { series, cauchy };

// Exponent rule of the series: power index w has exponent 2w in the Cauchy form and w in the plain
// power series.
inline int wval(int w, RIForm form) {
    return form == RIForm::cauchy ? 2 * w : w;
}

// base to the power exponent by repeated multiplication from 1, as every basis term of the series
// is formed; any value to the power 0 (or below) is 1.
inline wp ipow(wp base, int exponent) {
    wp result = 1;
    for (int i = 0; i < exponent; ++i) result *= base;
    return result;
}

// Reference wavenumber of a frame: for a negative v0 the mean of vexp[0] .. vexp[cmodes - 1]
// (summed from 0 in index order, then divided by cmodes), otherwise (also for a NaN) v0 itself.
wp midpoint(wp v0, std::span<const wp> vexp, int cmodes);

struct RIFunction {
    int degree = 0;               // k: the coefficients m0 .. mk
    RIForm form = RIForm::series; //
    // The reference wavenumber on the medium scale: a fixed positive value (1 / the reference
    // wavelength), -1 for each frame's mean observed wavenumber, 0 for an expansion about zero
    // (the Cauchy form always has 0).
    wp v0 = 0;

    // The number of fitted parameters, the radius and the k + 1 coefficients.
    std::size_t parameters() const { return static_cast<std::size_t>(degree) + 2; }

    // The basis term of coefficient i at the distance dv = v - v0t from the reference.
    wp basis(int i, wp dv) const { return ipow(dv, wval(i, form)); }

    // The frame's reference wavenumber v0t, by midpoint.
    wp reference(std::span<const wp> vexp) const { return midpoint(v0, vexp, static_cast<int>(vexp.size())); }
};

// Relative RI at wavenumber v about the frame's reference v0t: m0 + m1*(v - v0t)^e(1) + ... +
// mk*(v - v0t)^e(k), the exponents e of wval. The powers are formed by repeated multiplication (any
// value to the power 0 is 1) and the terms are added to 0 in increasing order. The radius p[0] is
// not used.
wp fri(std::span<const wp> p, const RIFunction& rif, wp v, wp v0t);

} // namespace velmora

// Ratios of spherical Bessel functions of consecutive orders by the three-term recurrence: Miller's
// backward recurrence for j (the minimal solution as the order grows) and the forward recurrence from
// the closed forms of order 0 and 1 for h(1) and y (the dominant ones).
#include "complexbessel/ratios.hpp"

#include "complexbessel/modulus.hpp"

#include <cmath>
#include <limits>

namespace velmora::complexbessel {

namespace {

constexpr dp nan = std::numeric_limits<dp>::quiet_NaN();

// Values above this are scaled down by the exact power of two `shrink`; every value and product of
// the recurrence stays far inside the double range.
constexpr dp large = 0x1p600, shrink = 0x1p-600;

// How far |w| may lie beyond the order before the ratio of j comes from the driver cbesj instead of
// the recurrence (whose length, past this, would exceed several calls of the driver).
constexpr dp farbeyond = 500;

bool usable(cplx w) {
    return std::isfinite(w.real()) && std::isfinite(w.imag()) && (w.real() != 0.0 || w.imag() != 0.0);
}

bool beyond(cplx f) {
    return std::fabs(f.real()) > large || std::fabs(f.imag()) > large;
}

} // namespace

cplx sphericalbesselratio(cplx w, int n) {
    if (!usable(w) || n < 1) return cplx(nan, nan);
    const dp aw = modulus(w);
    // Far beyond the turning point (a Newton iterate that has left every resonance) the recurrence
    // would grow with |w|; the driver's expansions for large arguments cost the same at any |w|.
    if (aw > n + farbeyond) {
        cplx cy[2];
        int nz = 0, ierr = 0;
        cbesj(w, n - 0.5, 1, 2, cy, nz, ierr);
        return ierr == 0 || ierr == 3 ? cy[0] / cy[1] : cplx(nan, nan);
    }
    // j_k/y_k falls as exp(-(4/3) t^(3/2)) with t = (k - |w|) / (|w|/2)^(1/3) beyond the turning
    // point: 8 |w|^(1/3) orders take it below 1e-17; the rest is margin for complex w.
    const dp above = std::fmax(aw - n, 0.0) + 10.0 * std::cbrt(aw) + 20.0;
    const int top = n + static_cast<int>(above);
    const cplx winv = 1.0 / w;
    // next = j_(k+1), now = j_k, down to now = j_n, next = j_(n+1); then j_(n-1).
    cplx next = 0.0, now = 1.0;
    for (int k = top; k > n; --k) {
        const cplx below = mul((2.0 * k + 1.0) * winv, now) - next;
        next = now, now = below;
        if (beyond(now)) next *= shrink, now *= shrink;
    }
    const cplx below = mul((2.0 * n + 1.0) * winv, now) - next;
    return below / now;
}

cplx sphericalhankelratio(cplx z, int n) {
    if (!usable(z) || n < 1) return cplx(nan, nan);
    const cplx zinv = 1.0 / z;
    // h_0 and h_1 times z^2 e^(-iz).
    cplx before = cplx(0.0, -1.0) * z, now = -(z + cplx(0.0, 1.0));
    for (int k = 1; k < n; ++k) {
        const cplx after = mul((2.0 * k + 1.0) * zinv, now) - before;
        before = now, now = after;
        if (beyond(now)) before *= shrink, now *= shrink;
    }
    return before / now;
}

dp sphericalneumannratio(dp x, int n) {
    if (!std::isfinite(x) || x == 0.0 || n < 1) return nan;
    const dp xinv = 1.0 / x;
    // y_0 and y_1 times x^2.
    dp before = -x * std::cos(x), now = -std::cos(x) - x * std::sin(x);
    for (int k = 1; k < n; ++k) {
        const dp after = (2.0 * k + 1.0) * xinv * now - before;
        before = now, now = after;
        if (std::fabs(now) > large) before *= shrink, now *= shrink;
    }
    return before / now;
}

} // namespace velmora::complexbessel

// The maximum of a mode's scattering coefficient: Newton's method on the real-argument condition
// D = 0 of scatteringpeak.hpp, started at the real part of the resonance position.
#include "resonances/scatteringpeak.hpp"

#include "complexbessel/ratios.hpp"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr wp nan = std::numeric_limits<wp>::quiet_NaN();
constexpr wp epsilon = std::numeric_limits<wp>::epsilon();

// g(x) = A - P B and its derivative, with A = eta_n'/eta_n at x and B = psi_n'/psi_n at w = m x,
// and the parts the slope in m needs. False when a ratio is not finite.
struct RealCondition {
    wp g, dg, b, db;
};

bool realcondition(wp x, int n, wp m, wp p, RealCondition& c) {
    const wp w = m * x;
    const wp nn = n * (n + 1.0);
    const wp a = complexbessel::sphericalneumannratio(x, n) - n / x;
    const wp b = complexbessel::sphericalbesselratio(cwp(w, 0.0), n).real() - n / w;
    const wp da = nn / (x * x) - 1 - a * a;
    c.b = b;
    c.db = nn / (w * w) - 1 - b * b;
    c.g = a - p * b;
    c.dg = da - p * m * c.db;
    return std::isfinite(c.g) && std::isfinite(c.dg);
}

} // namespace

ScatteringPeak scatteringpeak(int n, wp m, int t, cwp z) {
    const ScatteringPeak none{nan, nan};
    const wp start = z.real();
    if (!(start > 0) || !std::isfinite(z.imag()) || !(m > 1)) return none;
    const wp p = t == 0 ? m : 1 / m, dp = t == 0 ? 1.0 : -1 / (m * m);
    // The half width within which the maximum must lie, not below what the round-off of Re z
    // leaves to search.
    const wp window = std::fmax(-z.imag(), 1e-13 * start);
    wp x = start;
    RealCondition c;
    for (int step = 0; step < 30; ++step) {
        if (!realcondition(x, n, m, p, c)) return none;
        const wp delta = c.g / c.dg;
        x -= delta;
        if (!(std::fabs(x - start) <= window)) return none;
        // Newton's method converges quadratically, with a constant of about the inverse half width:
        // once a step is below 1e-7 of it, the error left is below 1e-14 of it. A step at the
        // round-off of x ends the iteration too.
        // The slope is taken at the last point evaluated, a step this small away from the root.
        if (std::fabs(delta) <= 1e-7 * window || std::fabs(delta) <= 4 * epsilon * x)
            return {x, (dp * c.b + p * x * c.db) / c.dg};
    }
    return none;
}

} // namespace velmora

// The maximum of a mode's scattering coefficient: Halley's method on the real-argument condition
// D = 0 of scatteringpeak.hpp, started at the real part of the resonance position.
#include "resonances/scatteringpeak.hpp"

#include "complexbessel/ratios.hpp"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr wp nan = std::numeric_limits<wp>::quiet_NaN();
constexpr wp epsilon = std::numeric_limits<wp>::epsilon();

// g(x) = A - P B and its first three derivatives, with A = eta_n'/eta_n at x and B = psi_n'/psi_n
// at w = m x, and the parts the slope in m needs. The derivatives of A come from its Riccati
// equation, A' = n(n+1)/x^2 - 1 - A^2, differentiated twice more; those of B the same way in w.
// False when a ratio is not finite.
struct RealCondition {
    wp g, dg, d2g, d3g, b, db;
};

bool realcondition(wp x, int n, wp m, wp p, RealCondition& c) {
    const wp w = m * x;
    const wp nn = n * (n + 1.0);
    const wp a = complexbessel::sphericalneumannratio(x, n) - n / x;
    const wp b = complexbessel::sphericalbesselratio(cwp(w, 0.0), n).real() - n / w;
    const wp da = nn / (x * x) - 1 - a * a, db = nn / (w * w) - 1 - b * b;
    const wp d2a = -2 * nn / (x * x * x) - 2 * a * da, d2b = -2 * nn / (w * w * w) - 2 * b * db;
    const wp d3a = 6 * nn / (x * x * x * x) - 2 * (da * da + a * d2a);
    const wp d3b = 6 * nn / (w * w * w * w) - 2 * (db * db + b * d2b);
    c.b = b;
    c.db = db;
    c.g = a - p * b;
    c.dg = da - p * m * db;
    c.d2g = d2a - p * m * m * d2b;
    c.d3g = d3a - p * m * m * m * d3b;
    return std::isfinite(c.g) && std::isfinite(c.dg) && std::isfinite(c.d2g) && std::isfinite(c.d3g);
}

} // namespace

ScatteringPeak scatteringpeak(int n, wp m, int t, cwp z, bool slope) {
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
        // Halley's step 2 g g' / (2 g'^2 - g g''), which leaves an error of about
        // |g'''/(6 g') - (g''/(2 g'))^2| |step|^3 (cubic convergence).
        const wp delta = 2 * c.g * c.dg / (2 * c.dg * c.dg - c.g * c.d2g);
        x -= delta;
        if (!(std::fabs(x - start) <= window)) return none;
        const wp curvature = c.d2g / (2 * c.dg);
        const wp step3 = std::fabs(delta) * std::fabs(delta) * std::fabs(delta);
        const wp left = std::fabs(c.d3g / (6 * c.dg) - curvature * curvature) * step3;
        // Settled once the error left is below 1e-15 x with the step well inside the half width
        // (where that estimate holds), or once the step is at the round-off of x.
        const bool atroundoff = std::fabs(delta) <= 4 * epsilon * x;
        if (atroundoff || (std::fabs(delta) <= 0.1 * window && left <= 1e-15 * x)) {
            if (!slope) return {x, nan};
            // The slope at the root itself.
            if (!atroundoff && !realcondition(x, n, m, p, c)) return none;
            return {x, (dp * c.b + p * x * c.db) / c.dg};
        }
    }
    return none;
}

} // namespace velmora

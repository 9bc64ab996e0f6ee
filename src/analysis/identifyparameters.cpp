#include "analysis/identifyparameters.hpp"

#include "adsolutions/linearsystem.hpp"
#include "analysis/rifunctions.hpp"
#include "resonances/mieres.hpp"

#include <cmath>
#include <vector>

namespace velmora {

void identifyparameters(std::span<const wp> vexp, wp v0, int cmodes, wp iri,
                        std::span<const ModeAssignment> modeset, int k, std::span<wp> p,
                        const AiryZeros& airy, int fcau, std::span<wp> slopes) {
    const int size = k + 2;
    const wp v0t = midpoint(v0, vexp, cmodes);
    std::vector<wp> q(cmodes), b(cmodes), prev(size), d(size);
    SquareMatrix a(size);

    int passes = 0;
    bool converged = false;
    while (!converged) {
        for (int j = 0; j < cmodes; ++j) {
            const wp cri = fri(p, k, vexp[j], v0t, fcau);
            const auto [n, l, t] = modeset[j];
            // Tangent of the exact position at cri, by a central difference with the RI grid step.
            const wp xplus = mieres(n, airy[l], cri + iri, t).real();
            const wp xminus = mieres(n, airy[l], cri - iri, t).real();
            const wp xzero = mieres(n, airy[l], cri, t).real();
            q[j] = (xplus - xminus) / (iri + iri);
            b[j] = xzero - cri * q[j];
        }
        for (int i = 0; i < size; ++i) prev[i] = p[i];

        fillad(a, d, q, b, vexp, v0t, cmodes, k, fcau);
        findpar(a, d, p, k);

        // Written so that a NaN change (a zero pivot, a NaN position) ends the iteration.
        for (int i = 0; i < size; ++i) {
            const wp delta = std::fabs(p[i] - prev[i]) / std::fabs(p[i]);
            converged = !(delta > 1e-5);
            if (!converged) break;
        }
        if (++passes > 100) converged = true;
    }
    if (slopes.size() == static_cast<std::size_t>(cmodes))
        for (int j = 0; j < cmodes; ++j) slopes[j] = q[j];
}

} // namespace velmora

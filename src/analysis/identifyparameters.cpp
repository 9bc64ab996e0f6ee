#include "analysis/identifyparameters.hpp"

#include "adsolutions/linearsystem.hpp"

#include <cmath>
#include <vector>

namespace velmora {

void identifyparameters(const SphereModel& model, const RIFunction& rif, std::span<const wp> vexp, wp iri,
                        std::span<const ModeAssignment> modeset, std::span<wp> p, std::span<wp> slopes) {
    const int cmodes = static_cast<int>(vexp.size());
    const int size = static_cast<int>(rif.parameters());
    const wp v0t = midpoint(rif.v0, vexp, cmodes);
    std::vector<wp> q(cmodes), b(cmodes), prev(size), d(size);
    SquareMatrix a(size);

    int passes = 0;
    bool converged = false;
    while (!converged) {
        for (int j = 0; j < cmodes; ++j) {
            const wp cri = fri(p, rif, vexp[j], v0t);
            // Tangent of the exact peak position at cri, its slope by a central difference with the
            // RI grid step.
            const SphereModel::Tangent tangent = model.tangent(modeset[j], cri, iri);
            q[j] = tangent.slope;
            b[j] = tangent.position - cri * q[j];
        }
        for (int i = 0; i < size; ++i) prev[i] = p[i];

        fillad(a, d, q, b, vexp, v0t, cmodes, rif);
        findpar(a, d, p, rif.degree);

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

#include "analysis/identifyparameters.hpp"

#include "adsolutions/linearsystem.hpp"
#include "core/numbers.hpp"

#include <cmath>
#include <vector>

namespace velmora {

FitReport identifyparameters(const SphereModel& model, const RIFunction& rif, std::span<const wp> vexp,
                             wp iri, std::span<const ModeAssignment> modeset, std::span<wp> p,
                             std::span<wp> slopes, std::span<const wp> sigma) {
    const int cmodes = static_cast<int>(vexp.size());
    const int size = static_cast<int>(rif.parameters());
    const wp v0t = midpoint(rif.v0, vexp, cmodes);
    std::vector<wp> q(cmodes), b(cmodes), prev(size), d(size), weights;
    // Inverse variances: the common factor 2 pi R between wavenumber and size parameter cancels.
    if (sigma.size() == vexp.size())
        for (wp s : sigma) weights.push_back(1 / (s * s));
    SquareMatrix a(size);

    FitReport report;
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

        fillad(a, d, q, b, vexp, v0t, cmodes, rif, weights);
        findpar(a, d, p, rif.degree);

        // Written so that a NaN change (a zero pivot, a NaN position) ends the iteration.
        for (int i = 0; i < size; ++i) {
            const wp delta = std::fabs(p[i] - prev[i]) / std::fabs(p[i]);
            converged = !(delta > 1e-5);
            if (!converged) break;
        }
        report.converged = converged;
        if (++report.passes > 100) converged = true;
    }
    // At the limit of passes, a term whose value is zero within the noise (an RI term the peaks do
    // not determine) may still change by more than 1e-5 of itself in every pass. The fit has settled
    // all the same when every change moves what it describes by no more than 1e-5: the radius by
    // 1e-5 of itself, an RI term the relative RI over the frame's peaks by 1e-5 of m0. The values
    // stay those of the last pass.
    if (!report.converged && finitevalues(p)) {
        bool settled = std::fabs(p[0] - prev[0]) <= 1e-5 * std::fabs(p[0]);
        for (int i = 1; settled && i < size; ++i) {
            wp reach = 0;
            for (int j = 0; j < cmodes; ++j)
                reach = std::fmax(reach, std::fabs(rif.basis(i - 1, vexp[j] - v0t)));
            settled = std::fabs(p[i] - prev[i]) * reach <= 1e-5 * std::fabs(p[1]);
        }
        report.converged = settled;
    }
    if (slopes.size() == static_cast<std::size_t>(cmodes))
        for (int j = 0; j < cmodes; ++j) slopes[j] = q[j];
    return report;
}

} // namespace velmora

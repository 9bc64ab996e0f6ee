/*
 * Answers where a mode's peak lies and how it moves with the relative RI. A mode's order picks an
 * Airy zero, from which mieres finds the complex root; the pole model takes its real part, while
 * the scattering model hands the root to scatteringpeak as start and search width. The factory at
 * the end picks between the two.
 */
#include "resonances/spheremodel.hpp"

#include "resonances/mieres.hpp"
#include "resonances/scatteringpeak.hpp"

#include <cmath>
#include <limits>

namespace velmora {

wp SphereModel::slope(const ModeAssignment& mode, wp m, wp h) const {
    // A NaN peak on either side makes the slope NaN, even where the peak at m itself exists; h
    // must not be 0.
    return (peak(mode, m + h) - peak(mode, m - h)) / (h + h);
}

SphereModel::Tangent SphereModel::tangent(const ModeAssignment& mode, wp m, wp h) const {
    return {peak(mode, m), slope(mode, m, h)};
}

DielectricSphere::DielectricSphere(Medium medium) : SphereModel(std::move(medium)), airy_(airyzeros()) {}

cwp DielectricSphere::resonance(const ModeAssignment& mode, wp m, int* steps) const {
    const auto [n, l, t] = mode;
    // Checked before the order indexes the Airy table; mieres is not reached, so steps is set
    // here.
    if (l < 1 || l > maxorder) {
        if (steps) *steps = 0;
        const wp nan = std::numeric_limits<wp>::quiet_NaN();
        return {nan, nan};
    }
    return mieres(n, airy_[static_cast<std::size_t>(l)], m, t, steps);
}

SphereModel::Tangent DielectricSphere::tangent(const ModeAssignment& mode, wp m, wp h) const {
    const cwp z = resonance(mode, m);
    const wp slope = std::isfinite(z.real()) ? resonanceslope(z, mode[0], m, mode[2]).real() : z.real();
    if (std::isfinite(slope) || !std::isfinite(z.real())) return {z.real(), slope};
    // The qualified call is needed: this class's own slope() calls tangent() and would recurse
    // without end.
    return {z.real(), SphereModel::slope(mode, m, h)};
}

int DielectricSphere::estimatemode(wp x, wp m, int l) const {
    return xton(x, m, airy_[static_cast<std::size_t>(l < 1 || l > maxorder ? 0 : l)]);
}

// The base is initialised before sphere_, so it copies medium before the move empties it.
ScatteringSphere::ScatteringSphere(Medium medium) : SphereModel(medium), sphere_(std::move(medium)) {}

wp ScatteringSphere::peak(const ModeAssignment& mode, wp m) const {
    return scatteringpeak(mode[0], m, mode[2], sphere_.resonance(mode, m), false).position;
}

SphereModel::Tangent ScatteringSphere::tangent(const ModeAssignment& mode, wp m, wp) const {
    const ScatteringPeak found = scatteringpeak(mode[0], m, mode[2], sphere_.resonance(mode, m));
    return {found.position, found.slope};
}

std::string_view peakmodelname(PeakModel model) {
    return model == PeakModel::scattering ? "scattering" : "pole";
}

std::optional<PeakModel> peakmodelnamed(std::string_view name) {
    // A further model must be added to this list, or its word gives nullopt.
    for (PeakModel model : {PeakModel::pole, PeakModel::scattering})
        if (peakmodelname(model) == name) return model;
    return std::nullopt;
}

std::shared_ptr<const SphereModel> spheremodel(Medium medium, PeakModel peaks) {
    if (peaks == PeakModel::scattering) return std::make_shared<const ScatteringSphere>(std::move(medium));
    return std::make_shared<const DielectricSphere>(std::move(medium));
}

} // namespace velmora

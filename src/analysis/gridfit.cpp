#include "analysis/gridfit.hpp"

#include "analysis/bounds.hpp"
#include "core/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace velmora {

wp GridFit::step(wp per) const {
    if (!(per > 0)) return std::numeric_limits<wp>::infinity();
    return gap / 2 / per;
}

GridFit gridfit(const SphereModel& model, const RIFunction& rif, wp minrad, wp maxrad, wp minri, wp maxri,
                int minl, int maxl, wp vlow, wp vhigh) {
    GridFit fit;
    const wp radius = (minrad + maxrad) / 2, m = (minri + maxri) / 2;
    const wp xlow = twopi * radius * vlow, xhigh = twopi * radius * vhigh;
    const wp window[2] = {vlow, vhigh};
    const ModeRanges ranges = bounds(model, radius, radius, m, m, minl, maxl, window, "the search grid");

    // The predictions in the window, and the steepest of their slopes in the RI. Within one order
    // and polarization the slope changes smoothly and monotonically with the mode number, so the
    // first and the last mode of each in the window bound it. The slope's step is that of the mode
    // listing, small against any grid's.
    std::vector<wp> positions;
    wp slope = 0;
    for (int l = minl; l <= maxl; ++l)
        for (int t = 0; t <= 1; ++t) {
            int first = 0, last = 0;
            for (int n = ranges.lowest(l); n <= ranges.highest(l); ++n) {
                const wp x = model.peak({n, l, t}, m);
                if (!(x >= xlow && x <= xhigh)) continue;
                positions.push_back(x);
                if (first == 0) first = n;
                last = n;
            }
            if (first == 0) continue;
            for (int n : {first, last})
                slope = std::max(slope, std::fabs(model.slope({n, l, t}, m, 1e-6 * m)));
        }
    std::sort(positions.begin(), positions.end());
    std::vector<wp> gaps;
    for (std::size_t i = 1; i < positions.size(); ++i) gaps.push_back(positions[i] - positions[i - 1]);
    if (!gaps.empty()) {
        // The 10th percentile by the nearest rank.
        const std::size_t rank = static_cast<std::size_t>(std::ceil(0.1 * static_cast<wp>(gaps.size()))) - 1;
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(rank), gaps.end());
        fit.gap = gaps[rank];
    }
    fit.perradius = twopi * vhigh;
    fit.perri = slope;
    // The search's dispersion term (v - v0t) m1 about the frame's reference wavenumber: a fixed one,
    // or each frame's mean, at most half the window away.
    const wp reference = rif.v0 > 0 ? rif.v0 : rif.v0 < 0 ? (vlow + vhigh) / 2 : 0;
    fit.perdispersion = slope * std::max(std::fabs(vhigh - reference), std::fabs(vlow - reference));
    return fit;
}

wp roundeddown(wp step) {
    if (!(step > 0) || !std::isfinite(step)) return step;
    // Two digits k and the power e of ten, read back from their text so that the step is the double
    // nearest to k * 10^e, as a user writing it would get.
    const int e = static_cast<int>(std::floor(std::log10(step))) - 1;
    const long long k = static_cast<long long>(std::floor(step / std::pow(10.0, e) * (1 + 1e-12)));
    const std::string text = std::to_string(k) + "e" + std::to_string(e);
    return std::strtod(text.c_str(), nullptr);
}

} // namespace velmora

#include "analysis/frame.hpp"

#include "analysis/assignknown.hpp"
#include "analysis/assignmodes.hpp"
#include "analysis/identifyparameters.hpp"
#include "analysis/rifunctions.hpp"
#include "reduced/reduced.hpp"
#include "resonances/medium.hpp"
#include "resonances/mieres.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

namespace velmora {

namespace {

constexpr wp twopi = 6.283185307179586;

// The assignment of a frame into modeset and the starting point (or, with the grid search alone,
// the result) into p: the given modes, or the grid search, plain or in two stages. False when the
// search found no grid point with a finite score.
bool assignframe(const SearchSetup& setup, const ModeTable& table, const FramePeaks& peaks,
                 std::vector<ModeAssignment>& modeset, std::vector<wp>& p) {
    const int cmodes = static_cast<int>(peaks.vexp.size());
    if (setup.fknown == 1) {
        assignknown(cmodes, 1, modeset, peaks.known, p, setup.radius.min, setup.radius.max, setup.ri.min,
                    setup.ri.max);
        return true;
    }
    const ModeRanges& modes = setup.modes;
    const Axis &radius = setup.radius, &ri = setup.ri, &dispersion = setup.dispersion;
    if (setup.fred != 1)
        return assignmodes(cmodes, modes.minl, modes.maxl, modes.minn, modes.maxn, peaks.vexp, setup.v0,
                           table, p, radius.count, radius.step, radius.min, ri.count, ri.step, ri.min,
                           dispersion.count, dispersion.step, dispersion.min, modeset, 1);

    // First stage without dispersion over the full ranges; the second searches the ranges narrowed
    // around its radius and m0 with the full dispersion grid, and its result replaces the first
    // whenever it finds a finite score.
    const bool first = assignmodes(cmodes, modes.minl, modes.maxl, modes.minn, modes.maxn, peaks.vexp,
                                   setup.v0, table, p, radius.count, radius.step, radius.min, ri.count,
                                   ri.step, ri.min, 1, dispersion.step, 0, modeset, 1);
    const NarrowedSearch narrowed = reducedradri(p, radius, ri, setup.rifact, setup.radfact);
    const bool second = assignmodes(
        cmodes, modes.minl, modes.maxl, modes.minn, modes.maxn, peaks.vexp, setup.v0, table, p,
        narrowed.radius.count, narrowed.radius.step, narrowed.radius.min, narrowed.ri.count, narrowed.ri.step,
        narrowed.ri.min, dispersion.count, dispersion.step, dispersion.min, modeset, narrowed.mlow);
    return second || first;
}

// Every value the results report for one peak of mode `mode` at the fitted parameters p.
PeakResult peakresult(const SearchSetup& setup, const AiryZeros& airy, std::span<const wp> p, wp v0t, wp vexp,
                      const ModeAssignment& mode) {
    const auto [n, l, t] = mode;
    PeakResult row;
    row.mode = mode;
    row.relri = fri(p, setup.k, vexp, v0t, setup.fcau);
    row.position = mieres(n, airy[static_cast<std::size_t>(l)], row.relri, t);
    const wp x = row.position.real();
    const wp y = row.position.imag();
    const wp d = twopi * p[0];
    wp v = x / d;
    const wp vm = (x + y) / d;
    const wp vp = (x - y) / d;
    // The observed and calculated wavenumbers go back from the medium scale by dividing by the medium
    // RI at the stored (medium-scale) wavenumber itself, and the linewidths use the medium RI at the
    // converted one. The peak list made the stored value as w * ris(w) from the vacuum wavenumber w, so
    // this inverts it exactly only for a medium of constant RI (ks 0); with a dispersive medium the
    // converted values are off by the factor ris(w) / ris(w * ris(w)). The legacy results files have
    // always been written this way, and are kept so.
    const wp ns1 = ris(setup.medri, setup.ks, vexp);
    row.ri = row.relri * ns1;
    v = v / ns1;
    const wp observed = vexp / ns1;
    row.wavenumberobs = observed;
    row.wavenumbercalc = v;
    row.wavenumbererror = std::fabs(observed - v);
    row.wavelengthobs = 1 / observed;
    row.wavelengthcalc = 1 / v;
    row.wavelengtherror = std::fabs(1 / observed - 1 / v);
    const wp ns2 = ris(setup.medri, setup.ks, observed);
    row.linewidthwavenumber = (vp - vm) / ns2;
    row.linewidthwavelength = (1 / vm - 1 / vp) * ns2;
    return row;
}

} // namespace

FrameResult analyseframe(const SearchSetup& setup, const ModeTable& modetable, const AiryZeros& airy,
                         const FramePeaks& peaks) {
    FrameResult result;
    result.frame = peaks.frame;
    result.cmodes = static_cast<int>(peaks.vexp.size());
    const int cmodes = result.cmodes;
    if (setup.k + 2 > cmodes) {
        result.status = FrameStatus::too_few_peaks;
        return result;
    }

    std::vector<wp> p(static_cast<std::size_t>(setup.k) + 2, 0);
    std::vector<ModeAssignment> modeset(static_cast<std::size_t>(cmodes), ModeAssignment{0, 0, 0});
    if (!assignframe(setup, modetable, peaks, modeset, p)) {
        result.status = FrameStatus::no_assignment;
        return result;
    }
    if (setup.grdsearch != 1)
        identifyparameters(peaks.vexp, setup.v0, cmodes, setup.ri.step, modeset, setup.k, p, airy,
                           setup.fcau);

    return fittedframe(setup, airy, peaks, modeset, std::move(p));
}

FrameResult fittedframe(const SearchSetup& setup, const AiryZeros& airy, const FramePeaks& peaks,
                        std::span<const ModeAssignment> modeset, std::vector<wp> p) {
    FrameResult result;
    result.frame = peaks.frame;
    result.cmodes = static_cast<int>(peaks.vexp.size());
    const int cmodes = result.cmodes;
    const wp v0t = midpoint(setup.v0, peaks.vexp, cmodes);
    result.midpointwavenumber = v0t;
    result.midpointwavelength = 1 / v0t;
    wp tver = 0, twer = 0;
    result.peaks.reserve(static_cast<std::size_t>(cmodes));
    for (int i = 0; i < cmodes; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const PeakResult& row =
            result.peaks.emplace_back(peakresult(setup, airy, p, v0t, peaks.vexp[at], modeset[at]));
        tver = row.wavenumbererror * row.wavenumbererror + tver;
        twer = row.wavelengtherror * row.wavelengtherror + twer;
    }
    result.meanerrorwavenumber = tver / cmodes;
    result.meanerrorwavelength = twer / cmodes;
    result.p = std::move(p);
    return result;
}

} // namespace velmora

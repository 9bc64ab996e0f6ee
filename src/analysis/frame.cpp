#include "analysis/frame.hpp"

#include "analysis/assignknown.hpp"
#include "analysis/assignmodes.hpp"
#include "analysis/confidence.hpp"
#include "analysis/identifyparameters.hpp"
#include "analysis/uncertainty.hpp"
#include "core/numbers.hpp"
#include "core/rifunction.hpp"
#include "reduced/reduced.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace velmora {

namespace {

// The assignment of a frame into modeset and the starting point (or, with the grid search alone,
// the result) into p: the given modes, or the grid search, plain or in two stages. False when the
// search found no grid point with a finite score.
bool assignframe(const SearchPlan& plan, const ModeTable& table, const FramePeaks& peaks,
                 std::vector<ModeAssignment>& modeset, std::vector<wp>& p) {
    const int cmodes = static_cast<int>(peaks.vexp.size());
    const wp v0 = plan.rif.v0;
    if (plan.strategy == Strategy::known) {
        assignknown(cmodes, 1, modeset, peaks.known, p, plan.radius.min, plan.radius.max, plan.ri.min,
                    plan.ri.max);
        return true;
    }
    if (plan.strategy != Strategy::reduced)
        return assignmodes(cmodes, peaks.vexp, v0, table, plan.modes,
                           SearchGrid{plan.radius, plan.ri, plan.dispersion}, p, modeset);

    // First stage without dispersion over the full ranges; the second searches the ranges narrowed
    // around its radius and m0 with the full dispersion grid, and its result replaces the first
    // whenever it finds a finite score.
    const Axis nodispersion{0, 0, plan.dispersion.step, 1};
    const bool first = assignmodes(cmodes, peaks.vexp, v0, table, plan.modes,
                                   SearchGrid{plan.radius, plan.ri, nodispersion}, p, modeset);
    const NarrowedSearch narrowed = reducedradri(p, plan.radius, plan.ri, plan.rifact, plan.radfact);
    const bool second =
        assignmodes(cmodes, peaks.vexp, v0, table, plan.modes,
                    SearchGrid{narrowed.radius, narrowed.ri, plan.dispersion, narrowed.mlow}, p, modeset);
    return second || first;
}

// Every value the results report for one peak of mode `mode` at the fitted parameters p; listed is
// the wavelength as the peak list gives it, or 0 when not known.
PeakResult peakresult(const SearchPlan& plan, std::span<const wp> p, wp v0t, wp vexp, wp listed,
                      const ModeAssignment& mode) {
    PeakResult row;
    row.mode = mode;
    row.relri = fri(p, plan.rif, vexp, v0t);
    row.position = plan.model->resonance(mode, row.relri);
    const wp x = row.position.real();
    const wp y = row.position.imag();
    const wp d = twopi * p[0];
    wp v = x / d;
    const wp vm = (x + y) / d;
    const wp vp = (x - y) / d;
    // Back from the medium scale. The peak list made every stored wavenumber as w * ris(w) from the
    // vacuum wavenumber w; for a medium of constant RI (ks 0) dividing by that RI inverts it, and
    // the legacy results have always been written this way. For a dispersive medium the observed and
    // the calculated wavenumber are each inverted exactly, with the medium RI at its own vacuum
    // wavenumber, and the absolute RI and the linewidths use the medium RI at the observed one (for
    // ks 0 the medium RI is the same at every wavenumber).
    const Medium& medium = plan.medium();
    wp observed, ns1;
    if (medium.degree() == 0) {
        ns1 = medium.ri(vexp);
        v = v / ns1;
        observed = vexp / ns1;
    } else {
        observed = medium.vacuum(vexp);
        ns1 = medium.ri(observed);
        v = medium.vacuum(v);
    }
    row.ri = row.relri * ns1;
    row.wavenumberobs = observed;
    row.wavenumbercalc = v;
    row.wavenumbererror = std::fabs(observed - v);
    row.wavelengthobs = 1 / observed;
    row.wavelengthcalc = 1 / v;
    row.wavelengtherror = std::fabs(1 / observed - 1 / v);
    row.linewidthwavenumber = (vp - vm) / ns1;
    row.linewidthwavelength = (1 / vm - 1 / vp) * ns1;
    row.listedwavelength = listed > 0 ? listed : row.wavelengthobs;
    row.residual = row.listedwavelength - row.wavelengthcalc;
    row.quality = row.wavelengthcalc / row.linewidthwavelength;
    return row;
}

// The point at which the frame reports the sphere's absolute RI: the medium-scale and the vacuum
// wavenumber of lambdaref.
struct ReferencePoint {
    wp v = notavailable, w = notavailable;
};

ReferencePoint referencepoint(const Medium& medium, wp v0t, std::span<const PeakResult> peaks) {
    ReferencePoint point;
    if (v0t == 0) {
        // An expansion about zero (lambda0 0, the Cauchy form) has no wavelength of its own: the mean
        // observed wavelength stands in.
        wp sum = 0;
        for (const PeakResult& peak : peaks) sum += peak.listedwavelength;
        point.w = static_cast<wp>(peaks.size()) / sum;
        point.v = point.w * medium.ri(point.w);
    } else {
        point.v = v0t;
        point.w = medium.vacuum(v0t);
    }
    return point;
}

// Whether value lies outside axis's range widened by the range's width (at least one grid step) on
// each side. NaN lies inside: a value that is not a number is a failed fit instead.
bool outsidewidened(wp value, const Axis& axis) {
    const wp width = std::max(axis.max - axis.min, axis.step);
    return value < axis.min - width || value > axis.max + width;
}

// The uncertainties of a fitted frame from the fit's final slopes.
void adduncertainties(const SearchPlan& plan, const FramePeaks& peaks, std::span<const wp> slopes,
                      FrameResult& result, bool& singular) {
    const std::size_t size = result.p.size();
    std::vector<wp> positions;
    positions.reserve(result.peaks.size());
    for (const PeakResult& peak : result.peaks) positions.push_back(peak.position.real());
    const FitUncertainty fit =
        fituncertainty(peaks.vexp, result.midpointwavenumber, plan.rif, result.p, positions, slopes);
    singular = fit.singular;
    const std::vector<wp>& c = fit.covariance;
    for (std::size_t i = 0; i < size; ++i) result.sd[i] = std::sqrt(c[i * size + i]);
    result.radiusm0correlation = c[1] / std::sqrt(c[0] * c[size + 1]);

    // The absolute RI is the relative one times the medium RI at lambdaref; its gradient with
    // respect to the RI terms is the basis of the RI function there times that medium RI: the fit's
    // Jacobian row there for a slope of minus that RI, without the radius term.
    const ReferencePoint point = referencepoint(plan.medium(), result.midpointwavenumber, result.peaks);
    const wp medium = plan.medium().ri(point.w);
    std::vector<wp> gradient(size);
    fitjacobianrow(point.v, result.midpointwavenumber, plan.rif, -medium, gradient);
    gradient[0] = 0;
    wp variance = 0;
    for (std::size_t a = 0; a < size; ++a)
        for (std::size_t b = 0; b < size; ++b) variance += gradient[a] * c[a * size + b] * gradient[b];
    result.riabsolutesd = std::sqrt(variance);
}

} // namespace

const char* statusname(FrameStatus status) {
    switch (status) {
    case FrameStatus::ok:
        return "ok";
    case FrameStatus::ambiguous:
        return "ambiguous";
    case FrameStatus::too_few_peaks:
        return "too_few_peaks";
    case FrameStatus::no_assignment:
        return "no_assignment";
    case FrameStatus::fit_failed:
        return "fit_failed";
    case FrameStatus::out_of_range:
        return "out_of_range";
    }
    return "";
}

bool validstatus(FrameStatus status) {
    return status == FrameStatus::ok || status == FrameStatus::ambiguous;
}

FrameResult analyseframe(const SearchPlan& plan, const ModeTable& modetable, const FramePeaks& peaks) {
    FrameResult result;
    result.frame = peaks.frame;
    result.cmodes = static_cast<int>(peaks.vexp.size());
    const int cmodes = result.cmodes;
    const int parameters = static_cast<int>(plan.rif.parameters());
    if (parameters > cmodes) {
        result.status = FrameStatus::too_few_peaks;
        return result;
    }

    std::vector<wp> p(plan.rif.parameters(), 0);
    std::vector<ModeAssignment> modeset(static_cast<std::size_t>(cmodes), ModeAssignment{0, 0, 0});
    if (!assignframe(plan, modetable, peaks, modeset, p)) {
        result.status = FrameStatus::no_assignment;
        return result;
    }
    std::vector<wp> slopes;
    if (plan.strategy != Strategy::gridonly) {
        slopes.resize(static_cast<std::size_t>(cmodes));
        identifyparameters(*plan.model, plan.rif, peaks.vexp, plan.ri.step, modeset, p, slopes);
    }

    result = fittedframe(plan, peaks, modeset, std::move(p));

    // Statuses in increasing precedence: ambiguous, then fit_failed, then out_of_range.
    bool finite = true;
    for (wp value : result.p) finite = finite && std::isfinite(value);
    bool singular = false;
    if (!slopes.empty() && finite) adduncertainties(plan, peaks, slopes, result, singular);
    if (finite && !singular)
        result.margin = assignmentconfidence(plan, modetable, peaks.vexp, modeset, result.p);
    if (!(result.margin >= 1) || cmodes <= parameters) result.status = FrameStatus::ambiguous;
    if (!finite || singular) result.status = FrameStatus::fit_failed;
    if (outsidewidened(result.p[0], plan.radius) || outsidewidened(result.p[1], plan.ri))
        result.status = FrameStatus::out_of_range;
    return result;
}

FrameResult fittedframe(const SearchPlan& plan, const FramePeaks& peaks,
                        std::span<const ModeAssignment> modeset, std::vector<wp> p) {
    FrameResult result;
    result.frame = peaks.frame;
    result.cmodes = static_cast<int>(peaks.vexp.size());
    const int cmodes = result.cmodes;
    const wp v0t = midpoint(plan.rif.v0, peaks.vexp, cmodes);
    result.midpointwavenumber = v0t;
    result.midpointwavelength = 1 / v0t;
    wp tver = 0, twer = 0, squares = 0;
    result.peaks.reserve(static_cast<std::size_t>(cmodes));
    std::vector<int> orders;
    for (int i = 0; i < cmodes; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const wp listed = peaks.wavelength.size() == peaks.vexp.size() ? peaks.wavelength[at] : 0;
        const PeakResult& row =
            result.peaks.emplace_back(peakresult(plan, p, v0t, peaks.vexp[at], listed, modeset[at]));
        tver = row.wavenumbererror * row.wavenumbererror + tver;
        twer = row.wavelengtherror * row.wavelengtherror + twer;
        squares += row.residual * row.residual;
        if (std::find(orders.begin(), orders.end(), row.mode[1]) == orders.end())
            orders.push_back(row.mode[1]);
    }
    result.meanerrorwavenumber = tver / cmodes;
    result.meanerrorwavelength = twer / cmodes;
    result.orders = static_cast<int>(orders.size());
    result.rmsresidual = std::sqrt(squares / cmodes);
    result.sd.assign(p.size(), notavailable);
    const ReferencePoint point = referencepoint(plan.medium(), v0t, result.peaks);
    result.lambdaref = 1 / point.w;
    result.riabsolute = fri(p, plan.rif, point.v, v0t) * plan.medium().ri(point.w);
    result.p = std::move(p);
    return result;
}

} // namespace velmora

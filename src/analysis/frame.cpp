#include "analysis/frame.hpp"

#include "analysis/assignknown.hpp"
#include "analysis/assignmodes.hpp"
#include "analysis/confidence.hpp"
#include "analysis/identifyparameters.hpp"
#include "analysis/matching.hpp"
#include "analysis/outliers.hpp"
#include "analysis/tablefit.hpp"
#include "analysis/uncertainty.hpp"
#include "analysis/widths.hpp"
#include "core/numbers.hpp"
#include "core/rifunction.hpp"
#include "reduced/reduced.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <optional>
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
    row.peakposition = peakof(*plan.model, plan.peakmodel, mode, row.relri, row.position);
    const wp x = row.peakposition;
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
// wavenumber of lambdaref, and lambdaref itself.
struct ReferencePoint {
    wp v = notavailable, w = notavailable, wavelength = notavailable;
};

// From the fitted peaks (flag none) only. A reference given as a vacuum wavelength is that
// wavelength, as given.
ReferencePoint referencepoint(const SearchPlan& plan, wp v0t, std::span<const PeakResult> peaks) {
    const Medium& medium = plan.medium();
    ReferencePoint point;
    if (plan.referencewavelength > 0 && v0t == plan.rif.v0) {
        point.v = v0t;
        point.w = 1 / plan.referencewavelength;
        point.wavelength = plan.referencewavelength;
        return point;
    }
    if (v0t == 0) {
        // An expansion about zero (lambda0 0, the Cauchy form) has no wavelength of its own: the mean
        // observed wavelength stands in.
        wp sum = 0;
        std::size_t count = 0;
        for (const PeakResult& peak : peaks)
            if (peak.flag == PeakFlag::none) sum += peak.listedwavelength, ++count;
        point.w = static_cast<wp>(count) / sum;
        point.v = point.w * medium.ri(point.w);
    } else {
        point.v = v0t;
        point.w = medium.vacuum(v0t);
    }
    point.wavelength = 1 / point.w;
    return point;
}

// Whether value lies outside axis's range widened by the range's width (at least one grid step) on
// each side. NaN lies inside: a value that is not a number is a failed fit instead.
bool outsidewidened(wp value, const Axis& axis) {
    const wp width = std::max(axis.max - axis.min, axis.step);
    return value < axis.min - width || value > axis.max + width;
}

// The assignment of a frame as its judgement goes on: every peak's mode and flag, the fitted
// parameters, the slopes of the fitted peaks' final pass and how the fit ended.
struct Judged {
    std::vector<ModeAssignment> modes;
    std::vector<PeakFlag> flags;
    std::vector<wp> p;
    std::vector<wp> slopes;
    FitReport report;

    bool fitted(std::size_t peak) const { return flags[peak] == PeakFlag::none; }
};

// The peaks that the fit uses (flag none): their medium-scale wavenumbers, modes and stated standard
// deviations (empty when the peaks state none).
struct FittedPeaks {
    std::vector<wp> vexp;
    std::vector<ModeAssignment> modes;
    std::vector<wp> sigma;
    std::vector<wp> wavelength, fwhm, fwhmsigma, instrument; // where the peaks have measured widths

    PeakWidths widths() const { return {fwhm, fwhmsigma, instrument}; }
};

FittedPeaks fittedpeaks(const FramePeaks& peaks, const Judged& judged) {
    FittedPeaks fitted;
    for (std::size_t i = 0; i < peaks.vexp.size(); ++i)
        if (judged.fitted(i)) {
            fitted.vexp.push_back(peaks.vexp[i]);
            fitted.modes.push_back(judged.modes[i]);
            if (!peaks.sigma.empty()) fitted.sigma.push_back(peaks.sigma[i]);
            if (peaks.fwhm.empty() || peaks.wavelength.size() != peaks.vexp.size()) continue;
            fitted.wavelength.push_back(peaks.wavelength[i]);
            fitted.fwhm.push_back(peaks.fwhm[i]);
            fitted.fwhmsigma.push_back(peaks.fwhmsigma[i]);
            fitted.instrument.push_back(peaks.instrument[i]);
        }
    return fitted;
}

// The least-squares fit of the fitted peaks from judged.p (the starting point) on.
void fit(const SearchPlan& plan, const FramePeaks& peaks, Judged& judged) {
    const FittedPeaks fitted = fittedpeaks(peaks, judged);
    judged.slopes.assign(fitted.vexp.size(), 0);
    judged.report = identifyparameters(*plan.model, plan.rif, fitted.vexp, plan.ri.step, fitted.modes,
                                       judged.p, judged.slopes, fitted.sigma);
}

// One mode per peak. The search gave one mode to two peaks: the one-to-one matchings of the peaks to
// the modes (matching.hpp) for the sphere of the first fit, and for the grid point and its
// neighbours, are each refitted from the mode table with the frame's RI function and judged by
// the residual sum of squares plus (3 s)^2 for every peak left without a mode, s the noise of the
// frame as the first fit's residuals give it robustly (in size parameter); the winner is matched
// once more for the sphere of its own refit. The assignment as searched competes too; the least
// wins; judged holds the winner, fitted anew with the exact positions.
void onetoone(const SearchPlan& plan, const ModeTable& table, const FramePeaks& peaks,
              std::span<const wp> gridpoint, Judged& judged) {
    const TableModel model(table, plan.ri, plan.modes);
    const std::size_t count = peaks.vexp.size();
    const int least = static_cast<int>(plan.rif.parameters()) + 1;

    // The noise of the frame from the first fit's residuals at the table's positions, weighted by
    // the peaks' stated uncertainties where they have them.
    std::vector<wp> r, j;
    const std::vector<wp> weights = residualweights(peaks.sigma, judged.p[0]);
    const auto weight = [&](std::size_t i) { return weights.empty() ? wp(1) : weights[i]; };
    const TableFit searched(plan, model, peaks.vexp, weights);
    if (!searched.evaluate(judged.modes, judged.p, r, j)) return;
    wp x = 0;
    for (std::size_t i = 0; i < count; ++i) x = std::max(x, searched.observed(i, judged.p) * weight(i));
    // Positions are known to about 1e-10 in size parameter: a floor for frames of exact peaks.
    const wp noise = std::max(robustscale(r), 1e-9 * x);
    const wp leaveout = 9 * noise * noise;

    std::vector<wp> start = judged.p;
    wp bestcost = searched.refit(judged.modes, start);
    Matching best{judged.modes, std::vector<bool>(count, true)};
    std::vector<wp> bestp = start;
    const auto tryall = [&](std::span<const std::vector<wp>> spheres) {
        for (const Matching& matching :
             onetoonematchings(plan, model, peaks.vexp, spheres, leaveout, weights)) {
            std::vector<wp> vexp, matched;
            std::vector<ModeAssignment> modes;
            for (std::size_t i = 0; i < count; ++i)
                if (matching.assigned[i]) {
                    vexp.push_back(peaks.vexp[i]);
                    modes.push_back(matching.modes[i]);
                    if (!weights.empty()) matched.push_back(weights[i]);
                }
            if (static_cast<int>(vexp.size()) < least) continue;
            std::vector<wp> p = judged.p;
            const wp cost = TableFit(plan, model, vexp, matched).refit(modes, p) +
                            leaveout * static_cast<wp>(count - vexp.size());
            if (cost < bestcost || !std::isfinite(bestcost)) {
                bestcost = cost;
                best = matching;
                bestp = p;
            }
        }
    };
    std::vector<std::vector<wp>> spheres = gridneighbours(plan, gridpoint);
    spheres.insert(spheres.begin(), judged.p);
    tryall(spheres);
    const std::vector<std::vector<wp>> refitted = {bestp};
    tryall(refitted);
    if (!std::isfinite(bestcost)) return;
    for (std::size_t i = 0; i < count; ++i) {
        judged.modes[i] = best.modes[i];
        judged.flags[i] = best.assigned[i] ? PeakFlag::none : PeakFlag::unassigned;
    }
    judged.p = bestp;
    fit(plan, peaks, judged);
}

// The judgement of the fitted assignment by its competitors (confidence.hpp). A competitor that fits
// better takes the assignment's place, unless the peak list gave the modes, and is judged in turn
// (three rounds at most); the judgement of the assignment kept is returned.
Confidence judge(const SearchPlan& plan, const ModeTable& table, const FramePeaks& peaks, Judged& judged) {
    Confidence confidence;
    for (int round = 0; round < 3; ++round) {
        if (!finitevalues(judged.p)) return Confidence{};
        const FittedPeaks fitted = fittedpeaks(peaks, judged);
        const WidthJudge widths(plan, fitted.vexp, fitted.wavelength, fitted.widths(), fitted.modes,
                                judged.p);
        confidence = assignmentconfidence(plan, table, fitted.vexp, fitted.modes, judged.p,
                                          residualweights(fitted.sigma, judged.p[0]), &widths);
        if (plan.strategy == Strategy::known || !confidence.betterfound()) return confidence;
        std::size_t k = 0;
        for (std::size_t i = 0; i < judged.modes.size(); ++i)
            if (judged.fitted(i)) judged.modes[i] = confidence.competitor[k++];
        judged.p = confidence.competitorp;
        fit(plan, peaks, judged);
    }
    return confidence;
}

// The wavelength residuals of the fitted peaks of a frame result, the frame's noise floor (the
// positions' own precision, 1e-9 of the wavelength) and the fitted peaks' places; for peaks with
// stated uncertainties, the residuals and the floor in units of those.
struct Residuals {
    std::vector<wp> values;
    std::vector<std::size_t> peak;
    wp floor = 0;
};

Residuals residuals(const FrameResult& result, const FramePeaks& peaks) {
    Residuals r;
    const std::vector<wp> weights = residualweights(peaks.sigma, result.p[0]);
    for (std::size_t i = 0; i < result.peaks.size(); ++i) {
        const PeakResult& row = result.peaks[i];
        if (row.flag != PeakFlag::none) continue;
        r.peak.push_back(i);
        if (weights.empty()) {
            r.values.push_back(row.residual);
            r.floor = std::max(r.floor, 1e-9 * row.listedwavelength);
            continue;
        }
        // The residual of the model's peak, in units of the peak's stated uncertainty.
        const wp x = twopi * result.p[0] * peaks.vexp[i];
        r.values.push_back((x - row.peakposition) * weights[i]);
        r.floor = std::max(r.floor, 1e-9 * x * weights[i]);
    }
    return r;
}

// The outlier of a fitted frame (outliers.hpp), judged with the mode table's positions at the fit:
// its place among the frame's peaks, or none.
std::optional<std::size_t> outlier(const SearchPlan& plan, const ModeTable& table, const FramePeaks& peaks,
                                   const Judged& judged) {
    const TableModel model(table, plan.ri, plan.modes);
    const FittedPeaks fitted = fittedpeaks(peaks, judged);
    const std::vector<wp> weights = residualweights(fitted.sigma, judged.p[0]);
    const TableFit fit(plan, model, fitted.vexp, weights);
    std::vector<wp> r, j;
    if (!fit.evaluate(fitted.modes, judged.p, r, j)) return std::nullopt;
    // From size parameter x = 2 pi R v to the wavelength lambda: d lambda = -lambda dx / x, and
    // lambda / x = 1 / (2 pi R v n_medium) for the medium-scale wavenumber v. Weighted residuals are
    // in units of the peaks' stated uncertainties already, each of which is 1 there; the floor, the
    // positions' own precision, in those units too.
    std::vector<wp> scale(fitted.vexp.size()), stated;
    wp floor = 0;
    for (std::size_t i = 0; i < fitted.vexp.size(); ++i) {
        const wp x = fit.observed(i, judged.p), lambda = 1 / plan.medium().vacuum(fitted.vexp[i]);
        scale[i] = weights.empty() ? lambda / x : 1;
        floor = std::max(floor, weights.empty() ? 1e-9 * lambda : 1e-9 * x * weights[i]);
    }
    if (!weights.empty()) stated.assign(weights.size(), 1);
    const std::optional<std::size_t> row = outlierpeak(r, j, fit.columns(), scale, floor, stated);
    if (!row) return std::nullopt;
    std::size_t k = 0;
    for (std::size_t i = 0; i < judged.modes.size(); ++i)
        if (judged.fitted(i) && k++ == *row) return i;
    return std::nullopt;
}

// The residual check: a frame whose root mean square residual exceeds 3 times its robust noise,
// max(1.4826 times the median |residual| of its fitted peaks, the noise floor), has residuals far
// above its noise: a few peaks that fit far worse than the rest, as a wrong mode gives them. Judged
// on the frame alone; frames of fewer than k + 4 fitted peaks are not judged (their residuals are
// too few to tell).
bool residualhigh(const FrameResult& result, const FramePeaks& peaks, int parameters) {
    const Residuals r = residuals(result, peaks);
    if (static_cast<int>(r.values.size()) < parameters + 2) return false;
    wp squares = 0;
    for (wp value : r.values) squares += value * value;
    const wp rms = std::sqrt(squares / static_cast<wp>(r.values.size()));
    return rms > 3 * std::max(robustscale(r.values), r.floor);
}

// The uncertainties of a fitted frame from the fit's final slopes of its fitted peaks.
void adduncertainties(const SearchPlan& plan, const FittedPeaks& fitted, std::span<const wp> slopes,
                      FrameResult& result, bool& singular) {
    const std::size_t size = result.p.size();
    std::vector<wp> positions;
    positions.reserve(fitted.vexp.size());
    for (const PeakResult& peak : result.peaks)
        if (peak.flag == PeakFlag::none) positions.push_back(peak.peakposition);
    const FitUncertainty fit = fituncertainty(fitted.vexp, result.midpointwavenumber, plan.rif, result.p,
                                              positions, slopes, fitted.sigma);
    singular = fit.singular;
    result.chi2reduced = fit.chi2reduced;
    const std::vector<wp>& c = fit.covariance;
    for (std::size_t i = 0; i < size; ++i) result.sd[i] = std::sqrt(c[i * size + i]);
    result.radiusm0correlation = c[1] / std::sqrt(c[0] * c[size + 1]);

    // The absolute RI is the relative one times the medium RI at lambdaref; its gradient with
    // respect to the RI terms is the basis of the RI function there times that medium RI: the fit's
    // Jacobian row there for a slope of minus that RI, without the radius term.
    const ReferencePoint point = referencepoint(plan, result.midpointwavenumber, result.peaks);
    const wp medium = plan.medium().ri(point.w);
    std::vector<wp> gradient(size);
    fitjacobianrow(point.v, result.midpointwavenumber, plan.rif, -medium, gradient);
    gradient[0] = 0;
    wp variance = 0;
    for (std::size_t a = 0; a < size; ++a)
        for (std::size_t b = 0; b < size; ++b) variance += gradient[a] * c[a * size + b] * gradient[b];
    result.riabsolutesd = std::sqrt(variance);
}

// The status by the reasons, in increasing precedence: ambiguous, then fit_failed, then
// out_of_range.
FrameStatus statusof(Reasons reasons) {
    const auto any = [&](std::initializer_list<Reason> words) {
        for (Reason word : words)
            if (reasons & static_cast<Reasons>(word)) return true;
        return false;
    };
    if (any({Reason::outside_ranges})) return FrameStatus::out_of_range;
    if (any({Reason::not_converged, Reason::not_finite, Reason::singular})) return FrameStatus::fit_failed;
    if (reasons != 0) return FrameStatus::ambiguous;
    return FrameStatus::ok;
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

std::string reasontext(Reasons reasons) {
    static constexpr std::pair<Reason, const char*> words[] = {
        {Reason::shared_mode, "shared_mode"},       {Reason::competitor_close, "competitor_close"},
        {Reason::residual_high, "residual_high"},   {Reason::width_mismatch, "width_mismatch"},
        {Reason::many_left_out, "many_left_out"},   {Reason::few_peaks, "few_peaks"},
        {Reason::no_margin, "no_margin"},           {Reason::not_converged, "not_converged"},
        {Reason::not_finite, "not_finite"},         {Reason::singular, "singular"},
        {Reason::outside_ranges, "outside_ranges"}, {Reason::too_few_peaks, "too_few_peaks"},
        {Reason::no_assignment, "no_assignment"},
    };
    std::string text;
    for (const auto& [word, name] : words) {
        if (!(reasons & static_cast<Reasons>(word))) continue;
        if (!text.empty()) text += ';';
        text += name;
    }
    return text;
}

const char* flagname(PeakFlag flag) {
    switch (flag) {
    case PeakFlag::none:
        return "";
    case PeakFlag::outlier:
        return "outlier";
    case PeakFlag::unassigned:
        return "unassigned";
    case PeakFlag::outside_table:
        return "outside_table";
    }
    return "";
}

namespace {

// The analysis of a frame whose every peak the table covers.
FrameResult analysepeaks(const SearchPlan& plan, const ModeTable& modetable, const FramePeaks& peaks) {
    FrameResult result;
    result.frame = peaks.frame;
    result.cmodes = static_cast<int>(peaks.vexp.size());
    const int cmodes = result.cmodes;
    const int parameters = static_cast<int>(plan.rif.parameters());
    if (parameters > cmodes) {
        result.status = FrameStatus::too_few_peaks;
        result.reasons = static_cast<Reasons>(Reason::too_few_peaks);
        return result;
    }

    Judged judged;
    judged.p.assign(plan.rif.parameters(), 0);
    judged.modes.assign(static_cast<std::size_t>(cmodes), ModeAssignment{0, 0, 0});
    judged.flags.assign(static_cast<std::size_t>(cmodes), PeakFlag::none);
    if (!assignframe(plan, modetable, peaks, judged.modes, judged.p)) {
        result.status = FrameStatus::no_assignment;
        result.reasons = static_cast<Reasons>(Reason::no_assignment);
        return result;
    }

    Reasons reasons = 0;
    const auto add = [&](Reason word) { reasons |= static_cast<Reasons>(word); };
    Confidence confidence;
    if (plan.strategy == Strategy::gridonly) {
        // The best grid point is the result: nothing is fitted, and the assignment is judged as it is.
        result = fittedframe(plan, peaks, judged.modes, judged.p);
        if (sharesmode(judged.modes)) add(Reason::shared_mode);
        if (finitevalues(result.p))
            confidence = assignmentconfidence(plan, modetable, peaks.vexp, judged.modes, result.p,
                                              residualweights(peaks.sigma, result.p[0]));
    } else {
        const std::vector<wp> gridpoint = judged.p;
        fit(plan, peaks, judged);
        if (plan.strategy != Strategy::known && finitevalues(judged.p) && sharesmode(judged.modes))
            onetoone(plan, modetable, peaks, gridpoint, judged);
        confidence = judge(plan, modetable, peaks, judged);
        // Outliers, at most two, each left out and the rest refitted and judged anew.
        for (int outliers = 0; outliers < 2 && judged.report.converged && finitevalues(judged.p);
             ++outliers) {
            const std::optional<std::size_t> peak = outlier(plan, modetable, peaks, judged);
            if (!peak) break;
            judged.flags[*peak] = PeakFlag::outlier;
            fit(plan, peaks, judged);
            confidence = judge(plan, modetable, peaks, judged);
        }
        result = fittedframe(plan, peaks, judged.modes, judged.p, judged.flags);
        if (!judged.report.converged) add(Reason::not_converged);
        // Whatever took the searched assignment's place, the one kept may still share a mode.
        std::vector<bool> assigned(judged.flags.size());
        for (std::size_t i = 0; i < assigned.size(); ++i) assigned[i] = judged.fitted(i);
        if (sharesmode(judged.modes, assigned)) add(Reason::shared_mode);
    }
    result.fit = judged.report;

    bool singular = false;
    const bool finite = finitevalues(result.p);
    const FittedPeaks fitted = fittedpeaks(peaks, judged);
    if (plan.strategy != Strategy::gridonly && finite)
        adduncertainties(plan, fitted, judged.slopes, result, singular);
    if (finite && !singular) result.margin = confidence.margin;
    const int used = static_cast<int>(fitted.vexp.size());
    if (!finite) add(Reason::not_finite);
    if (singular) add(Reason::singular);
    if (finite && !singular) {
        if (used <= parameters)
            add(Reason::few_peaks);
        else if (std::isnan(result.margin))
            add(Reason::no_margin);
        else if (!(result.margin >= 1))
            add(Reason::competitor_close);
        if (plan.strategy != Strategy::gridonly && residualhigh(result, peaks, parameters))
            add(Reason::residual_high);
        if (result.peaksleftout > std::max(2, cmodes / 10)) add(Reason::many_left_out);
        const WidthJudge widths(plan, fitted.vexp, fitted.wavelength, fitted.widths(), fitted.modes,
                                result.p);
        if (widths.mismatch(fitted.modes)) add(Reason::width_mismatch);
    }
    if (outsidewidened(result.p[0], plan.radius) || outsidewidened(result.p[1], plan.ri))
        add(Reason::outside_ranges);
    result.reasons = reasons;
    result.status = statusof(reasons);
    return result;
}

bool outsidetable(const SearchPlan& plan, wp vexp) {
    return plan.fixedrange && !(vexp >= plan.vlow && vexp <= plan.vhigh);
}

} // namespace

FrameResult analyseframe(const SearchPlan& plan, const ModeTable& modetable, const FramePeaks& peaks) {
    const std::size_t count = peaks.vexp.size();
    std::vector<bool> outside(count);
    for (std::size_t i = 0; i < count; ++i) outside[i] = outsidetable(plan, peaks.vexp[i]);
    if (std::find(outside.begin(), outside.end(), true) == outside.end())
        return analysepeaks(plan, modetable, peaks);

    // The peaks the table covers, analysed as the frame.
    std::vector<wp> vexp, wavelength, sigma, fwhm, fwhmsigma, instrument;
    std::vector<ModeAssignment> known;
    const auto keep = [](std::span<const wp> from, std::size_t i, std::vector<wp>& to) {
        if (!from.empty()) to.push_back(from[i]);
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (outside[i]) continue;
        vexp.push_back(peaks.vexp[i]);
        if (!peaks.known.empty()) known.push_back(peaks.known[i]);
        keep(peaks.wavelength, i, wavelength);
        keep(peaks.sigma, i, sigma);
        keep(peaks.fwhm, i, fwhm);
        keep(peaks.fwhmsigma, i, fwhmsigma);
        keep(peaks.instrument, i, instrument);
    }
    FrameResult result =
        analysepeaks(plan, modetable,
                     FramePeaks{peaks.frame, vexp, known, wavelength, sigma, fwhm, fwhmsigma, instrument});
    result.cmodes = static_cast<int>(count);
    if (result.p.empty()) return result;

    // The others keep their rows, in the frame's order, with their observed values alone.
    std::vector<PeakResult> rows;
    rows.reserve(count);
    for (std::size_t i = 0, inside = 0; i < count; ++i) {
        if (!outside[i]) {
            rows.push_back(result.peaks[inside++]);
            continue;
        }
        const wp listed = peaks.wavelength.empty() ? 0 : peaks.wavelength[i];
        PeakResult& row = rows.emplace_back(peakresult(plan, result.p, result.midpointwavenumber,
                                                       peaks.vexp[i], listed, ModeAssignment{0, 0, 0}));
        row.flag = PeakFlag::outside_table;
        ++result.peaksleftout;
    }
    result.peaks = std::move(rows);
    return result;
}

FrameResult fittedframe(const SearchPlan& plan, const FramePeaks& peaks,
                        std::span<const ModeAssignment> modeset, std::vector<wp> p,
                        std::span<const PeakFlag> flags) {
    FrameResult result;
    result.frame = peaks.frame;
    result.cmodes = static_cast<int>(peaks.vexp.size());
    const int cmodes = result.cmodes;
    const auto fitted = [&](std::size_t i) { return flags.empty() || flags[i] == PeakFlag::none; };
    std::vector<wp> used;
    for (std::size_t i = 0; i < peaks.vexp.size(); ++i)
        if (fitted(i)) used.push_back(peaks.vexp[i]);
    const wp v0t = midpoint(plan.rif.v0, used, static_cast<int>(used.size()));
    result.midpointwavenumber = v0t;
    result.midpointwavelength = 1 / v0t;
    wp tver = 0, twer = 0, squares = 0;
    result.peaks.reserve(static_cast<std::size_t>(cmodes));
    std::vector<int> orders;
    for (int i = 0; i < cmodes; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const wp listed = peaks.wavelength.size() == peaks.vexp.size() ? peaks.wavelength[at] : 0;
        // A peak without a mode has only its observed values.
        const ModeAssignment mode =
            flags.empty() || flags[at] != PeakFlag::unassigned ? modeset[at] : ModeAssignment{0, 0, 0};
        PeakResult& row = result.peaks.emplace_back(peakresult(plan, p, v0t, peaks.vexp[at], listed, mode));
        if (!flags.empty()) row.flag = flags[at];
        if (!fitted(at)) continue;
        tver = row.wavenumbererror * row.wavenumbererror + tver;
        twer = row.wavelengtherror * row.wavelengtherror + twer;
        squares += row.residual * row.residual;
        if (std::find(orders.begin(), orders.end(), row.mode[1]) == orders.end())
            orders.push_back(row.mode[1]);
    }
    const wp count = static_cast<wp>(used.size());
    result.meanerrorwavenumber = tver / count;
    result.meanerrorwavelength = twer / count;
    result.orders = static_cast<int>(orders.size());
    result.rmsresidual = std::sqrt(squares / count);
    result.peaksleftout = cmodes - static_cast<int>(used.size());
    result.sd.assign(p.size(), notavailable);
    const ReferencePoint point = referencepoint(plan, v0t, result.peaks);
    result.lambdaref = point.wavelength;
    result.riabsolute = fri(p, plan.rif, point.v, v0t) * plan.medium().ri(point.w);
    result.p = std::move(p);
    return result;
}

} // namespace velmora

// The analysis of one frame as a plain function: its peaks, the plan of the analysis and the mode
// table in, a frame result out. The call changes no shared state, so any number of frames may be analysed
// at the same time.
//
// Road of a frame: the assignment (the grid search over the mode table, the two-stage reduced search,
// or the modes given in the peak list), the least-squares fit of radius and RI terms unless the run is
// a grid search alone, and the values the results report for every peak, recomputed from the
// particle model at the fitted parameters.
#pragma once

#include "analysis/identifyparameters.hpp"
#include "analysis/plan.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "working_precision/working_precision.hpp"

#include <limits>
#include <span>
#include <string>
#include <vector>

namespace velmora {

// A value that is not available (written as an empty field in the tables).
inline constexpr wp notavailable = std::numeric_limits<wp>::quiet_NaN();

// What happened to a frame. When several apply, the later in this list wins.
enum class FrameStatus {
    ok,            // assigned and fitted (or, with the grid search alone, assigned), the assignment clear
    ambiguous,     // as ok, but with a reason against it (see Reason), or a competing assignment not
                   // clearly worse (margin below 1 or not available), or no more peaks than the RI
                   // function has parameters
    too_few_peaks, // fewer peaks than the RI function has parameters (k + 2), a frame number without
                   // any peak among them; nothing else computed
    no_assignment, // no grid point predicts a finite position for every peak
    fit_failed,    // the fitted radius or an RI term is not finite, the fit has no unique solution, or
                   // it did not converge (reason not_converged)
    out_of_range,  // the fitted radius or m0 lies outside its search range widened by the range's own
                   // width (at least one grid step) on each side
};

// Why a frame is not ok: a fixed vocabulary of short words, several joined by ";" in the tables, in
// the order of this list (one bit each). The words of an ambiguous frame:
//   shared_mode       the best assignment gives one mode to two peaks, and no one-to-one assignment
//                     fits as well
//   competitor_close  a competing assignment fits within the noise (margin below 1)
//   residual_high     the frame's residuals lie far above its noise
//   width_mismatch    a peak's measured width disagrees with its mode's (analysis/widths.hpp)
//   many_left_out     more peaks are left out (no mode, or outliers) than max(2, a tenth of the
//                     frame's peaks): the assignment explains too little of the frame
//   few_peaks         no more fitted peaks than the RI function has parameters: nothing to judge by
//   no_margin         the assignment cannot be judged against its competitors (a mode or the fitted
//                     sphere beyond the mode table)
// of a failed fit:
//   not_converged     the fit stopped at its limit of passes
//   not_finite        the fitted radius or an RI term is not finite
//   singular          the fit has no unique solution
// and of the other statuses: outside_ranges (out_of_range), too_few_peaks, no_assignment.
enum class Reason : unsigned {
    shared_mode = 1u << 0,
    competitor_close = 1u << 1,
    residual_high = 1u << 2,
    width_mismatch = 1u << 3,
    many_left_out = 1u << 4,
    few_peaks = 1u << 5,
    no_margin = 1u << 6,
    not_converged = 1u << 7,
    not_finite = 1u << 8,
    singular = 1u << 9,
    outside_ranges = 1u << 10,
    too_few_peaks = 1u << 11,
    no_assignment = 1u << 12,
};
using Reasons = unsigned;

// The reasons as the tables write them: the words joined by ";", "" for none.
std::string reasontext(Reasons reasons);

// What became of a peak that the fit does not use (the legacy results leave it out; the peaks
// table keeps its row with the flag).
enum class PeakFlag {
    none,          // assigned and fitted
    outlier,       // left out after the fit: its residual lies far beyond the frame's noise
    unassigned,    // no mode: the one-to-one matching of peaks to modes left it without one
    outside_table, // no mode: it lies outside the stored mode table's wavelength range, so the table
                   // holds none of its modes; left out before the search
};

// The flag as the tables write it: "", "outlier", "unassigned", "outside_table".
const char* flagname(PeakFlag flag);

// The status as the tables name it: "ok", "ambiguous", "too_few_peaks", "no_assignment",
// "fit_failed", "out_of_range".
const char* statusname(FrameStatus status);

// Whether a frame with this status has a result to use: ok or ambiguous.
bool validstatus(FrameStatus status);

// One peak of a fitted frame, with the values of its row in the results. Wavenumbers and wavelengths
// are vacuum values: the medium-scale ones divided by the medium RI, which for a dispersive medium
// (of degree 1 or more) is taken at each value's own vacuum wavenumber (the exact inverse of the peak list's
// conversion); the linewidths use the medium RI at the observed vacuum wavenumber.
struct PeakResult {
    ModeAssignment mode{}; // n, l, t (0, 0, 0 for an unassigned peak, whose other values but the
                           // observed ones are NaN)
    PeakFlag flag = PeakFlag::none;
    wp wavenumberobs = 0;       // the observed wavenumber, converted
    wp wavenumbercalc = 0;      // the mode's peak at the fitted parameters, converted
    wp wavenumbererror = 0;     // |obs - calc|
    wp wavelengthobs = 0;       // 1 / wavenumberobs
    wp wavelengthcalc = 0;      // 1 / wavenumbercalc
    wp wavelengtherror = 0;     // |1/obs - 1/calc|
    wp ri = 0;                  // the sphere's absolute RI at the peak
    wp relri = 0;               // the sphere's RI relative to the medium at the peak
    wp linewidthwavenumber = 0; // full linewidth in wavenumber
    wp linewidthwavelength = 0; // full linewidth in wavelength
    cwp position{};             // the complex resonance position (size parameter)
    wp peakposition = 0;        // the size parameter of the mode's peak (Re position for the pole model)
    wp listedwavelength = 0;    // the wavelength as the peak list gives it (wavelengthobs without one)
    wp residual = 0;            // listedwavelength - wavelengthcalc, signed
    wp quality = 0;             // wavelengthcalc / linewidthwavelength
};

struct FrameResult {
    int frame = 0;
    FrameStatus status = FrameStatus::ok;
    Reasons reasons = 0; // why the status is not ok; none for ok
    int cmodes = 0;      // number of peaks of the frame

    // The rest is set only when the frame has an assignment (every status but too_few_peaks and
    // no_assignment).
    std::vector<wp> p;             // radius, m0 .. mk
    std::vector<PeakResult> peaks; // every peak of the frame, in its order, the left-out ones flagged
    int peaksleftout = 0;          // peaks the fit does not use (flagged outlier or unassigned)
    FitReport fit;                 // how the fit ended (not set with the grid search alone)
    wp midpointwavenumber = 0;     // the frame's reference wavenumber v0t (medium scale)
    wp midpointwavelength = 0;     // 1 / v0t
    wp meanerrorwavenumber = 0;    // mean of the squared wavenumber errors (of the fitted peaks)
    wp meanerrorwavelength = 0;    // mean of the squared wavelength errors (of the fitted peaks)

    // How far the result can be trusted; NaN where a value is not available.
    int orders = 0; // number of distinct mode orders assigned
    // The standard uncertainty of every entry of p (analysis/uncertainty.hpp); NaN with no more peaks
    // than parameters, with the grid search alone and for a fit without a unique solution.
    std::vector<wp> sd;
    wp radiusm0correlation = notavailable; // correlation coefficient of the radius and m0
    // The reference wavelength: the vacuum wavelength whose medium-scale wavenumber is v0t, or with
    // v0t = 0 the mean observed wavelength; the sphere's absolute RI there, and its uncertainty.
    wp lambdaref = notavailable;
    wp riabsolute = notavailable;
    wp riabsolutesd = notavailable;
    wp rmsresidual = notavailable; // root mean square of the fitted peaks' wavelength residuals
    wp margin = notavailable;      // assignment confidence (analysis/confidence.hpp)
    // chi^2 per degree of freedom of a fit weighted by the peaks' stated uncertainties: near 1 when
    // they were right; NaN for peaks without them (analysis/uncertainty.hpp).
    wp chi2reduced = notavailable;
};

// The result of a frame whose peaks have the modes `modeset` and the fitted parameters p: every value
// the results report, recomputed from the particle model at p, with lambdaref, riabsolute and
// rmsresidual (status ok; the uncertainties and the margin NaN). With flags (one per peak) the
// flagged peaks keep their rows, an unassigned one without its mode, but the reference wavenumber,
// the means, the orders and the reference wavelength are those of the fitted peaks alone.
FrameResult fittedframe(const SearchPlan& plan, const FramePeaks& peaks,
                        std::span<const ModeAssignment> modeset, std::vector<wp> p,
                        std::span<const PeakFlag> flags = {});

// Analyses one frame: the assignment, the fit, one mode per peak, the competitors, the outliers, the
// results' values, the uncertainties, the residual check, the status and its reasons. With a stored
// table's fixed range (plan.fixedrange) the peaks outside it are left out first: the
// rest are analysed as the frame, and the left-out ones keep their rows, flagged outside_table,
// without a mode, counted among the frame's peaks and those left out.
//
// The judgement of a fitted assignment, in this order: where the search gave one mode to two peaks,
// the one-to-one matching of peaks to modes (matching.hpp) at the grid point and its neighbours,
// refitted, takes its place when it fits better (reason shared_mode when it does not); its
// competitors (confidence.hpp) are refitted, and one that fits better takes its place (not for
// modes the peak list gives); then at most two outlier peaks are left out, one at a time, each
// followed by the fit and the competitors anew; then the residual check. The rules and their
// thresholds are those of frame.cpp's outlierpeak and residualhigh. A frame that none of them
// touches keeps the values of the plain search and fit. peaks.vexp holds its medium-scale wavenumbers,
// peaks.known its given modes for known assignments. The table must be the one built (or loaded) for the
// plan.
FrameResult analyseframe(const SearchPlan& plan, const ModeTable& modetable, const FramePeaks& peaks);

} // namespace velmora

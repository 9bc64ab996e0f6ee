// The analysis of one frame as a plain function: its peaks, the plan of the analysis and the mode
// table in, a frame result out. The call changes no shared state, so any number of frames may be analysed
// at the same time.
//
// Road of a frame: the assignment (the grid search over the mode table, the two-stage reduced search,
// or the modes given in the peak list), the least-squares fit of radius and RI terms unless the run is
// a grid search alone, and the values the results report for every peak, recomputed from the
// particle model at the fitted parameters.
#pragma once

#include "analysis/plan.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "working_precision/working_precision.hpp"

#include <limits>
#include <span>
#include <vector>

namespace velmora {

// A value that is not available (written as an empty field in the tables).
inline constexpr wp notavailable = std::numeric_limits<wp>::quiet_NaN();

// What happened to a frame. When several apply, the later in this list wins.
enum class FrameStatus {
    ok,            // assigned and fitted (or, with the grid search alone, assigned), the assignment clear
    ambiguous,     // as ok, but a competing assignment is not clearly worse (margin below 1 or not
                   // available), or the frame has no more peaks than the RI function has parameters
    too_few_peaks, // fewer peaks than the RI function has parameters (k + 2), a frame number without
                   // any peak among them; nothing else computed
    no_assignment, // no grid point predicts a finite position for every peak
    fit_failed,    // the fitted radius or an RI term is not finite, or the fit has no unique solution
    out_of_range,  // the fitted radius or m0 lies outside its search range widened by the range's own
                   // width (at least one grid step) on each side
};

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
    ModeAssignment mode{};      // n, l, t
    wp wavenumberobs = 0;       // the observed wavenumber, converted
    wp wavenumbercalc = 0;      // the resonance's real part at the fitted parameters, converted
    wp wavenumbererror = 0;     // |obs - calc|
    wp wavelengthobs = 0;       // 1 / wavenumberobs
    wp wavelengthcalc = 0;      // 1 / wavenumbercalc
    wp wavelengtherror = 0;     // |1/obs - 1/calc|
    wp ri = 0;                  // the sphere's absolute RI at the peak
    wp relri = 0;               // the sphere's RI relative to the medium at the peak
    wp linewidthwavenumber = 0; // full linewidth in wavenumber
    wp linewidthwavelength = 0; // full linewidth in wavelength
    cwp position{};             // the complex resonance position (size parameter)
    wp listedwavelength = 0;    // the wavelength as the peak list gives it (wavelengthobs without one)
    wp residual = 0;            // listedwavelength - wavelengthcalc, signed
    wp quality = 0;             // wavelengthcalc / linewidthwavelength
};

struct FrameResult {
    int frame = 0;
    FrameStatus status = FrameStatus::ok;
    int cmodes = 0; // number of peaks of the frame

    // The rest is set only when the frame has an assignment (every status but too_few_peaks and
    // no_assignment).
    std::vector<wp> p; // radius, m0 .. mk
    std::vector<PeakResult> peaks;
    wp midpointwavenumber = 0;  // the frame's reference wavenumber v0t (medium scale)
    wp midpointwavelength = 0;  // 1 / v0t
    wp meanerrorwavenumber = 0; // mean of the squared wavenumber errors
    wp meanerrorwavelength = 0; // mean of the squared wavelength errors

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
    wp rmsresidual = notavailable; // root mean square of the peaks' wavelength residuals
    wp margin = notavailable;      // assignment confidence (analysis/confidence.hpp)
};

// The result of a frame whose peaks have the modes `modeset` and the fitted parameters p: every value
// the results report, recomputed from the particle model at p, with lambdaref, riabsolute and
// rmsresidual (status ok; the uncertainties and the margin NaN).
FrameResult fittedframe(const SearchPlan& plan, const FramePeaks& peaks,
                        std::span<const ModeAssignment> modeset, std::vector<wp> p);

// Analyses one frame: assignment, fit, the results' values, the uncertainties, the assignment
// confidence and the status. peaks.vexp holds its medium-scale wavenumbers, peaks.known its given
// modes for known assignments. The table must be the one built (or loaded) for the plan.
FrameResult analyseframe(const SearchPlan& plan, const ModeTable& modetable, const FramePeaks& peaks);

} // namespace velmora

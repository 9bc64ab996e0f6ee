// The analysis of one frame as a plain function: its peaks, the resolved set-up and the mode table
// in, a frame result out. The call changes no shared state, so any number of frames may be analysed
// at the same time.
//
// Road of a frame: the assignment (the grid search over the mode table, the two-stage reduced search,
// or the modes given in the peak list), the least-squares fit of radius and RI terms unless the run is
// a grid search alone, and the values the results report for every peak, recomputed from the
// resonance model at the fitted parameters.
#pragma once

#include "analysis/setup.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "resonances/airyroots.hpp"
#include "working_precision/working_precision.hpp"

#include <span>
#include <vector>

namespace velmora {

// What happened to a frame.
enum class FrameStatus {
    ok,            // assigned and fitted (or, with the grid search alone, assigned)
    too_few_peaks, // fewer peaks than the RI function has parameters (k + 2); nothing else computed
    no_assignment, // no grid point predicts a finite position for every peak
};

// One peak of a fitted frame, with the values of its row in the results. Wavenumbers and wavelengths
// are converted back from the medium scale by the medium RI at the stored wavenumber; the linewidths
// use the medium RI at the converted one.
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
};

struct FrameResult {
    int frame = 0;
    FrameStatus status = FrameStatus::ok;
    int cmodes = 0; // number of peaks of the frame

    // The rest is set only when the frame has an assignment (status ok).
    std::vector<wp> p; // radius, m0 .. mk
    std::vector<PeakResult> peaks;
    wp midpointwavenumber = 0;  // the frame's reference wavenumber v0t (medium scale)
    wp midpointwavelength = 0;  // 1 / v0t
    wp meanerrorwavenumber = 0; // mean of the squared wavenumber errors
    wp meanerrorwavelength = 0; // mean of the squared wavelength errors
};

// The result of a frame whose peaks have the modes `modeset` and the fitted parameters p: every value
// the results report, recomputed from the resonance model at p (status ok).
FrameResult fittedframe(const SearchSetup& setup, const AiryZeros& airy, const FramePeaks& peaks,
                        std::span<const ModeAssignment> modeset, std::vector<wp> p);

// Analyses one frame. peaks.vexp holds its medium-scale wavenumbers, peaks.known its given modes when
// setup.fknown is 1. The table must be the one built (or loaded) for setup.
FrameResult analyseframe(const SearchSetup& setup, const ModeTable& modetable, const AiryZeros& airy,
                         const FramePeaks& peaks);

} // namespace velmora

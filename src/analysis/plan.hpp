// The plan of a run's analysis: everything the analysis of a frame needs besides the mode table,
// resolved once from the settings and the peak list (analysis/setup.hpp) and never changed
// afterwards. It names no file: where results go is the run's business (run/plan.hpp).
#pragma once

#include "core/grid.hpp"
#include "core/modes.hpp"
#include "core/rifunction.hpp"
#include "resonances/spheremodel.hpp"
#include "working_precision/working_precision.hpp"

#include <memory>
#include <span>
#include <vector>

namespace velmora {

// How a frame gets its assignment of modes to peaks, and whether it is fitted.
enum class Strategy {
    grid,     // the search over the grid of radius, RI and dispersion, then the fit
    reduced,  // the two-stage search: without dispersion over the full ranges, then narrowed
    known,    // the modes the peak list gives, then the fit
    gridonly, // the grid search alone: its best grid point is the result, nothing is fitted
};

// The peaks of one frame, as the frame analysis takes them.
struct FramePeaks {
    int frame = 0;
    std::span<const wp> vexp;              // medium-scale wavenumbers
    std::span<const ModeAssignment> known; // given modes (empty unless the strategy is known)
    std::span<const wp> wavelength;        // the wavelengths as listed (may be left empty)
    // Each peak's stated standard deviation, carried to the medium-scale wavenumber (empty when the
    // peak list states none): the fit weighs each peak by its inverse variance.
    std::span<const wp> sigma;
    // Each peak's measured FWHM, its standard deviation and the instrument's Gaussian FWHM, in
    // wavelength (empty when the peak list does not give all three): the widths judge the modes.
    std::span<const wp> fwhm, fwhmsigma, instrument;
};

// Where the peaks of a frame that has peaks lie among all peaks: the frame, the count, and the
// position of the first (from 1).
struct FrameIndex {
    int frame = 0;
    int count = 0;
    int start = -1;
};

// All peaks of a run as medium-scale wavenumbers (1/lambda times the medium RI at 1/lambda), in
// peak-list order, grouped by frame, with their given modes for known assignments. The index holds
// only the frames that have peaks, by increasing frame number, so that memory follows the number
// of peaks, not the largest frame number.
struct RunPeaks {
    std::vector<wp> vexp;
    std::vector<wp> wavelengths; // the same peaks' vacuum wavelengths as listed
    std::vector<FrameIndex> index;
    std::vector<ModeAssignment> known;
    std::vector<wp> sigma; // stated standard deviations in medium-scale wavenumber, or empty
    std::vector<wp> fwhm, fwhmsigma, instrument; // measured widths in wavelength, or empty

    // The peaks of frame `frame` (none for a frame number without a peak line), found by a binary
    // search among the frames that have peaks.
    FramePeaks of(int frame) const;
};

struct SearchPlan {
    // The particle model: resonance positions, peaks and the medium's RI; its peaks are those of
    // `peakmodel`, which a stored mode table records.
    std::shared_ptr<const SphereModel> model;
    PeakModel peakmodel = PeakModel::pole;
    RIFunction rif;
    Strategy strategy = Strategy::grid;
    // The reduced search's relative half-widths of the narrowed radius and RI ranges.
    wp radfact = 0, rifact = 0;

    // The search grid: radius, m0 as RI relative to the medium, linear dispersion m1.
    Axis radius, ri, dispersion;

    // Mode-number range of every mode order, and the medium-scale wavenumber range it was derived
    // for (the peak list's extremes, or a stored table's fixed range).
    ModeRanges modes;
    wp vlow = 0, vhigh = 0;
    // The mode table is made for a fixed range (a stored table's, or a live run's), vlow .. vhigh: a
    // peak outside it has no mode in the table. Off when the table is built for the peak list (or the
    // spectra's window), which it then covers.
    bool fixedrange = false;

    RunPeaks peaks;

    // The vacuum wavelength of a fixed reference wavenumber rif.v0 when the settings give it so: the
    // frames report lambda_ref and the absolute RI at it as given; 0 when v0 is derived otherwise.
    wp referencewavelength = 0;

    const Medium& medium() const { return model->medium(); }
};

// The frame loop of a run: frames first, first + step, ... for `passes` passes; `figure` is the
// "of" figure of the progress lines; `last` the last frame of the peak list.
struct FrameLoop {
    int first = 1, step = 1, figure = 0, passes = 0, last = 0;

    // The frame number of pass `pass` (from 0).
    int frame(int pass) const { return first + pass * step; }
};

} // namespace velmora

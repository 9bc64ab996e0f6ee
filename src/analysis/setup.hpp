// Resolving the settings of a run, with its peak list, into the search set-up: the one place where
// the settings are made consistent, checked, and turned into what the analysis works with (the
// medium-scale wavenumbers of the peaks, the RI range relative to the medium, the grid axes, the
// frame loop, the mode-number ranges of every mode order). The settings themselves never change.
#pragma once

#include "core/grid.hpp"
#include "core/inputs.hpp"
#include "core/modes.hpp"
#include "resonances/airyroots.hpp"
#include "working_precision/working_precision.hpp"

#include <span>
#include <string>
#include <vector>

namespace velmora {

// The settings after the consistency rules, applied in this order: the Cauchy form (fcau 1, no grid
// search) expands about v0 = 0; k 0 collapses the dispersion range to the single value 0 and turns
// the reduced search off; k above 3 becomes 3; the simple grid search (grdsearch 1) turns off the
// reduced search, the given assignments and the Cauchy form and sets k to 1. Without the advanced
// settings (adv other than 1) every advanced switch is off. notices holds the line each announced
// override prints, in order.
struct Reconciled {
    int k = 0, fred = 0, fknown = 0, fcau = 0, grdsearch = 0, jsw = 0;
    wp v0 = 0;                           // 1/lambda0; -1 for lambda0 -1; 0 for lambda0 0 and the Cauchy form
    wp mindis = 0, maxdis = 0, idis = 0; // the dispersion range searched
    std::vector<std::string> notices;
};
Reconciled reconcile(const Settings& settings);

// Refuses, by an InputOutputError naming the file, the line, the setting and its value, settings
// the run cannot work with: sframe below 1; iframe 0; a search range whose limits or step are not
// finite, whose step is not positive or whose maximum is below its minimum; mode orders outside
// 1..100 or minl above maxl; a negative k or ks; a lambda0 or medium coefficient that is not finite;
// jsw outside 0..2; fknown other than 0 or 1. The checks see the reconciled values.
void validatesettings(const Settings& settings);

// Where a frame's peaks lie among all peaks: count, and position of the first (from 1; -1 for none).
struct FrameIndex {
    int count = 0;
    int start = -1;
};

// Everything the analysis of a frame needs besides the mode table: the resolved settings.
struct SearchSetup {
    // Files: the peak list, the two results files (base name + ".txt", cut to 100 characters, and
    // + "-IndexAndRadius.txt", cut to 115), the stored mode table, the two tables (base name +
    // "-frames.csv" and + "-peaks.csv", never cut).
    std::string peaklistname, outputname, altoutputname, modetablename, framesname, peaksname;

    // The frame loop: sframe, sframe + iframe, ... for `passes` passes; finalframe is the "of" figure
    // of the progress lines; nframes the last frame of the peak list.
    int sframe = 1, iframe = 1, finalframe = 0, passes = 0, nframes = 0;

    // The RI function: degree k (k + 2 parameters), form fcau, reference wavenumber v0 (negative:
    // each frame's mean observed wavenumber).
    int k = 0, fcau = 0;
    wp v0 = 0;

    // How a frame gets its assignment and whether it is fitted.
    int fknown = 0, fred = 0, grdsearch = 0, jsw = 0;
    wp rifact = 0, radfact = 0;

    // The search grid: radius, m0 as RI relative to the medium, linear dispersion m1.
    Axis radius, ri, dispersion;

    // Mode-number range of every mode order, and the medium-scale wavenumber range it was derived
    // for (the peak list's extremes, or the stored table's fixed range with jsw 1 or 2).
    ModeRanges modes;
    wp vlow = 0, vhigh = 0;

    // The medium RI polynomial.
    int ks = 0;
    std::vector<wp> medri;

    // All peaks as medium-scale wavenumbers (1/lambda times the medium RI at 1/lambda), in peak-list
    // order, grouped by frame (nmodes[f - 1] for frame f), with their given modes when fknown is 1.
    std::vector<wp> obsmodes;
    std::vector<wp> wavelengths; // the same peaks' vacuum wavelengths as listed
    std::vector<FrameIndex> nmodes;
    std::vector<ModeAssignment> known;
};

// The peaks of one frame, as the frame analysis takes them.
struct FramePeaks {
    int frame = 0;
    std::span<const wp> vexp;              // medium-scale wavenumbers
    std::span<const ModeAssignment> known; // given modes (empty unless fknown is 1)
    std::span<const wp> wavelength;        // the wavelengths as listed (may be left empty)
};

// The frame numbers of the loop, in loop order.
int framenumber(const SearchSetup& setup, int pass);

// The peaks of frame `frame` (1 .. setup.nframes).
FramePeaks framepeaks(const SearchSetup& setup, int frame);

// Resolves the settings with their peak list: validatesettings, the frame loop checked against the
// peak list, the medium-scale wavenumbers, the relative RI range (the lower end divided by the
// larger and the upper end by the smaller of the medium RIs at the extreme wavenumbers, with as
// many grid points as the absolute range), the grid axes and the mode-number bounds. Every refusal
// throws InputOutputError naming the file and the setting.
SearchSetup resolvesetup(const Settings& settings, const PeakList& peaks, const AiryZeros& airy);

} // namespace velmora

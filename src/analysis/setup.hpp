// Resolving the settings of a run, with its peak list, into the plan of its analysis: the one place
// where the settings are made consistent, checked, and turned into what the analysis works with
// (the particle model, the RI function, the medium-scale wavenumbers of the peaks, the RI range
// relative to the medium, the grid axes, the frame loop, the mode-number ranges of every mode
// order). The settings themselves never change.
#pragma once

#include "analysis/plan.hpp"
#include "core/inputs.hpp"
#include "working_precision/working_precision.hpp"

#include <string>
#include <vector>

namespace velmora {

// The settings after the consistency rules, applied in this order: the Cauchy form (fcau 1, no grid
// search) expands about v0 = 0; k 0 collapses the dispersion range to the single value 0 and turns
// the reduced search off; k above 3 becomes 3; the simple grid search (grdsearch 1) turns off the
// reduced search, the given assignments and the Cauchy form and sets k to 1. Without the advanced
// settings (adv other than 1) every advanced switch is off. notices holds the line each announced
// override prints, in order.
//
// The advanced settings count only when they were read (adv 1): see advancedapplied.
struct Reconciled {
    int k = 0, fred = 0, fknown = 0, fcau = 0, grdsearch = 0, jsw = 0;
    // 1/lambda0 (a vacuum lambda0: referencewavenumber); -1 for lambda0 -1; 0 for lambda0 0 and the
    // Cauchy form
    wp v0 = 0;
    wp mindis = 0, maxdis = 0, idis = 0; // the dispersion range searched
    std::vector<std::string> notices;
};
Reconciled reconcile(const Settings& settings);

// The reference wavenumber v0 of a vacuum reference wavelength lambda0 (reference_vacuum_wavelength
// above 0): its wavenumber in the medium, w * ris(w) for w = 1/lambda0, the conversion every peak
// goes through; NaN for settings without the medium's coefficients.
wp referencewavenumber(const Settings& settings);

// The notice of a run whose reference wavelength is given by the keyword file's older key
// reference_wavelength: its scale, the vacuum wavelength it stands for and the newer key to write;
// "" for the other keys.
std::string referencenotice(const Settings& settings);

// The settings as a run uses them: with adv other than 1 the legacy run reads no advanced.in, so
// every advanced switch is off and every advanced value 0, whatever the settings hold; with adv 1
// the settings unchanged.
Settings advancedapplied(Settings settings);

// The largest work a run may ask for; resolvesearch refuses settings beyond these at start-up, so
// that no input makes a run work for long without a word or take memory out of proportion.
struct WorkLimits {
    // Points of one search axis (radius, RI or dispersion): round((max - min) / step) + 1.
    static constexpr wp gridcount = 1e7;
    // Score evaluations of one frame's search: the grid points (radii x RIs x dispersion values)
    // times the peaks of the largest frame; 1e9 take a few seconds on one core.
    static constexpr wp search = 1e9;
    // Values of the mode table, (nri + 2) x mode numbers x mode orders x 2 polarizations x 3
    // components: 2^27 doubles, 1 GiB.
    static constexpr wp tablevalues = 134217728;
    // The work of building the mode table: a position of mode number n costs about 1 + n / 1000
    // units (a unit, a position of a low mode number, takes about 7 microseconds on one core), so
    // 5e8 units are about an hour of processor time.
    static constexpr wp tablework = 5e8;
    // Frame numbers one frame loop visits (each prints its progress line).
    static constexpr long long framevisits = 10000000;
    // The largest mode number a search reaches is about m * x, the size parameter x =
    // 2*pi*radius*wavenumber at the largest radius times the largest relative RI m. Up to 1.5e5 (a
    // sphere some millimetres across in visible light) one resonance position takes below a
    // millisecond, so that the mode-number bounds of all 100 mode orders and a frame's fit take about
    // a second; the cost grows with the mode number, and beyond about 5e7 the closed-form start of
    // the bounds loses every digit.
    static constexpr wp modenumber = 1.5e5;
    // The relative RI the resonance model is made for: optical materials stay below about 4 relative
    // to air; far above, the medium's RI is wrong (a polynomial written for another unit).
    static constexpr wp relativeri = 10;
    // A positive reference wavelength lies within this factor of the peak list's wavelengths.
    static constexpr wp referencefactor = 10;
};

// Refuses, by an InputOutputError naming the file, the line, the setting and its value, settings
// the run cannot work with, in the order of the parameter file: sframe below 1; iframe 0; a search
// range whose limits or step are not finite, whose step is not positive, whose maximum is below its
// minimum or that has more than WorkLimits::gridcount points; a radius range or sphere RI range
// that does not lie above 0; mode orders outside 1..100 or minl above maxl; a negative k or ks; a
// lambda0 or medium coefficient that is not finite; with the reduced search, a radfact or rifact
// that is not a finite number above 0; jsw outside 0..2; with jsw 1 or 2, stored-table wavelengths
// that are not finite numbers above 0; fknown other than 0 or 1; a peak model other than 0 or 1; a
// file name (peak list, results base name, mode-table file) holding a control character. The checks
// see the reconciled values.
void validatesettings(const Settings& settings);

// The frame loop of the settings (their frame selection, or the separate one that replaces it) over
// a peak list whose last frame is that of its last peak or its `lastframe`, whichever is later,
// checked against it: refused (InputOutputError naming the setting) when it would visit a frame
// outside 1..last or more than WorkLimits::framevisits frame numbers. The list may hold no peak (the
// frames of spectra whose peaks are still to be found).
FrameLoop frameloop(const Settings& settings, const PeakList& peaks);

// Resolves the settings with their peak list: validatesettings, the frame loop checked against the
// peak list, the particle model and the RI function, the medium-scale wavenumbers, the relative RI range (the
// lower end divided by the larger and the upper end by the smaller of the medium RIs at the extreme
// wavenumbers, with as many grid points as the absolute range), the grid axes and the mode-number bounds.
// Every refusal throws InputOutputError naming the file and the setting (or the peak-list line), in this
// order: the frame loop (frames beyond the peak list, more than WorkLimits::framevisits frame numbers); a
// medium RI that is not above 0 at a peak or at the stored table's wavelengths; a sphere RI range wholly at
// or below the medium's RI (no mode is confined; a range only partly below gets a notice); a positive lambda0
// outside WorkLimits::referencefactor of the peaks' wavelengths; a peak whose size parameter at maxrad, times
// the largest relative RI (itself at most WorkLimits::relativeri), exceeds WorkLimits::modenumber, or that
// lies below the lowest resonance of the model (with the unit that would fit); the same for the stored
// table's wavelengths; a search beyond WorkLimits::search; and, once the mode-number bounds are known, a mode
// table beyond WorkLimits::tablevalues or, when it is to be built, WorkLimits::tablework.
struct ResolvedSearch {
    SearchPlan plan;
    FrameLoop frames;
    // The settings as resolved: a separate frame selection in place of sframe, fframe and iframe,
    // and every "auto" step chosen.
    Settings settings;
    // Notices of settings that are accepted but only partly usable, one line each, for the console.
    std::vector<std::string> notices;
};
ResolvedSearch resolvesearch(const Settings& settings, const PeakList& peaks);

// The resolve of a live run, which analyses frames as they are written and so cannot know its peak
// list in advance: as resolvesearch, with the stored table's wavelength range (tableshort ..
// tablelong, finite and above 0, or refused) in the place of the peak list's range wherever that
// one decides (the relative RI range, the steps given as "auto", the reference wavelength's check,
// the mode-number ranges, whatever the table mode). The plan holds no peaks, and the frame loop
// only its first frame and its step (a negative step is refused); the peaks of each frame are
// checked as they come by checkfollowedpeaks.
ResolvedSearch resolvelivesearch(const Settings& settings);

// Refuses, by an InputOutputError naming the peak's line, peaks of a live run that its plan cannot
// analyse: a wavelength more than WorkLimits::referencefactor outside the stored table's range, or
// a frame whose search would exceed WorkLimits::search.
void checkfollowedpeaks(const Settings& settings, const SearchPlan& plan, const PeakList& peaks);

// The peaks on the medium scale, grouped by frame, as a plan holds them, with their given modes when
// `known`; a medium RI that is not above 0 at a peak is refused naming its line.
RunPeaks mediumpeaks(const Settings& settings, const PeakList& peaks, bool known);

} // namespace velmora

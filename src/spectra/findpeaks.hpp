// From spectra to peaks: the peaks of every frame, found and fitted with their line shape.
//
// Per frame, on the pixels whose intensity is a number and whose wavelength lies in the window, put
// in increasing wavelength:
// 1. Baseline: the lower envelope by iterative peak clipping (snipbaseline, half width
//    `baselinewidth` pixels), subtracted.
// 2. Noise: the robust standard deviation of what remains (robustnoise).
// 3. Detection: every local maximum whose prominence (its height over the higher of the lowest
//    points on either side before a higher maximum, as scipy.signal.peak_prominences measures it,
//    and never over the baseline) is at least `minsnr` noise; of maxima closer than
//    `minseparation` pixels only the highest is kept. The width at half prominence starts the fit.
// 4. Fit: each peak with a Voigt profile (a Lorentzian convolved with a Gaussian instrument
//    function whose FWHM is `instrumentfwhm`, or fitted for each peak when that is 0) over three
//    of its widths on either side; peaks whose ranges overlap are fitted together, with a straight
//    local baseline (fitlines). A peak whose fitted height is below `minsnr` noise, or whose fit is
//    unusable, is left out and its group fitted again without it, until every remaining peak
//    stands.
// Frames are independent: the peaks of a frame do not depend on the other frames, nor on the
// number of threads.
#pragma once

#include "core/inputs.hpp"
#include "spectra/spectra.hpp"
#include "working_precision/working_precision.hpp"

#include <limits>
#include <span>
#include <vector>

namespace velmora {

// How peaks are found. The defaults work without options.
struct PeakOptions {
    wp instrumentfwhm = 0;   // FWHM of the Gaussian instrument function, wavelength units; 0: fitted
    wp minsnr = 5;           // least prominence and fitted height, in noise standard deviations
    wp minseparation = 3;    // least distance between two detected maxima, in pixels
    int baselinewidth = 100; // half width of the baseline's clipping, in pixels
    wp windowmin = 0;        // the wavelength window analysed
    wp windowmax = std::numeric_limits<wp>::infinity();
};

// A peak of a spectrum: its centre wavelength and the centre's standard deviation (sigma), the FWHM
// of its fitted profile and that FWHM's standard deviation, its amplitude (height above the
// baseline, intensity units) and its signal-to-noise ratio (amplitude over the noise's standard
// deviation).
struct FoundPeak {
    wp wavelength = 0, sigma = 0, fwhm = 0, fwhm_sigma = 0, amplitude = 0, snr = 0;
    wp instrumentfwhm = 0; // the FWHM of the Gaussian part of its profile, given or fitted
};

// The pixels of one spectrum that findpeaks analyses (intensity a number, wavelength in the window),
// in increasing wavelength, with the baseline it subtracts (steps 1 above); none for fewer than 5.
struct AnalysedPixels {
    std::vector<wp> wavelength, intensity, baseline;
};
AnalysedPixels analysedpixels(std::span<const wp> wavelength, std::span<const wp> intensity,
                              const PeakOptions& options);

// The peaks of one spectrum, in increasing wavelength. The pixels may come in increasing or
// decreasing wavelength; a pixel whose intensity is NaN is left out.
std::vector<FoundPeak> findpeaks(std::span<const wp> wavelength, std::span<const wp> intensity,
                                 const PeakOptions& options);

// The peaks of every frame of `spectra`, frames analysed on `threads` threads (at least 1), as a
// peak list in frame order, each frame's peaks in increasing wavelength, with the per-peak columns
// sigma, fwhm, fwhm_sigma, amplitude, snr and instrumentfwhm; `source` names the spectra.
PeakList findpeaks(const Spectra& spectra, const PeakOptions& options, int threads);

} // namespace velmora

// The widths of a frame's peaks against those of the modes assigned to them.
//
// A peak of a spectrum is its mode's Lorentzian line convolved with the instrument's Gaussian. The
// Lorentzian's full width is lambda (1/Q_rad + loss): the radiative width the particle model gives
// (-2 Im z in size parameter, lambda * dx / x in wavelength) and a loss common to every mode of the
// particle (the absorption of its material, 1/Q_abs, which the resonance model does not know). The
// instrument's Gaussian is one for every peak, but a peak's fitted one splits its width between
// Gaussian and Lorentzian only loosely (a broad line hides it): the instrument's FWHM is taken to lie
// between the least of the peaks' and their median, and a predicted width between the profiles of
// those two. The profile's FWHM is Olivero and Longbothum's fV = 0.5346 fL + sqrt(0.2166 fL^2 + fG^2), within
// 0.02 %. The frame's loss is the median, over the peaks of the chosen assignment, of what each measured
// width leaves beyond its mode's radiative width (its Lorentzian part by the same formula solved for
// fL), and never below 0: a wrong mode here and there does not move it. A peak's width disagrees
// with a mode when the predicted FWHM differs from the measured one by more than a threshold times
// sqrt(fwhm_sigma^2 + (0.05 fV)^2), the 5 % standing for the line shape's own approximations (a
// line of an elastic-scattering spectrum is not quite Lorentzian, a fitted instrument width not
// quite the instrument's, a broad line at the spectrum's edge fitted on a short baseline). The
// threshold is 3, or the point that one of the frame's n peaks of exact widths passes by chance
// with probability 0.001 (the normal's two-sided 0.001 / n point, Bonferroni: 4.1 for 20 peaks),
// whichever is larger, so that frames of many peaks are not judged by their one unlucky width. A
// peak whose mode is a thousand times narrower than its line, or whose line is narrower than its
// mode can be, is not that mode.
#pragma once

#include "analysis/plan.hpp"
#include "core/lineshape.hpp"
#include "core/modes.hpp"
#include "working_precision/working_precision.hpp"

#include <map>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

// The measured widths of peaks: per peak the FWHM of its fitted profile, that FWHM's standard
// deviation and the FWHM of the instrument's Gaussian, all in wavelength; empty when not known.
struct PeakWidths {
    std::span<const wp> fwhm, fwhmsigma, instrument;

    bool known(std::size_t count) const {
        return fwhm.size() == count && fwhmsigma.size() == count && instrument.size() == count && count > 0;
    }
};

// The widths of the peaks vexp (medium-scale wavenumbers, their vacuum wavelengths `wavelength`)
// judged for assignments near `chosen`, fitted at p: every mode's radiative width is taken at the
// relative RI the fit p gives at its peak, and asked of the model once per peak and mode.
class WidthJudge {
  public:
    WidthJudge(const SearchPlan& plan, std::span<const wp> vexp, std::span<const wp> wavelength,
               const PeakWidths& widths, std::span<const ModeAssignment> chosen, std::span<const wp> p);

    // Whether the peaks carry widths to judge by.
    bool active() const { return active_; }

    // The deviation of peak j's measured FWHM from the one mode `mode` predicts, in units of the
    // allowance above; 0 for a mode the model does not have.
    wp deviation(std::size_t j, const ModeAssignment& mode) const;

    // The width term of an assignment's misfit: the sum over its peaks of (|deviation| - threshold)^2
    // where the deviation is beyond the threshold, 0 where it is not (and 0 when not active). In the
    // units of a residual sum of squares weighted by the peaks' stated uncertainties.
    wp cost(std::span<const ModeAssignment> modes) const;

    // Whether some peak of the assignment disagrees with its mode.
    bool mismatch(std::span<const ModeAssignment> modes) const;

  private:
    wp radiative(std::size_t j, const ModeAssignment& mode) const; // Lorentzian FWHM, wavelength

    const SearchPlan& plan_;
    std::span<const wp> wavelength_;
    PeakWidths widths_;
    std::vector<wp> m_, x_; // per peak the fit's relative RI and observed size parameter
    wp loss_ = 0, threshold_ = 3, instrumentlow_ = 0, instrument_ = 0;
    bool active_ = false;
    mutable std::map<std::pair<std::size_t, ModeAssignment>, wp> widthof_;
};

} // namespace velmora

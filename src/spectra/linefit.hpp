// The least-squares fit of neighbouring lines of a spectrum together: a sum of Voigt profiles on a
// straight local baseline, by a dense Levenberg-Marquardt method with analytic derivatives and
// bounds on the parameters (Eigen for the linear algebra).
#pragma once

#include "working_precision/working_precision.hpp"

#include <span>
#include <vector>

namespace velmora {

// Where a line was seen, to start its fit: its centre, its height above the local baseline and
// its full width at half maximum, in the units of the spectrum.
struct LineStart {
    wp centre = 0, height = 0, fwhm = 0;
};

// A fitted line. centresd and fwhmsd are standard deviations from the fit's covariance, the inverse
// of J^T J scaled by the residual sum of squares over the degrees of freedom (as SciPy's curve_fit
// without absolute_sigma); amplitude is the line's height above the local baseline (the profile's
// maximum); gaussian and lorentzian are the two FWHMs of the profile. `usable` is false for a line
// whose fit gave no finite value, whose centre ran to the edge of the fitted pixels, or that
// coincides with another line of the group.
struct FittedLine {
    wp centre = 0, centresd = 0, fwhm = 0, fwhmsd = 0, amplitude = 0, gaussian = 0, lorentzian = 0;
    bool usable = false;
};

// Fits the lines `starts` to the pixels (x increasing, y the baseline-removed intensities) with the
// residuals weighted by 1 / noise. The Gaussian's FWHM is `instrumentfwhm` for every line when it
// is above 0, else fitted for each line. One fitted line per start, in the same order; all are
// unusable when the solver fails or there are fewer pixels than parameters.
std::vector<FittedLine> fitlines(std::span<const wp> x, std::span<const wp> y,
                                 const std::vector<LineStart>& starts, wp instrumentfwhm, wp noise);

} // namespace velmora

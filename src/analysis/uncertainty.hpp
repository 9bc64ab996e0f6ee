// Standard uncertainties of a frame's fitted radius and RI terms, from the final linearised
// least-squares problem of the fit.
//
// At the solution p every peak j has the residual r_j = 2 pi R v_j - x_j (observed minus resonance
// size parameter, x_j the exact position at the fitted relative RI m(v_j)) and the Jacobian row
//   J_j = (2 pi v_j, -q_j w_0j, ..., -q_j w_kj),   w_ij = (v_j - v0t)^e(i),
// q_j = dx/dm the slope of the exact position. With N peaks and K = k + 2 parameters the noise
// variance is estimated as sigma^2 = RSS / (N - K) and the covariance of p as sigma^2 (J^T J)^-1,
// the usual estimate for a least-squares fit whose noise is about equal for every peak (the
// noise of a measured wavelength differs by the square of the wavelength ratio across a window,
// some 20 % over 600..650 nm). On frames with known Gaussian noise (fitted - true) / sd then has
// a standard deviation close to that of Student's t with N - K degrees of freedom.
//
// Where the peaks state their standard deviations s_j (in medium-scale wavenumber; 2 pi R s_j in size
// parameter), the fit is weighted by them: the covariance is (J^T W J)^-1 with W = diag(1 / (2 pi R
// s_j)^2), times max(1, chi^2 / (N - K)), chi^2 = sum of (r_j / (2 pi R s_j))^2: the stated
// uncertainties are taken as they are unless the residuals show them too small.
#pragma once

#include "core/rifunction.hpp"
#include "working_precision/working_precision.hpp"

#include <limits>
#include <span>
#include <vector>

namespace velmora {

struct FitUncertainty {
    bool singular = false;      // J^T J cannot be inverted: the fit has no unique solution
    int dof = 0;                // N - K
    wp rss = 0;                 // residual sum of squares in size-parameter units
    std::vector<wp> covariance; // K x K row by row; NaN when dof < 1 or singular
    // chi^2 / dof of a weighted fit; NaN without stated uncertainties, when dof < 1 or singular.
    wp chi2reduced = std::numeric_limits<wp>::quiet_NaN();
};

// vexp: the frame's medium-scale wavenumbers; positions: x_j; slopes: q_j; p: the K = k + 2 fitted
// parameters of the RI function rif about v0t; sigma: the peaks' standard deviations in medium-scale
// wavenumber, or empty.
FitUncertainty fituncertainty(std::span<const wp> vexp, wp v0t, const RIFunction& rif, std::span<const wp> p,
                              std::span<const wp> positions, std::span<const wp> slopes,
                              std::span<const wp> sigma = {});

// The weights of residuals in size parameter at the radius `radius` for peaks of standard deviations
// sigma (medium-scale wavenumber), 1 / (2 pi radius sigma_j): a residual times its weight is in units
// of the peak's stated uncertainty. Empty for an empty sigma (peaks without stated uncertainties).
std::vector<wp> residualweights(std::span<const wp> sigma, wp radius);

// The Jacobian row of peak j of the fit above: the derivatives of 2 pi R v - x(m(v)) with respect
// to R and the RI terms, for a position of slope `slope`; written into row (K values).
void fitjacobianrow(wp v, wp v0t, const RIFunction& rif, wp slope, std::span<wp> row);

} // namespace velmora

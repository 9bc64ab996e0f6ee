// The outlier rule of a fitted frame: which peak, if any, lies so far from the fit of the others
// that it cannot be one of the frame's modes (a spurious peak, a maximum of interference, a peak of
// another mode that the search could not place).
//
// For every fitted peak i, the residual it would have in the fit of the other peaks, r(i) =
// r_i / (1 - h_ii), and the residuals of the others in that fit, r_j + h_ji r(i) (h the hat matrix
// J (J^T J)^-1 J^T of the fit's Jacobian: the exact leave-one-out update of a linear least-squares
// fit, which the fit is near its solution), are carried to wavelength (by lambda / x, per peak).
// The peak is judged against the noise of the others, the largest of:
//   - 1.4826 times the median |residual| of the others, times sqrt((n - 1) / (n - 1 - K)) for the
//     parameters their fit takes up: robust against a second far peak;
//   - the root mean square of the others' residuals over their n - 1 - K degrees of freedom;
//   - the peak's stated uncertainty, where the peak list gives one;
//   - a floor of 1e-9 of the wavelength, the precision of the positions themselves.
// The peak farthest out in those units is left out when it lies beyond both 5 times that noise and
// the point of Student's t with n - 1 - K degrees of freedom that n peaks of pure noise pass with
// probability 0.001 together (Bonferroni): 5.8 for 18 peaks and 4 parameters, 10 for 10 peaks and
// 3. Judging each peak by the fit of the others keeps the fit from absorbing the very residual that
// is judged; the t point keeps frames of few peaks, whose noise is poorly known, from losing peaks
// to chance (about one clean frame in 300 or fewer loses a peak, at any size). Nothing is judged
// unless two degrees of freedom remain without the peak.
#pragma once

#include "working_precision/working_precision.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

// 1.4826 times the median of the values' moduli: the standard deviation of normal noise, robust
// against a few values far out. 0 for no value.
wp robustscale(std::vector<wp> values);

// r: the fitted peaks' residuals in size parameter (observed minus predicted); j: the fit's Jacobian
// (rows x columns, row by row); scale: per peak the wavelength per size parameter, lambda / x; floor:
// the noise floor in wavelength; sigma: per peak the stated uncertainty in wavelength (empty, or 0
// where none is stated). Returns the place of the peak to leave out among the rows, or none.
std::optional<std::size_t> outlierpeak(std::span<const wp> r, std::span<const wp> j, int columns,
                                       std::span<const wp> scale, wp floor, std::span<const wp> sigma = {});

} // namespace velmora

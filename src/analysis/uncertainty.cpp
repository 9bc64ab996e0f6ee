/*
 * Turns a finished fit into the covariance of its radius and RI terms. One pass over the peaks
 * rebuilds residuals and Jacobian rows at the solution, scaling each row by its weight when the
 * peaks state uncertainties, and the least-squares solver then inverts the normal matrix. The
 * caller supplies positions and slopes already evaluated at p. The weight and Jacobian helpers
 * stand alone, so other fits can form the same rows.
 */
#include "analysis/uncertainty.hpp"

#include "adsolutions/leastsquares.hpp"
#include "core/numbers.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora {

// The radius and every sigma must be nonzero. A radius of 5000 and a sigma of 1e-7 give 1 / (2 pi
// 5000 1e-7), about 318.
std::vector<wp> residualweights(std::span<const wp> sigma, wp radius) {
    std::vector<wp> weights;
    weights.reserve(sigma.size());
    for (wp s : sigma) weights.push_back(1 / (twopi * radius * s));
    return weights;
}

void fitjacobianrow(wp v, wp v0t, const RIFunction& rif, wp slope, std::span<wp> row) {
    row[0] = twopi * v;
    const wp dv = v - v0t;
    // The minus sign comes from the residual subtracting the position. Degree 1 fills row[1] and
    // row[2], so the row needs degree + 2 elements.
    for (int i = 0; i <= rif.degree; ++i) row[static_cast<std::size_t>(i) + 1] = -slope * rif.basis(i, dv);
}

FitUncertainty fituncertainty(std::span<const wp> vexp, wp v0t, const RIFunction& rif, std::span<const wp> p,
                              std::span<const wp> positions, std::span<const wp> slopes,
                              std::span<const wp> sigma) {
    const int rows = static_cast<int>(vexp.size());
    const int columns = static_cast<int>(rif.parameters());
    const std::size_t width = static_cast<std::size_t>(columns);
    const bool weighted = sigma.size() == vexp.size();
    // Each peak's residual in units of its standard deviation in size parameter, 2 pi R sigma.
    const std::vector<wp> weights = residualweights(weighted ? sigma : std::span<const wp>{}, p[0]);
    std::vector<wp> j(static_cast<std::size_t>(rows) * width);
    FitUncertainty result;
    result.dof = rows - columns;
    wp chi2 = 0;
    for (int i = 0; i < rows; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const std::span<wp> row = std::span<wp>(j).subspan(at * width, width);
        fitjacobianrow(vexp[at], v0t, rif, slopes[at], row);
        const wp residual = twopi * p[0] * vexp[at] - positions[at];
        result.rss += residual * residual;
        // Without sigmas the weights vector is empty and must not be indexed.
        if (!weighted) continue;
        const wp weight = weights[at];
        for (wp& element : row) element *= weight;
        chi2 += (residual * weight) * (residual * weight);
    }
    const LeastSquares problem(j, rows, columns);
    result.singular = problem.singular();
    result.covariance.assign(width * width, std::numeric_limits<wp>::quiet_NaN());
    // Three peaks and three parameters leave dof 0: the covariance stays NaN and nothing is
    // divided by zero.
    if (result.singular || result.dof < 1) return result;
    if (weighted) result.chi2reduced = chi2 / result.dof;
    // Stated uncertainties are trusted unless the residuals say they are too small.
    const wp variance = weighted ? std::max(wp(1), result.chi2reduced) : result.rss / result.dof;
    result.covariance = problem.inverse();
    for (wp& element : result.covariance) element *= variance;
    return result;
}

} // namespace velmora

/*
 * One least-squares fit stands in for a refit without each peak in turn. Its inverse normal matrix
 * gives the hat matrix, whose diagonal turns a peak's residual into its leave-one-out value and
 * whose columns correct the other residuals. The per-peak scale then carries both to wavelength,
 * where the noise is measured and compared.
 */
#include "analysis/outliers.hpp"

#include "adsolutions/leastsquares.hpp"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

wp robustscale(std::vector<wp> values) {
    if (values.empty()) return 0;
    for (wp& value : values) value = std::fabs(value);
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    wp median = *middle;
    // nth_element leaves nothing larger before middle, so the greatest there is the lower central
    // value: moduli 1, 2, 3, 4 give (3 + 2) / 2 = 2.5.
    if (values.size() % 2 == 0) median = (median + *std::max_element(values.begin(), middle)) / 2;
    return 1.4826 * median;
}

std::optional<std::size_t> outlierpeak(std::span<const wp> r, std::span<const wp> j, int columns,
                                       std::span<const wp> scale, wp floor, std::span<const wp> sigma) {
    const std::size_t n = r.size(), k = static_cast<std::size_t>(columns);
    const int dof = static_cast<int>(n) - 1 - columns;
    if (dof < 2) return std::nullopt;
    const LeastSquares fit(j, static_cast<int>(n), columns);
    if (fit.singular()) return std::nullopt;
    const std::vector<wp> inverse = fit.inverse();
    // The hat matrix h = J (J^T J)^-1 J^T.
    std::vector<wp> h(n * n, 0);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) {
            wp sum = 0;
            for (std::size_t c = 0; c < k; ++c)
                for (std::size_t d = 0; d < k; ++d) sum += j[a * k + c] * inverse[c * k + d] * j[b * k + d];
            h[a * n + b] = sum;
        }
    const boost::math::students_t t(static_cast<wp>(dof));
    // The ratio is tested by modulus, so 0.0005 / n in each tail makes 0.001 / n per peak.
    const wp threshold = std::max<wp>(5, boost::math::quantile(boost::math::complement(t, 0.0005 / n)));

    std::optional<std::size_t> found;
    wp farthest = threshold;
    std::vector<wp> others;
    for (std::size_t i = 0; i < n; ++i) {
        const wp leverage = h[i * n + i];
        // At leverage 1 the peak alone fixes some parameter and the division below would fail; the
        // negated test also skips NaN.
        if (!(leverage < 1)) continue;
        const wp deleted = r[i] / (1 - leverage);
        others.clear();
        wp squares = 0;
        for (std::size_t o = 0; o < n; ++o) {
            if (o == i) continue;
            const wp residual = (r[o] + h[o * n + i] * deleted) * scale[o];
            others.push_back(residual);
            squares += residual * residual;
        }
        wp noise = std::max(
            {robustscale(others) * std::sqrt(static_cast<wp>(n - 1) / dof), std::sqrt(squares / dof), floor});
        if (i < sigma.size()) noise = std::max(noise, sigma[i]);
        const wp ratio = std::fabs(deleted * scale[i]) / noise;
        // As farthest starts at the threshold, found stays empty until a peak exceeds it; equal
        // ratios keep the earlier peak.
        if (ratio > farthest) {
            farthest = ratio;
            found = i;
        }
    }
    return found;
}

} // namespace velmora

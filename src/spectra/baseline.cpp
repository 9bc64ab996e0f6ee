/*
 * Estimates the smooth background beneath a spectrum's peaks by repeated clipping, and the noise
 * of a residual from the differences between neighbouring values. Both work on copies and leave
 * the caller's data unchanged.
 */
#include "spectra/baseline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace velmora {

namespace {

// Takes its own copy because nth_element reorders it; values must not be empty.
wp median(std::vector<wp> values) {
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const wp upper = values[half];
    if (values.size() % 2 == 1) return upper;
    // Everything before half is now no larger than upper, so its maximum is the lower middle
    // value: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
    return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half)) + upper) /
           2;
}

} // namespace

std::vector<wp> snipbaseline(std::span<const wp> intensity, int halfwidth) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(intensity.size());
    std::vector<wp> smooth(intensity.size());
    constexpr std::ptrdiff_t reach = 2;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        // At the ends the window stays centred, so that it does not lean on one side.
        const std::ptrdiff_t r = std::min({reach, i, n - 1 - i});
        wp sum = 0;
        for (std::ptrdiff_t j = i - r; j <= i + r; ++j) sum += intensity[static_cast<std::size_t>(j)];
        smooth[static_cast<std::size_t>(i)] = sum / static_cast<wp>(2 * r + 1);
    }
    std::vector<wp> next(smooth);
    // Each pass lowers a point to the mean of its neighbours p away if that is smaller: at p = 1
    // the 9 in 0, 0, 9, 0, 0 becomes 0. A pass reads only smooth, so its order of points does not
    // matter.
    for (std::ptrdiff_t p = 1; p <= halfwidth && 2 * p < n; ++p) {
        for (std::ptrdiff_t i = p; i < n - p; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            next[at] = std::min(
                smooth[at],
                (smooth[at - static_cast<std::size_t>(p)] + smooth[at + static_cast<std::size_t>(p)]) / 2);
        }
        std::copy(next.begin() + p, next.end() - p, smooth.begin() + p);
    }
    return smooth;
}

wp robustnoise(std::span<const wp> residual) {
    if (residual.size() < 3) return 0;
    std::vector<wp> differences(residual.size() - 1);
    for (std::size_t i = 0; i + 1 < residual.size(); ++i) differences[i] = residual[i + 1] - residual[i];
    std::vector<wp> deviations(differences.size());
    const wp centre = median(differences);
    for (std::size_t i = 0; i < differences.size(); ++i) deviations[i] = std::abs(differences[i] - centre);
    // For normal noise 1.4826 turns the median absolute deviation into a standard deviation; a
    // difference of two independent values spreads √2 wider than one, hence the division.
    return 1.482602218505602 * median(std::move(deviations)) / 1.4142135623730951;
}

} // namespace velmora

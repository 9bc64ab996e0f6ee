// The smooth background under a spectrum's peaks, and the noise of what remains.
#pragma once

#include "working_precision/working_precision.hpp"

#include <span>
#include <vector>

namespace velmora {

// The baseline of a spectrum sampled at increasing pixels: its lower envelope by iterative peak
// clipping (SNIP; Ryan et al., Nucl. Instrum. Methods B 34, 396 (1988)). The intensities are first
// smoothed by a running mean over 5 pixels, so that the clipping follows the noise's mean rather
// than its lowest points; then for p = 1, 2, ..., halfwidth every pixel i is replaced by the
// smaller of itself and the mean of the pixels i - p and i + p. Features narrower than about
// 2 halfwidth pixels are clipped away, broader ones are kept in the baseline; the ends (halfwidth
// pixels) take what the shrinking windows give them.
std::vector<wp> snipbaseline(std::span<const wp> intensity, int halfwidth);

// The standard deviation of white noise on a spectrum from which the baseline is removed, robustly:
// the median absolute deviation of the differences of neighbouring pixels, times 1.4826 / sqrt 2.
// Differences cancel what varies slowly and peaks occupy few pixels, so neither moves the median.
// 0 for fewer than 3 pixels.
wp robustnoise(std::span<const wp> residual);

} // namespace velmora

/*
 * Turns raw pixels into fitted peaks by a chain whose stages share one indexing: the wavelengths x
 * and the residual r, intensity less baseline, run in step. analysedpixels filters and orders the
 * pixels, maxima and separated reduce r to candidates, and the findpeaks of one spectrum merges
 * neighbouring candidates into groups for fitgroup to fit. Candidates must stay in increasing
 * pixel order throughout, since separated and the grouping loop compare neighbours in the list
 * only. The findpeaks of many frames runs this chain into one slot per frame and joins the slots
 * serially, so the threads share no output.
 */
#include "spectra/findpeaks.hpp"

#include "core/threads.hpp"

#include "spectra/baseline.hpp"
#include "spectra/linefit.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <numeric>

namespace velmora {

namespace {

// A detected maximum: its pixel, prominence and the interpolated wavelengths where it falls to half
// its prominence.
struct Candidate {
    // An index into the analysed pixels, after filtering and reversal, not into the caller's
    // spectrum.
    std::size_t pixel = 0;
    wp prominence = 0, left = 0, right = 0;
};

// The local maxima of r (a plateau counts once, at its middle) with their prominences.
std::vector<Candidate> maxima(std::span<const wp> x, const std::vector<wp>& r) {
    std::vector<Candidate> found;
    const std::size_t n = r.size();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // A maximum needs a strict rise before it and a strict fall after it, so neither the first
        // nor the last pixel can be one.
        if (!(r[i] > r[i - 1])) continue;
        std::size_t end = i;
        while (end + 1 < n && r[end + 1] == r[i]) ++end;
        // A plateau that rises further or reaches the last pixel is no maximum; the scan resumes
        // at the pixel after it.
        if (end + 1 >= n || !(r[end + 1] < r[i])) {
            i = end;
            continue;
        }
        // For r = 1 3 3 3 1 the plateau runs from i = 1 to end = 3 and the peak is pixel 2; an
        // even plateau takes the left of its two middles.
        const std::size_t peak = (i + end) / 2;
        i = end;
        // The lowest points on either side before a higher point (or the end of the spectrum).
        wp leftmin = r[peak], rightmin = r[peak];
        // Equal heights do not stop the walk: in 0 5 3 5 0 both tops look past the valley of 3
        // down to 0 and get the prominence 5.
        for (std::size_t k = peak; k-- > 0 && r[k] <= r[peak];) leftmin = std::min(leftmin, r[k]);
        for (std::size_t k = peak + 1; k < n && r[k] <= r[peak]; ++k) rightmin = std::min(rightmin, r[k]);
        Candidate c;
        c.pixel = peak;
        // The 0.0 keeps dips below the baseline from adding prominence: a top of 10 between minima
        // of -2 and -3 has 10, between -2 and 4 it has 6. A maximum at or below zero comes out
        // without prominence and is skipped.
        c.prominence = r[peak] - std::max({leftmin, rightmin, 0.0});
        if (!(c.prominence > 0)) continue;
        // The width at half prominence, interpolated between the pixels where r crosses it.
        const wp level = r[peak] - c.prominence / 2;
        // The level lies above the lowest point found on either side, so each walk meets its
        // crossing before a higher maximum. With r = 2 and 6 at x = 10 and 11 and a level of 5,
        // the left edge is 10 + 1 * 3 / 4 = 10.75.
        std::size_t k = peak;
        while (k > 0 && r[k] > level) --k;
        c.left = r[k] > level ? x[k] : x[k] + (x[k + 1] - x[k]) * (level - r[k]) / (r[k + 1] - r[k]);
        k = peak;
        while (k + 1 < n && r[k] > level) ++k;
        c.right = r[k] > level ? x[k] : x[k] - (x[k] - x[k - 1]) * (level - r[k]) / (r[k - 1] - r[k]);
        found.push_back(c);
    }
    return found;
}

// Of maxima closer than `separation` pixels, the highest (ties: the first) is kept.
std::vector<Candidate> separated(const std::vector<Candidate>& candidates, const std::vector<wp>& r,
                                 wp separation) {
    // Only the indices are sorted by height; the candidates stay in pixel order, which lets the
    // scans below stop at the first one far enough away.
    std::vector<std::size_t> order(candidates.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return r[candidates[a].pixel] > r[candidates[b].pixel];
    });
    std::vector<bool> removed(candidates.size(), false);
    for (std::size_t i : order) {
        // A removed maximum removes no others. With a separation of 3 and falling heights at
        // pixels 10, 12 and 14, pixel 10 removes 12, and 14 stays because it is 4 away from 10.
        if (removed[i]) continue;
        const wp at = static_cast<wp>(candidates[i].pixel);
        for (std::size_t k = i; k-- > 0 && at - static_cast<wp>(candidates[k].pixel) < separation;)
            removed[k] = true;
        for (std::size_t k = i + 1;
             k < candidates.size() && static_cast<wp>(candidates[k].pixel) - at < separation; ++k)
            removed[k] = true;
    }
    std::vector<Candidate> kept;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (!removed[i]) kept.push_back(candidates[i]);
    return kept;
}

// The lines of one group of overlapping peaks: fitted, and fitted again without the weakest line
// that does not stand, until all that remain do.
void fitgroup(std::span<const wp> x, const std::vector<wp>& r, std::size_t first, std::size_t last,
              std::vector<LineStart> starts, const PeakOptions& options, wp noise,
              std::vector<FoundPeak>& out) {
    const std::span<const wp> gx = x.subspan(first, last - first + 1);
    const std::span<const wp> gy(r.data() + first, last - first + 1);
    while (!starts.empty()) {
        // Every round starts again from the detected values, not from the last fit. The result has
        // one line per start in the same order, so `weakest` indexes both.
        const std::vector<FittedLine> lines = fitlines(gx, gy, starts, options.instrumentfwhm, noise);
        std::size_t weakest = 0;
        wp least = std::numeric_limits<wp>::infinity();
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // An unusable line ranks below every usable one, whose amplitude is positive, and so
            // goes first. The division relies on findpeaks having refused a noise of zero.
            const wp snr = lines[k].usable ? lines[k].amplitude / noise : -1;
            if (snr < least) {
                least = snr;
                weakest = k;
            }
        }
        // One line goes per round, because its neighbours change when fitted without it: of ratios
        // 12, 4 and -1 with a minimum of 5, only the -1 is dropped before the 4 is judged anew.
        if (least >= options.minsnr) {
            for (const FittedLine& line : lines)
                out.push_back({line.centre, line.centresd, line.fwhm, line.fwhmsd, line.amplitude,
                               line.amplitude / noise, line.gaussian});
            return;
        }
        starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(weakest));
    }
}

} // namespace

AnalysedPixels analysedpixels(std::span<const wp> wavelength, std::span<const wp> intensity,
                              const PeakOptions& options) {
    AnalysedPixels pixels;
    std::vector<wp>&x = pixels.wavelength, &y = pixels.intensity;
    for (std::size_t i = 0; i < wavelength.size() && i < intensity.size(); ++i) {
        // The negated comparison also drops a pixel whose wavelength is NaN.
        if (std::isnan(intensity[i]) ||
            !(wavelength[i] >= options.windowmin && wavelength[i] <= options.windowmax))
            continue;
        x.push_back(wavelength[i]);
        y.push_back(intensity[i]);
    }
    // The direction is read from the two end pixels alone, so the wavelengths must be monotonic;
    // both vectors turn together to keep the pixels paired.
    if (x.size() > 1 && x.front() > x.back()) {
        std::reverse(x.begin(), x.end());
        std::reverse(y.begin(), y.end());
    }
    if (x.size() < 5) return {};
    pixels.baseline = snipbaseline(y, options.baselinewidth);
    return pixels;
}

std::vector<FoundPeak> findpeaks(std::span<const wp> wavelength, std::span<const wp> intensity,
                                 const PeakOptions& options) {
    const AnalysedPixels pixels = analysedpixels(wavelength, intensity, options);
    const std::vector<wp>&x = pixels.wavelength, &y = pixels.intensity, &baseline = pixels.baseline;
    std::vector<FoundPeak> peaks;
    if (x.size() < 5) return peaks;

    std::vector<wp> r(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) r[i] = y[i] - baseline[i];
    const wp noise = robustnoise(r);
    // A flat residual has no noise to measure against: the threshold would be zero and the ratios
    // would divide by zero. The negated test catches NaN too.
    if (!(noise > 0)) return peaks;

    std::vector<Candidate> candidates;
    // The threshold comes before separated, which ranks by height: a faint bump on a high shoulder
    // must not displace a neighbour that passes.
    for (const Candidate& c : maxima(x, r))
        if (c.prominence >= options.minsnr * noise) candidates.push_back(c);
    candidates = separated(candidates, r, options.minseparation);

    // Each peak's fitted pixels: three widths on either side, at least four pixels; overlapping
    // ranges make one group.
    const std::size_t n = x.size();
    std::size_t group = 0;
    while (group < candidates.size()) {
        // n and 0 are the neutral starts for the minimum and maximum below.
        std::size_t first = n, last = 0, end = group;
        std::vector<LineStart> starts;
        for (; end < candidates.size(); ++end) {
            const Candidate& c = candidates[end];
            const wp width = std::max(c.right - c.left, 0.0);
            const std::size_t p = c.pixel;
            std::size_t lo =
                static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), x[p] - 3 * width) - x.begin());
            std::size_t hi =
                static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), x[p] + 3 * width) - x.begin());
            // With p = 50 and three widths covering only 2 pixels, the range 48 to 52 grows to 46
            // to 54; near the ends it is cut to the spectrum. `hi` is made inclusive, as
            // upper_bound points one past.
            lo = std::min(lo, p >= 4 ? p - 4 : 0);
            hi = std::max(hi == 0 ? 0 : hi - 1, std::min(p + 4, n - 1));
            // One shared pixel is enough to join: after a range of 40 to 60, one starting at 60
            // joins and one starting at 61 opens the next group. The first candidate always
            // enters, so every pass advances.
            if (end > group && lo > last) break;
            first = std::min(first, lo);
            last = std::max(last, hi);
            starts.push_back({x[p], c.prominence, width});
        }
        fitgroup(x, r, first, last, std::move(starts), options, noise, peaks);
        group = end;
    }
    // Fitted centres may move past one another, so the order of detection is not enough.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const FoundPeak& a, const FoundPeak& b) { return a.wavelength < b.wavelength; });
    return peaks;
}

PeakList findpeaks(const Spectra& spectra, const PeakOptions& options, int threads) {
    std::vector<std::vector<FoundPeak>> perframe(spectra.frames.size());
    const long long count = static_cast<long long>(spectra.frames.size());
    // A frame that fails ends the loop; its exception is the loop's.
    parallelfor(std::max(threads, 1), count, [&](long long f) {
        const Spectra::Frame& frame = spectra.frames[static_cast<std::size_t>(f)];
        perframe[static_cast<std::size_t>(f)] =
            findpeaks(spectra.wavelength(frame), frame.intensity, options);
    });

    PeakList list;
    list.source = spectra.source;
    // Every column gets one entry per peak, so one index describes the same peak in all of them.
    for (std::size_t f = 0; f < perframe.size(); ++f) {
        for (const FoundPeak& peak : perframe[f]) {
            list.frame.push_back(spectra.frames[f].number);
            list.wavelength.push_back(peak.wavelength);
            list.line.push_back(0);
            list.sigma.push_back(peak.sigma);
            list.fwhm.push_back(peak.fwhm);
            list.fwhm_sigma.push_back(peak.fwhm_sigma);
            list.amplitude.push_back(peak.amplitude);
            list.snr.push_back(peak.snr);
            list.instrumentfwhm.push_back(peak.instrumentfwhm);
        }
    }
    return list;
}

} // namespace velmora

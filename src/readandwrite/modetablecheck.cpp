/*
 * Checks a stored mode table against the sphere model and the run's RI grid and mode ranges, and
 * throws InputOutputError at the first disagreement. checkmodetable is the quick test: it
 * recomputes only the outermost modes at the two ends of the grid. provemodetable goes through the
 * whole table: first the order of the positions, then a recomputed sample of them, and last the
 * slopes and intercepts, which it derives from the stored positions. In both, RI point 1 lies at
 * minri, and points 0 and nri + 1 lie one step outside the run's range. Neither function changes
 * the table or calls the other.
 */
#include "readandwrite/modetablefile.hpp"

#include "core/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "resonances/spheremodel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmora {

// The cost stays small whatever the size of the grid: for orders 1 to 3 there are at most 2 RI
// points x 3 orders x 2 mode numbers x 2 polarizations = 24 comparisons.
void checkmodetable(const ModeTable& modetable, const ModeRanges& modes, int nri, wp minri, wp iri,
                    const SphereModel& model, const std::string& filename) {
    // The two end points depend on minri, iri and nri together. With minri 1.3, iri 0.01 and nri 5
    // they lie at 1.29 and 1.35, so a grid with another start or step differs in at least one of
    // them.
    for (int m : {0, nri + 1}) {
        const wp cri = static_cast<wp>(m - 1) * iri + minri;
        for (int l = modes.minl; l <= modes.maxl; ++l) {
            // An order can have no mode numbers in its range; its lowest and highest then bound
            // nothing that could be compared.
            if (modes.lowest(l) > modes.highest(l)) continue;
            for (int n : {modes.lowest(l), modes.highest(l)}) {
                for (int t = 0; t <= 1; ++t) {
                    // The last index selects the quantity: 1 is the position, 2 the slope and 3
                    // the intercept.
                    const wp stored = modetable(m, n, l, t, 1);
                    const wp computed = model.peak({n, l, t}, cri);
                    // Equal NaNs (no resonance at this RI) agree; anything else must match closely.
                    const bool agree = (std::isnan(stored) && std::isnan(computed)) ||
                                       std::fabs(stored - computed) <= 1e-9 * std::fabs(computed);
                    // If just one of the two is NaN, the comparison with the tolerance is false
                    // and the table is refused. The tolerance is relative: for a position of 50 it
                    // is 5e-8.
                    if (!agree)
                        throw InputOutputError(
                            filename,
                            "the stored table does not belong to this run: the position of mode n " +
                                freeformtext(n) + ", l " + freeformtext(l) + ", " + (t == 0 ? "TE" : "TM") +
                                " at relative RI " + freeformtext(cri) + " is " + freeformtext(stored) +
                                " in the file but " + freeformtext(computed) +
                                " by computation; the file was written for another RI grid or other "
                                "mode ranges (write it anew with jsw 1)");
                }
            }
        }
    }
}

} // namespace velmora

namespace velmora {

namespace {

std::string mode(int n, int l, int t, wp cri) {
    return "mode n " + freeformtext(n) + ", l " + freeformtext(l) + ", " + (t == 0 ? "TE" : "TM") +
           " at relative RI " + freeformtext(cri);
}

// Adds the same advice to each reason. It never returns, so the checks below need no branch after
// calling it.
[[noreturn]] void refuse(const std::string& filename, const std::string& reason) {
    throw InputOutputError(filename, reason + " (write it anew with jsw 1)");
}

// Equal up to the rounding of a build on another compiler: the build's arithmetic, redone here, gives
// the same bits.
bool close(wp stored, wp computed, wp scale) {
    // NaN agrees only with NaN, which is what a slope becomes when a neighbouring position is NaN.
    if (std::isnan(stored) || std::isnan(computed)) return std::isnan(stored) && std::isnan(computed);
    // The test for equality comes first because two equal infinities have a NaN difference, which
    // would fail the second test.
    return stored == computed || std::fabs(stored - computed) <= 1e-12 * scale;
}

} // namespace

void provemodetable(const ModeTable& modetable, const ModeRanges& modes, int nri, wp minri, wp iri,
                    const SphereModel& model, const std::string& filename) {
    const auto ri = [&](int m) { return static_cast<wp>(m - 1) * iri + minri; };

    // Positions: NaN only where the model gives NaN, otherwise increasing with the mode number.
    for (int m = 0; m <= nri + 1; ++m)
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int t = 0; t <= 1; ++t) {
                // NaN means that no position has been seen yet. It starts afresh for each RI
                // point, order and polarization, since the positions are compared only within such
                // a series.
                wp previous = std::nan("");
                int previousn = 0;
                for (int n = modes.lowest(l); n <= modes.highest(l); ++n) {
                    const wp x = modetable(m, n, l, t, 1);
                    if (std::isnan(x)) {
                        // The model is asked only where the file holds NaN, which spares this full
                        // pass from computing each position.
                        const wp computed = model.peak({n, l, t}, ri(m));
                        if (!std::isnan(computed))
                            refuse(filename,
                                   "the stored table does not belong to this run: the position of " +
                                       mode(n, l, t, ri(m)) + " is NaN in the file but " +
                                       freeformtext(computed) + " by computation");
                        // `previous` is left as it is, so the comparison reaches across the gap:
                        // in 10, NaN, 12 the 12 is compared with the 10.
                        continue;
                    }
                    // Written as a negated > so that two equal positions are refused as well.
                    if (!std::isnan(previous) && !(x > previous))
                        refuse(filename, "the stored table is damaged: the position of " +
                                             mode(n, l, t, ri(m)) + " is " + freeformtext(x) +
                                             ", not above the " + freeformtext(previous) +
                                             " of mode number " + freeformtext(previousn) +
                                             ", but positions increase with the mode number");
                    previous = x;
                    previousn = n;
                }
            }

    // A sample of positions spread evenly over the file order, the first and the last among them.
    std::vector<std::array<int, 3>> entries; // (l, n, t) of one RI point, in file order
    // The nesting of these loops fixes what an entry's index means, and the sampling below relies
    // on it.
    for (int l = modes.minl; l <= modes.maxl; ++l)
        for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
            for (int t = 0; t <= 1; ++t) entries.push_back({l, n, t});
    const std::size_t total = entries.size() * static_cast<std::size_t>(nri + 2);
    const std::size_t samples = std::min<std::size_t>(total, 256);
    for (std::size_t j = 0; j < samples && total > 0; ++j) {
        // Spreads the samples from index 0 to total - 1: with 1000 positions and 256 samples, j =
        // 1 gives 999 / 255 = 3 and j = 255 gives 999. Up to 256 positions, each one is checked. A
        // single sample is handled apart, as it would divide by zero.
        const std::size_t at = samples == 1 ? 0 : j * (total - 1) / (samples - 1);
        // The quotient is the RI point and the remainder the entry within it: with 4 entries per
        // point, index 9 is entry 1 of point 2.
        const int m = static_cast<int>(at / entries.size());
        const auto [l, n, t] = entries[at % entries.size()];
        const wp stored = modetable(m, n, l, t, 1);
        const wp computed = model.peak({n, l, t}, ri(m));
        const bool agree = (std::isnan(stored) && std::isnan(computed)) ||
                           std::fabs(stored - computed) <= 1e-9 * std::fabs(computed);
        if (!agree)
            refuse(filename,
                   "the stored table does not belong to this run: the position of " + mode(n, l, t, ri(m)) +
                       " is " + freeformtext(stored) + " in the file but " + freeformtext(computed) +
                       " by computation; the file was written for another RI grid or other mode ranges, "
                       "or changed");
    }

    // Slopes and intercepts: the central differences and tangents of the positions.
    for (int m = 1; m <= nri; ++m)
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) {
                    const wp x = modetable(m, n, l, t, 1);
                    // Needs a neighbour on both sides, which is why the loop runs from 1 to nri
                    // and the table has the two outer points. Positions of 50 and 48.2 around a
                    // point, with iri 0.01, give -1.8 / 0.02 = -90.
                    const wp slope =
                        (modetable(m + 1, n, l, t, 1) - modetable(m - 1, n, l, t, 1)) / (iri + iri);
                    // The tangent's value at RI 0: a position of 49 at RI 1.33 with slope -90
                    // gives 49 + 119.7 = 168.7.
                    const wp intercept = x - ri(m) * slope;
                    const wp storedslope = modetable(m, n, l, t, 2),
                             storedintercept = modetable(m, n, l, t, 3);
                    if (!close(storedslope, slope, std::fabs(slope)))
                        refuse(filename, "the stored table is damaged: the slope of " + mode(n, l, t, ri(m)) +
                                             " is " + freeformtext(storedslope) + " in the file but " +
                                             freeformtext(slope) + " from its positions");
                    // The scale is the sum of both terms' sizes and not the intercept itself,
                    // because the terms can nearly cancel: 120 - 119.7 leaves 0.3, while the
                    // rounding error goes with the size of 120.
                    if (!close(storedintercept, intercept, std::fabs(x) + std::fabs(ri(m) * slope)))
                        refuse(filename, "the stored table is damaged: the intercept of " +
                                             mode(n, l, t, ri(m)) + " is " + freeformtext(storedintercept) +
                                             " in the file but " + freeformtext(intercept) +
                                             " from its position and slope");
                }
}

} // namespace velmora

// Mode-number bounds: the model's estimate of the mode numbers at the extreme size parameters, then
// widening with the model's peaks until both polarizations lie outside the limits.
#include "analysis/bounds.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"

#include <climits>
#include <cmath>

namespace velmora {

namespace {

// Smallest and largest entry, NaN entries passed over; NaN when there is no other entry.
void extremes(std::span<const wp> v, wp& low, wp& high) {
    low = high = std::nan("");
    for (wp x : v) {
        if (std::isnan(x)) continue;
        if (std::isnan(low) || x < low) low = x;
        if (std::isnan(high) || x > high) high = x;
    }
}

void requirefinite(const std::string& source, const char* which, wp x, const char* radius, wp rad,
                   const char* wavenumber, wp v) {
    if (std::isfinite(x)) return;
    throw InputOutputError(source, std::string("the ") + which + " size parameter of the search, 2*pi*" +
                                       radius + "*" + wavenumber + " = 2*pi*" + shown(rad) + "*" + shown(v) +
                                       ", is " + shown(x) + ", but it must be finite");
}

// Where the bounds place a mode: its peak, or where a mode has a resonance but no peak of its own
// (a low-Q mode of the scattering model) its resonance position, next to which its peak would lie,
// so that the widening does not go on through every such mode down to mode number 2. A model
// whose peaks are its resonance positions gets the same bounds either way.
wp boundposition(const SphereModel& model, int n, int l, wp ri, int t) {
    const wp x = model.peak({n, l, t}, ri);
    return std::isnan(x) ? model.resonance({n, l, t}, ri).real() : x;
}

// A NaN position means that the mode does not exist (the model finds no resonance of that order):
// it does not stop the downward widening, which goes on to the mode numbers below it.
bool above(const SphereModel& model, int n, int l, wp ri, int t, wp x) {
    return !(boundposition(model, n, l, ri, t) <= x);
}
bool below(const SphereModel& model, int n, int l, wp ri, int t, wp x) {
    return boundposition(model, n, l, ri, t) < x;
}

// Start of a range, one mode number outside the model's estimate, kept within 2 .. INT_MAX - 1 so
// that the widening loops neither leave the defined positions nor overflow.
int start(int estimate, int offset) {
    const long long n = static_cast<long long>(estimate) + offset;
    return static_cast<int>(n < 2 ? 2 : n > INT_MAX - 1 ? INT_MAX - 1 : n);
}

// Moves n from `from` in the direction `step` (-1 or 1) while `inside(n)` holds, never past
// `limit`: the first mode numbers one at a time (the usual case, since the start is within a mode
// number or two of the end), then in strides that double and a bisection between the last n that
// held and the first that did not. Positions increase with the mode number, so the strides end where
// the single steps would; they keep a far start (an xton estimate that lost its digits) from costing
// one resonance calculation per mode number.
template <typename Inside> int widen(int from, int step, int limit, Inside inside) {
    const auto beyond = [&](long long n) { return step < 0 ? n < limit : n > limit; };
    long long n = from;
    for (int single = 0; single < 8; ++single) {
        if (n == limit || !inside(static_cast<int>(n))) return static_cast<int>(n);
        n += step;
    }
    // n still to be tested; `held` is the last n known to hold.
    long long held = n - step, stride = 1;
    for (;;) {
        if (beyond(n)) n = limit;
        if (!inside(static_cast<int>(n))) break;
        if (n == limit) return limit;
        held = n;
        stride *= 2;
        n = held + stride * step;
    }
    // inside(held) holds and inside(n) does not: bisect to the first n that does not.
    while ((n - held) * step > 1) {
        const long long middle = held + (n - held) / 2;
        if (inside(static_cast<int>(middle)))
            held = middle;
        else
            n = middle;
    }
    return static_cast<int>(n);
}

} // namespace

ModeRanges bounds(const SphereModel& model, wp minrad, wp maxrad, wp minri, wp maxri, int minl, int maxl,
                  std::span<const wp> vexp, const std::string& source) {
    wp vmin = 0, vmax = 0;
    extremes(vexp, vmin, vmax);
    const wp xmax = vmax * (twopi * maxrad);
    const wp xmin = vmin * (twopi * minrad);
    requirefinite(source, "largest", xmax, "maxrad", maxrad, "(largest wavenumber)", vmax);
    requirefinite(source, "smallest", xmin, "minrad", minrad, "(smallest wavenumber)", vmin);

    ModeRanges ranges;
    ranges.minl = minl;
    ranges.maxl = maxl;
    for (int l = minl; l <= maxl; ++l) {
        const int low = widen(start(model.estimatemode(xmin, minri, l), -1), -1, 2, [&](int n) {
            return above(model, n, l, minri, 0, xmin) || above(model, n, l, minri, 1, xmin);
        });
        const int high = widen(start(model.estimatemode(xmax, maxri, l), 1), 1, INT_MAX - 1, [&](int n) {
            return below(model, n, l, maxri, 0, xmax) || below(model, n, l, maxri, 1, xmax);
        });
        ranges.minn.push_back(low);
        ranges.maxn.push_back(high);
    }
    return ranges;
}

} // namespace velmora

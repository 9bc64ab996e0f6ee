// Mode-number bounds: the closed-form inverse of the two leading terms of the asymptotic resonance
// position, then widening with the full positions until both polarizations lie outside the limits.
#include "analysis/bounds.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "resonances/mieres.hpp"

#include <climits>
#include <cmath>

namespace velmora {

int xton(wp x, wp m, wp ar) {
    const wp ar3 = ar * ar * ar;
    const wp ar6 = ar * ar * ar * ar * ar * ar;
    const wp ar9 = ar * ar * ar * ar * ar * ar * ar * ar * ar;
    const wp a =
        1.7320508075688772 * std::sqrt(27.0 * ar6 * (m * m) * (x * x) + 2.0 * ar9) - 9.0 * ar3 * m * x;
    const wp a13 = std::pow(a, 1.0 / 3.0);
    const wp nu = m * x - ar3 / (1.8171205928321397 * a13) + a13 / 3.3019272488946263;
    const wp n = std::round(nu - 0.5);
    if (std::isnan(n)) return 0;
    if (n <= INT_MIN) return INT_MIN;
    if (n >= INT_MAX) return INT_MAX;
    return static_cast<int>(n);
}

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

// A NaN position means that the mode does not exist (mieres finds no resonance of that order):
// it does not stop the downward widening, which goes on to the mode numbers below it.
bool above(int n, wp ar, wp ri, int t, wp x) {
    return !(mieres(n, ar, ri, t).real() <= x);
}
bool below(int n, wp ar, wp ri, int t, wp x) {
    return mieres(n, ar, ri, t).real() < x;
}

// Start of a range, one mode number outside the xton estimate, kept within 2 .. INT_MAX - 1 so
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

ModeRanges bounds(wp minrad, wp maxrad, wp minri, wp maxri, int minl, int maxl, std::span<const wp> vexp,
                  const AiryZeros& airy, const std::string& source) {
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
        const wp ar = airy[l];
        const int low = widen(start(xton(xmin, minri, ar), -1), -1, 2, [&](int n) {
            return above(n, ar, minri, 0, xmin) || above(n, ar, minri, 1, xmin);
        });
        const int high = widen(start(xton(xmax, maxri, ar), 1), 1, INT_MAX - 1, [&](int n) {
            return below(n, ar, maxri, 0, xmax) || below(n, ar, maxri, 1, xmax);
        });
        ranges.minn.push_back(low);
        ranges.maxn.push_back(high);
    }
    return ranges;
}

} // namespace velmora

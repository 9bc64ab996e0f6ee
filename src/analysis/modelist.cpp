#include "analysis/modelist.hpp"

#include "analysis/bounds.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "resonances/medium.hpp"
#include "resonances/spheremodel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace velmora {

namespace {

// Mode numbers whose Bessel orders stay below 32768, where the Bessel functions keep their full
// accuracy, and a bound on the work of one listing (about a second).
constexpr int largestorder = 32000;
constexpr long long largestcount = 20000;

std::string formatted(const char* format, wp value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A listing's input is refused as an input error without a file: its caller names where the input
// came from (the line of velmora-calc modes, the Python call).
[[noreturn]] void refuse(const std::string& reason) {
    throw InputOutputError("", reason);
}

// The polynomial c0 + c1*x + ... and its derivative at x, by Horner's rule.
wp polynomial(const std::vector<wp>& c, wp x) {
    wp sum = 0;
    for (std::size_t j = c.size(); j-- > 0;) sum = sum * x + c[j];
    return sum;
}
wp slope(const std::vector<wp>& c, wp x) {
    wp sum = 0;
    for (std::size_t j = c.size(); j-- > 1;) sum = sum * x + static_cast<wp>(j) * c[j];
    return sum;
}

void checkwindow(wp lambdamin, wp lambdamax, int lmax) {
    if (!(lambdamin > 0)) refuse("lambdamin must be positive");
    if (!(lambdamax >= lambdamin && std::isfinite(lambdamax)))
        refuse("lambdamax must be finite and not below lambdamin");
    if (lmax < 1 || lmax > 100)
        refuse("lmax is " + std::to_string(lmax) + ", but mode orders must lie within 1..100");
}

// The mode-number ranges of the window, refused when they hold more modes than one listing takes.
ModeRanges windowranges(const SphereModel& model, wp radius, wp relmin, wp relmax, int lmax,
                        const std::vector<wp>& wavenumbers, const char* sizeparameter) {
    ModeRanges ranges;
    try {
        ranges = bounds(model, radius, radius, relmin, relmax, 1, lmax, wavenumbers, "input");
    } catch (const InputOutputError&) {
        refuse(std::string("the window's size parameters ") + sizeparameter + " are not finite");
    }
    const long long count = ranges.count();
    if (count > largestcount)
        refuse("the window spans " + std::to_string(count) +
               " mode numbers over the mode orders, more than " + std::to_string(largestcount) +
               "; narrow it");
    return ranges;
}

void farorders() {
    refuse("the window reaches mode numbers above " + std::to_string(largestorder) +
           ", beyond the full accuracy of the Bessel functions");
}

// The relative form: one size parameter per mode, x = 2 pi radius medri / lambda.
std::vector<ListedMode> relativemodes(const SphereInMedium& s, wp lambdamin, wp lambdamax, int lmax) {
    if (!(s.radius > 0 && std::isfinite(s.radius))) refuse("radius must be positive and finite");
    if (!(s.relri > 1 && std::isfinite(s.relri)))
        refuse("relri must be greater than 1 (a sphere of lower relative RI confines no light)");
    if (s.medium.size() != 1) refuse("a relative RI needs a constant medium RI, one term");
    const wp medri = s.medium[0];
    if (!(medri > 0 && std::isfinite(medri))) refuse("medri must be positive and finite");
    checkwindow(lambdamin, lambdamax, lmax);
    if (s.relri * twopi * s.radius * medri / lambdamin > largestorder) farorders();

    const std::shared_ptr<const SphereModel> shared = spheremodel(Medium{{medri}}, s.peaks);
    const SphereModel& model = *shared;
    const ModeRanges ranges =
        windowranges(model, s.radius, s.relri, s.relri, lmax, {medri / lambdamax, medri / lambdamin},
                     "2*pi*radius*medri/lambda");
    std::vector<ListedMode> modes;
    const wp scale = twopi * s.radius * medri;
    for (int l = 1; l <= lmax; ++l)
        for (int n = ranges.lowest(l); n <= ranges.highest(l); ++n)
            for (int t = 0; t <= 1; ++t) {
                const cwp z = model.resonance({n, l, t}, s.relri);
                const wp x = peakof(model, s.peaks, {n, l, t}, s.relri, z);
                const wp wavelength = scale / x;
                if (!(x > 0) || !(wavelength >= lambdamin && wavelength <= lambdamax)) continue;
                // The full linewidth -2 Im z in size parameter, carried to wavelength by
                // d(lambda) = lambda dx / x.
                const bool resolved = widthresolved(z);
                const wp width = resolved ? -2 * z.imag() : resolvablewidth;
                modes.push_back({n, l, t, wavelength, wavelength * width / x, x / width, resolved});
            }
    return modes;
}

// The absolute form: the relative RI, and with it each mode's size parameter, changes with the
// wavelength at which the mode is seen.
// The root of f between a and b, where f changes sign, by the Illinois form of false position (an
// end that stays twice in a row has its value halved, so that both ends close in), until the
// bracket is as narrow as the rounding of the wavelengths; NaN when f is NaN inside.
template <typename F> wp bracketedroot(const F& f, wp a, wp fa, wp b, wp fb) {
    int side = 0;
    for (int k = 0; k < 200 && std::fabs(b - a) > 4e-16 * std::fabs(b); ++k) {
        const wp c = (a * fb - b * fa) / (fb - fa), fc = f(c);
        if (std::isnan(fc)) return fc;
        if (fc == 0) return c;
        if ((fc > 0) == (fb > 0)) {
            b = c, fb = fc;
            if (side == -1) fa /= 2;
            side = -1;
        } else {
            a = c, fa = fc;
            if (side == 1) fb /= 2;
            side = 1;
        }
    }
    return 0.5 * (a + b);
}

// The roots of f in lo..hi: one in every step of a grid of 16 over the window where f changes sign.
// NaN values bracket nothing; `gaps` tells whether f was NaN at a point of the grid, where a root
// may hide.
template <typename F> std::vector<wp> windowroots(const F& f, wp lo, wp hi, bool& gaps) {
    constexpr int steps = 16;
    std::vector<wp> roots;
    wp a = lo, fa = f(lo);
    gaps = std::isnan(fa);
    if (fa == 0) roots.push_back(a);
    for (int i = 1; i <= steps; ++i) {
        const wp b = i == steps ? hi : lo + (hi - lo) * i / steps, fb = f(b);
        gaps = gaps || std::isnan(fb);
        if (fb == 0) roots.push_back(b);
        if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0))
            if (const wp root = bracketedroot(f, a, fa, b, fb); !std::isnan(root)) roots.push_back(root);
        a = b, fa = fb;
    }
    return roots;
}

std::vector<ListedMode> absolutemodes(const SphereInMedium& s, wp lambdamin, wp lambdamax, int lmax,
                                      std::vector<std::string>* notices) {
    if (!(s.radius > 0 && std::isfinite(s.radius))) refuse("radius must be positive and finite");
    checkwindow(lambdamin, lambdamax, lmax);
    if (s.medium.empty()) refuse("the medium RI needs at least one term");
    const std::shared_ptr<const SphereModel> shared = spheremodel(Medium{s.medium}, s.peaks);
    const SphereModel& model = *shared;
    if (s.sphere.size() > 1 && !(s.lambda0 >= 0 && std::isfinite(s.lambda0)))
        refuse("lambda0 is " + formatted("%g", s.lambda0) + ", but it must be 0 or positive and finite");
    const wp v0 = s.lambda0 > 0 ? 1 / s.lambda0 : 0;
    const auto sphere = [&](wp v) { return polynomial(s.sphere, v - v0); };

    // The relative RI and the medium-scale wavenumbers over the window, sampled densely enough for
    // the low-degree polynomials of the media.
    constexpr int samples = 64;
    const wp vlow = 1 / lambdamax, vhigh = 1 / lambdamin;
    wp relmin = 0, relmax = 0;
    std::vector<wp> scaled;
    for (int i = 0; i <= samples; ++i) {
        const wp w = vlow + (vhigh - vlow) * i / samples, medium = model.medium().ri(w);
        const wp relative = sphere(w) / medium;
        if (!(medium > 0 && std::isfinite(medium)))
            refuse("the medium RI is " + formatted("%g", medium) + " at wavelength " +
                   formatted("%g", 1 / w) + ", but it must be positive");
        if (!(relative > 1 && std::isfinite(relative)))
            refuse("the sphere's RI relative to the medium is " + formatted("%g", relative) +
                   " at wavelength " + formatted("%g", 1 / w) +
                   ", but it must be greater than 1 (a sphere of lower relative RI confines no light)");
        relmin = i == 0 ? relative : std::min(relmin, relative);
        relmax = i == 0 ? relative : std::max(relmax, relative);
        scaled.push_back(w * medium);
    }
    const wp highest = *std::max_element(scaled.begin(), scaled.end());
    if (relmax * twopi * s.radius * highest > largestorder) farorders();
    const ModeRanges ranges =
        windowranges(model, s.radius, relmin, relmax, lmax, scaled, "2*pi*radius*n_medium/lambda");

    const wp scale = twopi * s.radius;
    // The wavelength at which the mode's condition 2 pi a n_medium(1/lambda) / lambda = Re z(m(1/lambda))
    // holds, solved for lambda: next(lambda) = 2 pi a n_medium / Re z, NaN where the mode does not exist.
    const auto next = [&](const ModeAssignment& mode, wp lambda) {
        const wp w = 1 / lambda, medium = model.medium().ri(w);
        // The vacuum wavelength 2 pi a n_medium(1/lambda) / x(m(1/lambda)), x the model's peak.
        const wp value = scale * medium / model.peak(mode, sphere(w) / medium);
        return value > 0 && std::isfinite(value) ? value : std::numeric_limits<wp>::quiet_NaN();
    };
    std::vector<ListedMode> modes;
    const auto list = [&](const ModeAssignment& mode, wp lambda) {
        // The full linewidth -2 Im z in size parameter, carried to wavelength by the derivative of
        // F(lambda) = 2 pi a n_medium/lambda - x(m), x the peak: with v = 1/lambda,
        // dF/dlambda = -(2 pi a (n + v n') - X'(m) dm/dv) / lambda^2.
        const wp w = 1 / lambda, medium = model.medium().ri(w);
        const wp relative = sphere(w) / medium;
        const wp drelative =
            (slope(s.sphere, w - v0) * medium - sphere(w) * slope(s.medium, w)) / (medium * medium);
        const cwp z = model.resonance(mode, relative);
        const wp dxdm = drelative != 0 ? model.slope(mode, relative, 1e-6 * relative) : 0;
        const wp dfdlambda = -(scale * (medium + w * slope(s.medium, w)) - dxdm * drelative) * w * w;
        const bool resolved = widthresolved(z);
        const wp width = (resolved ? -2 * z.imag() : resolvablewidth) / std::fabs(dfdlambda);
        modes.push_back({mode[0], mode[1], mode[2], lambda, width, lambda / width, resolved});
    };
    for (int l = 1; l <= lmax; ++l)
        for (int n = ranges.lowest(l); n <= ranges.highest(l); ++n)
            for (int t = 0; t <= 1; ++t) {
                const ModeAssignment mode{n, l, t};
                // Fixed-point iteration from the window's centre: the media change slowly with the
                // wavelength, so that each step shrinks the error by a factor of about m1/(m lambda).
                // It has settled when a step moves the wavelength by 1e-15 of it, or when the steps,
                // below 1e-13, stop shrinking (the rounding of the positions, about 2e-15).
                wp lambda = 0.5 * (lambdamin + lambdamax), moved = std::numeric_limits<wp>::infinity();
                bool settled = false, exists = true;
                for (int step = 0; step < 100 && !settled && exists; ++step) {
                    const wp value = next(mode, lambda);
                    exists = !std::isnan(value);
                    const wp change = std::fabs(value - lambda);
                    settled = change <= 1e-15 * value || (change <= 1e-13 * value && change >= moved);
                    moved = change;
                    lambda = value;
                }
                if (settled) {
                    if (lambda >= lambdamin && lambda <= lambdamax) list(mode, lambda);
                    continue;
                }
                // Where the dispersion is too strong for the iteration (each step moving the wavelength
                // further), the roots of next(lambda) - lambda in the window, bracketed on a grid.
                bool gaps = false;
                const std::vector<wp> roots =
                    windowroots([&](wp x) { return next(mode, x) - x; }, lambdamin, lambdamax, gaps);
                for (const wp root : roots) list(mode, root);
                // A condition that changes sign nowhere has no root in the window; one that does not
                // exist everywhere may hide one where the iteration ended.
                if (roots.empty() && gaps && exists && lambda >= lambdamin && lambda <= lambdamax && notices)
                    notices->push_back("mode " + std::to_string(n) + " " + std::to_string(l) +
                                       (t == 0 ? " TE" : " TM") +
                                       ": its wavelength did not settle (the dispersion is too strong), so "
                                       "it is left out of the listing");
            }
    return modes;
}

} // namespace

std::vector<ListedMode> modelist(const SphereInMedium& sphere, wp lambdamin, wp lambdamax, int lmax,
                                 std::vector<std::string>* notices) {
    std::vector<ListedMode> modes = sphere.sphere.empty()
                                        ? relativemodes(sphere, lambdamin, lambdamax, lmax)
                                        : absolutemodes(sphere, lambdamin, lambdamax, lmax, notices);
    std::sort(modes.begin(), modes.end(), [](const ListedMode& a, const ListedMode& b) {
        if (a.wavelength != b.wavelength) return a.wavelength < b.wavelength;
        if (a.l != b.l) return a.l < b.l;
        if (a.n != b.n) return a.n < b.n;
        return a.t < b.t;
    });
    return modes;
}

} // namespace velmora

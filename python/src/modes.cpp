#include "modes.hpp"

#include "analysis/bounds.hpp"
#include "core/errors.hpp"
#include "resonances/airyroots.hpp"
#include "resonances/medium.hpp"
#include "resonances/mieres.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::python {

namespace {

constexpr double twopi = 6.283185307179586;

// Mode numbers whose Bessel orders stay below 32768, where the Bessel functions keep their full
// accuracy, and a bound on the work of one call (about a second).
constexpr int largestorder = 32000;
constexpr long long largestcount = 20000;

// Below about 1e-12 in size parameter the imaginary part of a position is not resolved (H(1)
// carries its tiny real part only to about 1e-16 of its modulus); such linewidths are bounds.
constexpr double resolved = 2e-12;

class Model {
  public:
    explicit Model(const SphereInMedium& s) : s_(s), v0_(s.sphere.size() > 1 ? 1 / s.lambda0 : 0) {}

    bool dispersive() const { return s_.sphere.size() > 1 || s_.medium.size() > 1; }
    double medium(double v) const { return ris(s_.medium, static_cast<int>(s_.medium.size()) - 1, v); }
    double sphere(double v) const {
        double sum = 0, power = 1;
        for (double term : s_.sphere) {
            sum += term * power;
            power *= v - v0_;
        }
        return sum;
    }
    double relative(double v) const { return sphere(v) / medium(v); }

    // The vacuum wavenumber at which the size parameter 2 pi a v medium(v) is x: the fixed point of
    // v = x / (2 pi a medium(v)).
    double wavenumber(double x) const {
        double v = x / (twopi * s_.radius * medium(x / (twopi * s_.radius)));
        for (int step = 0; step < 100; ++step) {
            const double next = x / (twopi * s_.radius * medium(v));
            if (next == v) break;
            v = next;
        }
        return v;
    }

  private:
    const SphereInMedium& s_;
    double v0_;
};

} // namespace

std::vector<ModeLine> listmodes(const SphereInMedium& s, double lambdamin, double lambdamax, int lmax) {
    const auto refuse = [](const std::string& reason) { throw std::invalid_argument(reason); };
    if (!(s.radius > 0 && std::isfinite(s.radius))) refuse("the radius must be positive and finite");
    if (s.sphere.empty() || s.medium.empty()) refuse("the sphere and the medium need at least one RI term");
    for (double term : s.sphere)
        if (!std::isfinite(term)) refuse("the sphere's RI terms must be finite");
    for (double term : s.medium)
        if (!std::isfinite(term)) refuse("the medium's RI terms must be finite");
    if (s.sphere.size() > 1 && !(s.lambda0 > 0 && std::isfinite(s.lambda0)))
        refuse("a dispersive sphere needs a positive finite reference wavelength lambda0");
    if (!(lambdamin > 0)) refuse("the window's shorter wavelength must be positive");
    if (!(lambdamax >= lambdamin && std::isfinite(lambdamax)))
        refuse("the window's longer wavelength must be finite and not below the shorter one");
    if (lmax < 1 || lmax > 100)
        refuse("lmax is " + std::to_string(lmax) + ", but mode orders must lie within 1..100");

    const Model model(s);
    // The window's range of relative RI and of medium-scale wavenumber, over samples of its
    // wavenumbers (both polynomials are smooth across any window of interest).
    double mlow = INFINITY, mhigh = -INFINITY, vlow = INFINITY, vhigh = -INFINITY;
    constexpr int samples = 64;
    for (int i = 0; i <= samples; ++i) {
        const double v = 1 / lambdamax + (1 / lambdamin - 1 / lambdamax) * i / samples;
        const double medium = model.medium(v), m = model.relative(v);
        if (!(medium > 0 && std::isfinite(medium)))
            refuse("the medium's RI must be positive across the window");
        if (!(m > 1 && std::isfinite(m)))
            refuse(
                "the sphere's RI relative to the medium must be greater than 1 across the window (a sphere "
                "of lower relative RI confines no light)");
        mlow = std::min(mlow, m), mhigh = std::max(mhigh, m);
        vlow = std::min(vlow, v * medium), vhigh = std::max(vhigh, v * medium);
    }
    if (mhigh * twopi * s.radius * vhigh > largestorder)
        refuse("the window reaches mode numbers above " + std::to_string(largestorder) +
               ", beyond the full accuracy of the Bessel functions");

    AiryZeros airy{};
    airyroots(airy);
    const std::vector<double> wavenumbers{vlow, vhigh};
    ModeRanges ranges;
    try {
        ranges = bounds(s.radius, s.radius, mlow, mhigh, 1, lmax, wavenumbers, airy, "input");
    } catch (const InputOutputError&) {
        refuse("the window's size parameters 2*pi*radius*medium/lambda are not finite");
    }
    long long count = 0;
    for (int l = 1; l <= lmax; ++l) count += std::max(ranges.highest(l) - ranges.lowest(l) + 1, 0);
    if (count > largestcount)
        refuse("the window spans " + std::to_string(count) +
               " mode numbers over the mode orders, more than " + std::to_string(largestcount) +
               "; narrow it");

    const double centre = 2 / (lambdamin + lambdamax);
    std::vector<ModeLine> modes;
    for (int l = 1; l <= lmax; ++l)
        for (int n = ranges.lowest(l); n <= ranges.highest(l); ++n)
            for (int t = 0; t <= 1; ++t) {
                double v = centre, wavelength = 0;
                cwp z = mieres(n, airy[l], model.relative(v), t);
                if (!model.dispersive()) {
                    wavelength = twopi * s.radius * s.medium[0] / z.real();
                } else {
                    // Each step takes the position at the relative RI of the previous step's
                    // wavenumber; the dispersion is weak, so a few steps settle it.
                    for (int step = 0; step < 50 && std::isfinite(z.real()); ++step) {
                        const double next = model.wavenumber(z.real());
                        const bool settled = std::abs(next - v) <= 1e-15 * v;
                        v = next;
                        if (settled) break;
                        z = mieres(n, airy[l], model.relative(v), t);
                    }
                    wavelength = 1 / v;
                }
                if (!(z.real() > 0) || !(wavelength >= lambdamin && wavelength <= lambdamax)) continue;
                const bool bound = !(-2 * z.imag() >= resolved);
                const double width = bound ? resolved : -2 * z.imag();
                modes.push_back(
                    {n, l, t, wavelength, wavelength * width / z.real(), z.real() / width, !bound});
            }
    std::sort(modes.begin(), modes.end(), [](const ModeLine& a, const ModeLine& b) {
        if (a.wavelength != b.wavelength) return a.wavelength < b.wavelength;
        if (a.l != b.l) return a.l < b.l;
        if (a.n != b.n) return a.n < b.n;
        return a.t < b.t;
    });
    return modes;
}

} // namespace velmora::python

// velmora-calc mieres and modes: line-by-line front ends to the resonance model and the
// mode-number bounds.
#include "calc/resonancecommands.hpp"

#include "analysis/bounds.hpp"
#include "core/errors.hpp"
#include "resonances/airyroots.hpp"
#include "resonances/medium.hpp"
#include "resonances/mieres.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::calc {

namespace {

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One whole field as a number (real or, with integer set, a 4-byte integer); false for anything
// else, trailing characters and values out of range included.
bool readfield(const std::string& field, bool integer, double& value) {
    const char* text = field.c_str();
    char* end = nullptr;
    errno = 0;
    if (integer) {
        const long v = std::strtol(text, &end, 10);
        if (v < -2147483647L || v > 2147483647L) return false;
        value = static_cast<double>(v);
    } else {
        value = std::strtod(text, &end);
    }
    return end != text && *end == '\0' && errno != ERANGE;
}

// The shared line loop. fields names the fields ("n l m t"), integers marks those that are
// integers, optional is the number of trailing fields that may be left out; answer(values, result,
// reason) fills the answer or says why the line cannot be answered.
template <class Answer>
int eachline(std::istream& in, std::ostream& out, std::ostream& err, const std::vector<std::string>& fields,
             const std::vector<bool>& integers, std::size_t optional, Answer answer) {
    std::string layout;
    for (const std::string& f : fields) layout += (layout.empty() ? "" : " ") + f;
    int status = 0;
    std::string line;
    for (long lineno = 1; std::getline(in, line); ++lineno) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (tokens.empty()) continue;
        std::string reason, result;
        std::vector<double> values;
        if (tokens.size() > fields.size() || tokens.size() + optional < fields.size()) {
            reason = "expected " + std::to_string(fields.size() - optional) +
                     (optional ? " to " + std::to_string(fields.size()) : std::string()) + " fields, found " +
                     std::to_string(tokens.size());
        } else {
            for (std::size_t i = 0; i < tokens.size() && reason.empty(); ++i) {
                double v = 0;
                if (!readfield(tokens[i], integers[i], v))
                    reason = fields[i] + " is \"" + tokens[i] + "\", but " +
                             (integers[i] ? "an integer" : "a real number") + " is needed";
                values.push_back(v);
            }
        }
        if (!reason.empty() || !answer(values, result, reason)) {
            err << "standard input: line " << lineno << ": " << reason << " (fields: " << layout << "): \""
                << line << "\"\r\n";
            status = 2;
            continue;
        }
        out << result;
    }
    out.flush();
    if (!out) {
        err << "standard output: write error\r\n";
        return 2;
    }
    return status;
}

// Mode numbers whose Bessel orders stay below 32768, where the Bessel functions keep their full
// accuracy, and a bound on the work of one line (about a second).
constexpr int largestorder = 32000;
constexpr long long largestcount = 20000;

// Below about 1e-12 in size parameter the imaginary part of a position is not resolved (H(1)
// carries its tiny real part only to about 1e-16 of its modulus): full linewidths below resolved
// are shown as bounds.
constexpr double resolved = 2e-12;

AiryZeros zeros() {
    AiryZeros airy{};
    airyroots(airy);
    return airy;
}

} // namespace

int mierescommand(std::istream& in, std::ostream& out, std::ostream& err) {
    const AiryZeros airy = zeros();
    return eachline(in, out, err, {"n", "l", "m", "t"}, {true, true, false, true}, 0,
                    [&](const std::vector<double>& v, std::string& result, std::string& reason) {
                        const int n = static_cast<int>(v[0]), l = static_cast<int>(v[1]);
                        if (l < 1 || l > 100) {
                            reason = "l is " + std::to_string(l) + ", but mode orders must lie within 1..100";
                            return false;
                        }
                        int steps = 0;
                        const cwp z = mieres(n, airy[l], v[2], static_cast<int>(v[3]), &steps);
                        // An imaginary part below what double precision resolves is shown as a
                        // bound on its modulus, with the threshold of the modes listing.
                        const bool bound = !std::isnan(z.imag()) && !(-2 * z.imag() >= resolved);
                        result = formatted("%.17g", z.real()) + ' ' +
                                 (bound ? formatted("<%.6g", resolved / 2) : formatted("%.17g", z.imag())) +
                                 ' ' + std::to_string(steps) + "\r\n";
                        return true;
                    });
}

namespace {

struct ListedMode {
    double wavelength, linewidth, q;
    bool bound;
    int n, l, t;
};

// The answer of the modes command: its heading and the modes sorted by wavelength.
std::string listing(std::vector<ListedMode>& modes) {
    std::sort(modes.begin(), modes.end(), [](const ListedMode& a, const ListedMode& b) {
        if (a.wavelength != b.wavelength) return a.wavelength < b.wavelength;
        if (a.l != b.l) return a.l < b.l;
        if (a.n != b.n) return a.n < b.n;
        return a.t < b.t;
    });
    std::string result = "n\tl\tpol\twavelength\tlinewidth\tQ\r\n";
    for (const ListedMode& m : modes)
        result += std::to_string(m.n) + '\t' + std::to_string(m.l) + '\t' + (m.t == 0 ? "TE" : "TM") + '\t' +
                  formatted("%.12g", m.wavelength) + '\t' + (m.bound ? "<" : "") +
                  formatted("%.6g", m.linewidth) + '\t' + (m.bound ? ">" : "") + formatted("%.6g", m.q) +
                  "\r\n";
    return result;
}

// The derivative of the medium polynomial c0 + c1*v + ... at v.
double slope(const std::vector<double>& c, double v) {
    double sum = 0;
    for (std::size_t j = c.size(); j-- > 1;) sum = sum * v + static_cast<double>(j) * c[j];
    return sum;
}

// The modes command with the sphere's absolute RI m0 + m1*(v - v0) and a medium polynomial, both
// in the vacuum wavenumber v: the relative RI, and with it each mode's size parameter, changes
// with the wavelength at which the mode is seen.
int dispersivemodes(std::istream& in, std::ostream& out, std::ostream& err, const ModesMedia& media,
                    const AiryZeros& airy) {
    const double v0 = media.lambda0 > 0 ? 1 / media.lambda0 : 0;
    const double m1 = media.sphere.size() > 1 ? media.sphere[1] : 0;
    const auto sphere = [&](double v) { return media.sphere[0] + m1 * (v - v0); };
    const int ks = static_cast<int>(media.medium.size()) - 1;
    return eachline(
        in, out, err, {"radius", "lambdamin", "lambdamax", "lmax"}, {false, false, false, true}, 1,
        [&](const std::vector<double>& v, std::string& result, std::string& reason) {
            const double radius = v[0], lambdamin = v[1], lambdamax = v[2];
            const int lmax = v.size() > 3 ? static_cast<int>(v[3]) : 3;
            if (!(radius > 0 && std::isfinite(radius)))
                reason = "radius must be positive and finite";
            else if (!(lambdamin > 0))
                reason = "lambdamin must be positive";
            else if (!(lambdamax >= lambdamin && std::isfinite(lambdamax)))
                reason = "lambdamax must be finite and not below lambdamin";
            else if (lmax < 1 || lmax > 100)
                reason = "lmax is " + std::to_string(lmax) + ", but mode orders must lie within 1..100";
            if (!reason.empty()) return false;

            // The relative RI and the medium-scale wavenumbers over the window, sampled densely
            // enough for the low-degree polynomials of the media.
            constexpr int samples = 64;
            const double vlow = 1 / lambdamax, vhigh = 1 / lambdamin;
            double relmin = 0, relmax = 0;
            std::vector<double> scaled;
            for (int i = 0; i <= samples; ++i) {
                const double w = vlow + (vhigh - vlow) * i / samples, medium = ris(media.medium, ks, w);
                const double relative = sphere(w) / medium;
                if (!(medium > 0 && std::isfinite(medium))) {
                    reason = "the medium RI is " + formatted("%g", medium) + " at wavelength " +
                             formatted("%g", 1 / w) + ", but it must be positive";
                    return false;
                }
                if (!(relative > 1 && std::isfinite(relative))) {
                    reason =
                        "the sphere's RI relative to the medium is " + formatted("%g", relative) +
                        " at wavelength " + formatted("%g", 1 / w) +
                        ", but it must be greater than 1 (a sphere of lower relative RI confines no light)";
                    return false;
                }
                relmin = i == 0 ? relative : std::min(relmin, relative);
                relmax = i == 0 ? relative : std::max(relmax, relative);
                scaled.push_back(w * medium);
            }
            const double highest = *std::max_element(scaled.begin(), scaled.end());
            if (relmax * 6.283185307179586 * radius * highest > largestorder) {
                reason = "the window reaches mode numbers above " + std::to_string(largestorder) +
                         ", beyond the full accuracy of the Bessel functions";
                return false;
            }
            ModeRanges ranges;
            try {
                ranges = bounds(radius, radius, relmin, relmax, 1, lmax, scaled, airy, "input");
            } catch (const InputOutputError&) {
                reason = "the window's size parameters 2*pi*radius*n_medium/lambda are not finite";
                return false;
            }
            long long count = 0;
            for (int l = 1; l <= lmax; ++l) count += std::max(ranges.highest(l) - ranges.lowest(l) + 1, 0);
            if (count > largestcount) {
                reason = "the window spans " + std::to_string(count) +
                         " mode numbers over the mode orders, more than " + std::to_string(largestcount) +
                         "; narrow it";
                return false;
            }

            const double scale = 6.283185307179586 * radius;
            std::vector<ListedMode> modes;
            for (int l = 1; l <= lmax; ++l)
                for (int n = ranges.lowest(l); n <= ranges.highest(l); ++n)
                    for (int t = 0; t <= 1; ++t) {
                        // The vacuum wavelength lambda = 2 pi a n_medium(1/lambda) / Re z(m(1/lambda)),
                        // by fixed-point iteration: the media change slowly with the wavelength, so
                        // that each step shrinks the error by a factor of about m1/(m lambda).
                        double lambda = 0.5 * (lambdamin + lambdamax);
                        bool settled = false, exists = true;
                        for (int step = 0; step < 100 && !settled && exists; ++step) {
                            const double w = 1 / lambda, medium = ris(media.medium, ks, w);
                            const cwp z = mieres(n, airy[l], sphere(w) / medium, t);
                            const double next = scale * medium / z.real();
                            exists = next > 0 && std::isfinite(next);
                            settled = std::fabs(next - lambda) <= 1e-15 * next;
                            lambda = next;
                        }
                        if (!exists || !(lambda >= lambdamin && lambda <= lambdamax)) continue;
                        if (!settled) {
                            reason = "the wavelength of mode " + std::to_string(n) + " " + std::to_string(l) +
                                     (t == 0 ? " TE" : " TM") +
                                     " did not settle; the dispersion is too strong";
                            return false;
                        }
                        // The full linewidth -2 Im z in size parameter, carried to wavelength by the
                        // derivative of F(lambda) = 2 pi a n_medium/lambda - Re z(m): with
                        // v = 1/lambda, dF/dlambda = -(2 pi a (n + v n') - X'(m) dm/dv) / lambda^2.
                        const double w = 1 / lambda, medium = ris(media.medium, ks, w);
                        const double relative = sphere(w) / medium;
                        const double drelative =
                            (m1 * medium - sphere(w) * slope(media.medium, w)) / (medium * medium);
                        const cwp z = mieres(n, airy[l], relative, t);
                        double dxdm = 0;
                        if (drelative != 0) {
                            const double h = 1e-6 * relative;
                            dxdm = (mieres(n, airy[l], relative + h, t).real() -
                                    mieres(n, airy[l], relative - h, t).real()) /
                                   (2 * h);
                        }
                        const double dfdlambda =
                            -(scale * (medium + w * slope(media.medium, w)) - dxdm * drelative) * w * w;
                        const bool bound = !(-2 * z.imag() >= resolved);
                        const double width = (bound ? resolved : -2 * z.imag()) / std::fabs(dfdlambda);
                        modes.push_back({lambda, width, lambda / width, bound, n, l, t});
                    }
            result = listing(modes);
            return true;
        });
}

} // namespace

int modescommand(std::istream& in, std::ostream& out, std::ostream& err, const ModesMedia& media) {
    const AiryZeros airy = zeros();
    if (!media.sphere.empty()) return dispersivemodes(in, out, err, media, airy);
    return eachline(
        in, out, err, {"radius", "relri", "medri", "lambdamin", "lambdamax", "lmax"},
        {false, false, false, false, false, true}, 1,
        [&](const std::vector<double>& v, std::string& result, std::string& reason) {
            const double radius = v[0], relri = v[1], medri = v[2], lambdamin = v[3], lambdamax = v[4];
            const int lmax = v.size() > 5 ? static_cast<int>(v[5]) : 3;
            if (!(radius > 0 && std::isfinite(radius)))
                reason = "radius must be positive and finite";
            else if (!(relri > 1 && std::isfinite(relri)))
                reason = "relri must be greater than 1 (a sphere of lower relative RI confines no light)";
            else if (!(medri > 0 && std::isfinite(medri)))
                reason = "medri must be positive and finite";
            else if (!(lambdamin > 0))
                reason = "lambdamin must be positive";
            else if (!(lambdamax >= lambdamin && std::isfinite(lambdamax)))
                reason = "lambdamax must be finite and not below lambdamin";
            else if (lmax < 1 || lmax > 100)
                reason = "lmax is " + std::to_string(lmax) + ", but mode orders must lie within 1..100";
            else if (relri * 6.283185307179586 * radius * medri / lambdamin > largestorder)
                reason = "the window reaches mode numbers above " + std::to_string(largestorder) +
                         ", beyond the full accuracy of the Bessel functions";
            if (!reason.empty()) return false;

            // Size parameters x = 2 pi radius medri / lambda: the mode numbers that bracket the
            // window, then every mode inside it.
            const std::vector<double> wavenumbers{medri / lambdamax, medri / lambdamin};
            ModeRanges ranges;
            try {
                ranges = bounds(radius, radius, relri, relri, 1, lmax, wavenumbers, airy, "input");
            } catch (const InputOutputError&) {
                reason = "the window's size parameters 2*pi*radius*medri/lambda are not finite";
                return false;
            }
            long long count = 0;
            for (int l = 1; l <= lmax; ++l) count += std::max(ranges.highest(l) - ranges.lowest(l) + 1, 0);
            if (count > largestcount) {
                reason = "the window spans " + std::to_string(count) +
                         " mode numbers over the mode orders, more than " + std::to_string(largestcount) +
                         "; narrow it";
                return false;
            }
            std::vector<ListedMode> modes;
            const double scale = 6.283185307179586 * radius * medri;
            for (int l = 1; l <= lmax; ++l)
                for (int n = ranges.lowest(l); n <= ranges.highest(l); ++n)
                    for (int t = 0; t <= 1; ++t) {
                        // A NaN position is an order that has no resonance at this mode number.
                        const cwp z = mieres(n, airy[l], relri, t);
                        const double wavelength = scale / z.real();
                        if (!(z.real() > 0) || !(wavelength >= lambdamin && wavelength <= lambdamax))
                            continue;
                        // The full linewidth -2 Im z in size parameter, carried to wavelength by
                        // d(lambda) = lambda dx / x.
                        const bool bound = !(-2 * z.imag() >= resolved);
                        const double width = bound ? resolved : -2 * z.imag();
                        modes.push_back(
                            {wavelength, wavelength * width / z.real(), z.real() / width, bound, n, l, t});
                    }
            result = listing(modes);
            return true;
        });
}

} // namespace velmora::calc

#include "calc/resonancecommands.hpp"

#include "analysis/bounds.hpp"
#include "readandwrite/errors.hpp"
#include "resonances/airyroots.hpp"
#include "resonances/mieres.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

namespace velmora::calc {

namespace {

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A whole field as a number; false for anything else (trailing characters included).
bool readnumber(const std::string& field, double& value) {
    std::istringstream s(field);
    s >> value;
    return s && (s >> std::ws).eof();
}

bool readinteger(const std::string& field, int& value) {
    std::istringstream s(field);
    s >> value;
    return s && (s >> std::ws).eof();
}

} // namespace

int mierescommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err) {
    if (!args.empty()) {
        err << "velmora-calc mieres: takes no arguments; it reads lines \"n l m t\" from standard input\r\n";
        return 2;
    }
    AiryZeros airy{};
    airyroots(airy);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.empty()) continue;
        int n = 0, l = 0, t = 0;
        double m = 0;
        const char* reason = nullptr;
        if (words.size() != 4)
            reason = "expected four values \"n l m t\"";
        else if (!readinteger(words[0], n))
            reason = "the mode number n is not an integer";
        else if (!readinteger(words[1], l) || l < 1 || l > 100)
            reason = "the mode order l must be an integer within 1..100";
        else if (!readnumber(words[2], m))
            reason = "the relative RI m is not a number";
        else if (!readinteger(words[3], t))
            reason = "the polarization t is not an integer (0 TE, 1 TM)";
        if (reason) {
            err << "standard input: line " << number << ": \"" << line << "\": " << reason << "\r\n";
            return 2;
        }
        int steps = 0;
        const cwp z = mieres(n, airy[l], m, t, &steps);
        out << formatted("%.17g", z.real()) << ' ' << formatted("%.17g", z.imag()) << ' ' << steps << "\r\n";
    }
    out.flush();
    return 0;
}

int modescommand(const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err) {
    static const char* usage = "velmora-calc modes RADIUS RELRI MEDRI LAMBDAMIN LAMBDAMAX [LMAX]";
    if (args.size() != 5 && args.size() != 6) {
        err << "velmora-calc modes: expected five or six arguments: " << usage << "\r\n";
        return 2;
    }
    const char* names[] = {"RADIUS", "RELRI", "MEDRI", "LAMBDAMIN", "LAMBDAMAX"};
    double v[5];
    for (int i = 0; i < 5; ++i)
        if (!readnumber(args[i], v[i]) || !std::isfinite(v[i])) {
            err << "velmora-calc modes: " << names[i] << " is \"" << args[i]
                << "\", but it must be a finite number\r\n";
            return 2;
        }
    const double radius = v[0], relri = v[1], medri = v[2], lambdamin = v[3], lambdamax = v[4];
    int lmax = 3;
    if (args.size() == 6 && (!readinteger(args[5], lmax) || lmax < 1 || lmax > 100)) {
        err << "velmora-calc modes: LMAX is \"" << args[5]
            << "\", but mode orders must lie within 1..100\r\n";
        return 2;
    }
    const char* problem = nullptr;
    if (!(radius > 0))
        problem = "RADIUS must be positive";
    else if (!(relri > 1))
        problem = "RELRI must be greater than 1 (no resonances are confined otherwise)";
    else if (!(medri > 0))
        problem = "MEDRI must be positive";
    else if (!(lambdamin > 0))
        problem = "LAMBDAMIN must be positive";
    else if (!(lambdamax >= lambdamin))
        problem = "LAMBDAMAX must not be below LAMBDAMIN";
    if (problem) {
        err << "velmora-calc modes: " << problem << "\r\n";
        return 2;
    }

    AiryZeros airy{};
    airyroots(airy);
    // Size parameters x = 2 pi a medri / lambda; the mode numbers that bracket the window.
    const std::vector<double> wavenumbers{medri / lambdamax, medri / lambdamin};
    std::vector<int> minn, maxn;
    try {
        bounds(radius, radius, relri, relri, 1, lmax, minn, maxn, wavenumbers, airy, "velmora-calc modes");
    } catch (const InputOutputError& e) {
        err << e.what() << "\r\n";
        return 2;
    }
    // Below about 1e-12 in size parameter the imaginary part of a position is not resolved (H(1)
    // carries its tiny real part only to about 1e-16 of its modulus); such linewidths are shown as
    // bounds.
    constexpr double resolved = 2e-12;
    struct Mode {
        double wavelength, linewidth, q;
        bool bound;
        int n, l, t;
    };
    std::vector<Mode> modes;
    const double scale = 6.283185307179586 * radius * medri;
    for (int l = 1; l <= lmax; ++l)
        for (int n = minn[l]; n <= maxn[l]; ++n)
            for (int t = 0; t <= 1; ++t) {
                const cwp z = mieres(n, airy[l], relri, t);
                const double wavelength = scale / z.real();
                if (!(z.real() > 0) || !(wavelength >= lambdamin && wavelength <= lambdamax)) continue;
                // The full linewidth -2 Im z in size parameter, carried to wavelength by d(lambda) =
                // lambda dx / x.
                const bool bound = !(-2 * z.imag() >= resolved);
                const double width = bound ? resolved : -2 * z.imag();
                modes.push_back(
                    {wavelength, wavelength * width / z.real(), z.real() / width, bound, n, l, t});
            }
    std::sort(modes.begin(), modes.end(), [](const Mode& a, const Mode& b) {
        if (a.wavelength != b.wavelength) return a.wavelength < b.wavelength;
        if (a.l != b.l) return a.l < b.l;
        if (a.n != b.n) return a.n < b.n;
        return a.t < b.t;
    });
    out << "n\tl\tpol\twavelength\tlinewidth\tQ\r\n";
    for (const Mode& m : modes)
        out << m.n << '\t' << m.l << '\t' << (m.t == 0 ? "TE" : "TM") << '\t'
            << formatted("%.12g", m.wavelength) << '\t' << (m.bound ? "<" : "")
            << formatted("%.6g", m.linewidth) << '\t' << (m.bound ? ">" : "") << formatted("%.6g", m.q)
            << "\r\n";
    out.flush();
    return 0;
}

} // namespace velmora::calc

// velmora-calc mieres and modes: line-by-line front ends to the resonance model and the mode
// listing.
#include "calc/resonancecommands.hpp"

#include "analysis/modelist.hpp"
#include "calc/filter.hpp"
#include "core/errors.hpp"
#include "resonances/spheremodel.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>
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

// The line loop of a resonance subcommand. fields names the fields ("n l m t"), integers marks those
// that are integers, optional is the number of trailing fields that may be left out; answer(values,
// result, reason, notices) fills the answer or says why the line cannot be answered.
template <class Answer>
int eachline(std::istream& in, std::ostream& out, std::ostream& err, const std::vector<std::string>& fields,
             const std::vector<bool>& integers, std::size_t optional, Answer answer) {
    std::string layout;
    for (const std::string& f : fields) layout += (layout.empty() ? "" : " ") + f;
    return answerlines(in, out, err, layout,
                       [&](const std::string& line, std::string& result, std::string& reason,
                           std::vector<std::string>& notices) {
                           std::istringstream words(line);
                           std::vector<std::string> tokens;
                           for (std::string w; words >> w;) tokens.push_back(w);
                           if (tokens.size() > fields.size() || tokens.size() + optional < fields.size()) {
                               reason = "expected " + std::to_string(fields.size() - optional) +
                                        (optional ? " to " + std::to_string(fields.size()) : std::string()) +
                                        " fields, found " + std::to_string(tokens.size());
                               return false;
                           }
                           std::vector<double> values;
                           for (std::size_t i = 0; i < tokens.size(); ++i) {
                               double v = 0;
                               if (!readfield(tokens[i], integers[i], v)) {
                                   reason = fields[i] + " is \"" + excerpt(tokens[i]) + "\", but " +
                                            (integers[i] ? "an integer" : "a real number") + " is needed";
                                   return false;
                               }
                               values.push_back(v);
                           }
                           return answer(values, result, reason, notices);
                       });
}

} // namespace

int mierescommand(std::istream& in, std::ostream& out, std::ostream& err) {
    const DielectricSphere model;
    return eachline(in, out, err, {"n", "l", "m", "t"}, {true, true, false, true}, 0,
                    [&](const std::vector<double>& v, std::string& result, std::string& reason,
                        std::vector<std::string>&) {
                        const int n = static_cast<int>(v[0]), l = static_cast<int>(v[1]);
                        if (l < 1 || l > 100) {
                            reason = "l is " + std::to_string(l) + ", but mode orders must lie within 1..100";
                            return false;
                        }
                        int steps = 0;
                        const cwp z = model.resonance({n, l, static_cast<int>(v[3])}, v[2], &steps);
                        // An imaginary part below what double precision resolves is shown as a
                        // bound on its modulus, with the threshold of the modes listing.
                        const bool bound = !std::isnan(z.imag()) && !widthresolved(z);
                        result =
                            formatted("%.17g", z.real()) + ' ' +
                            (bound ? formatted("<%.6g", resolvablewidth / 2) : formatted("%.17g", z.imag())) +
                            ' ' + std::to_string(steps) + "\r\n";
                        return true;
                    });
}

namespace {

// The answer of the modes command: its heading and the modes in their order.
std::string listing(const std::vector<ListedMode>& modes) {
    std::string result = "n\tl\tpol\twavelength\tlinewidth\tQ\r\n";
    for (const ListedMode& m : modes)
        result += std::to_string(m.n) + '\t' + std::to_string(m.l) + '\t' + (m.t == 0 ? "TE" : "TM") + '\t' +
                  formatted("%.12g", m.wavelength) + '\t' + (m.resolved ? "" : "<") +
                  formatted("%.6g", m.linewidth) + '\t' + (m.resolved ? "" : ">") + formatted("%.6g", m.q) +
                  "\r\n";
    return result;
}

} // namespace

int modescommand(std::istream& in, std::ostream& out, std::ostream& err, const ModesMedia& media) {
    // With the sphere's absolute RI as an option the input line gives the radius and the window;
    // otherwise also the relative RI and the medium RI.
    const bool absolute = !media.sphere.empty();
    const std::vector<std::string> fields =
        absolute ? std::vector<std::string>{"radius", "lambdamin", "lambdamax", "lmax"}
                 : std::vector<std::string>{"radius", "relri", "medri", "lambdamin", "lambdamax", "lmax"};
    std::vector<bool> integers(fields.size(), false);
    integers.back() = true;
    return eachline(in, out, err, fields, integers, 1,
                    [&](const std::vector<double>& v, std::string& result, std::string& reason,
                        std::vector<std::string>& notices) {
                        SphereInMedium sphere;
                        sphere.peaks = media.peaks;
                        std::size_t next = 0;
                        sphere.radius = v[next++];
                        if (absolute) {
                            sphere.sphere = media.sphere;
                            sphere.lambda0 = media.lambda0;
                            sphere.medium = media.medium;
                        } else {
                            sphere.relri = v[next++];
                            sphere.medium = {v[next++]};
                        }
                        const double lambdamin = v[next], lambdamax = v[next + 1];
                        const int lmax = v.size() > next + 2 ? static_cast<int>(v[next + 2]) : 3;
                        try {
                            result = listing(modelist(sphere, lambdamin, lambdamax, lmax, &notices));
                        } catch (const InputOutputError& refusal) {
                            reason = refusal.what();
                            return false;
                        }
                        return true;
                    });
}

} // namespace velmora::calc

// Reference points of tests/data/bessel_core_points.txt (made by tools/make_bessel_core_points.py) and
// the error measure the complex Bessel tests use.
#pragma once

#include "complexbessel/complexbessel_internal.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::complexbessel::testing {

struct CorePoint {
    std::string routine;
    cplx z;
    dp fnu = 0.0;
    int kode = 1;
    int n = 1;
    std::vector<cplx> expected;
    std::string text; // the input fields, to name a failing row
};

inline std::vector<CorePoint> corepoints(const std::string& routine) {
    std::vector<CorePoint> points;
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/bessel_core_points.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        CorePoint p;
        std::string zr, zi, fnu;
        fields >> p.routine >> zr >> zi >> fnu >> p.kode >> p.n;
        if (p.routine != routine) continue;
        p.z = cplx(std::strtod(zr.c_str(), nullptr), std::strtod(zi.c_str(), nullptr));
        p.fnu = std::strtod(fnu.c_str(), nullptr);
        for (int k = 0; k < p.n; ++k) {
            std::string re, im;
            fields >> re >> im;
            // strtod, unlike stream extraction, reads values below the double range as zero.
            p.expected.emplace_back(std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr));
        }
        p.text = routine + " z = (" + zr + ", " + zi + ") fnu = " + fnu +
                 " kode = " + std::to_string(p.kode) + " n = " + std::to_string(p.n);
        points.push_back(p);
    }
    return points;
}

// Outcome of one run against its reference: the normwise error (largest |computed - true| over the
// members, divided by the largest true magnitude) and whether the underflow count is consistent, that is
// nz members are (0, 0) and each of them may underflow: its modulus lies below exp(-elim) (3.92e-305,
// with a margin of 1% for the rounding of the exponent tests), or both its components are of the size where
// carrying the value times 1/tol would lose its phase (the smaller below 1000 tiny, the larger within a
// precision of it).
struct RunCheck {
    dp error = 0.0;
    bool underflowconsistent = true;
};

inline bool mayunderflow(cplx v) {
    const dp lo = std::min(std::abs(v.real()), std::abs(v.imag()));
    const dp hi = std::max(std::abs(v.real()), std::abs(v.imag()));
    return std::abs(v) < 3.96e-305 || (lo <= 2.3e-305 && hi < 2.0 * lo / 2.220446049250313e-16);
}

inline RunCheck checkrun(const std::vector<cplx>& expected, const cplx* computed, int nz) {
    RunCheck r;
    dp big = 0.0;
    for (const cplx& e : expected) big = std::max(big, std::abs(e));
    int zeros = 0;
    dp err = 0.0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (computed[k] == cplx(0.0, 0.0) && mayunderflow(expected[k])) {
            ++zeros;
            continue;
        }
        const dp d = std::abs(computed[k] - expected[k]);
        if (!(d <= err)) err = d; // a NaN member makes the whole run fail
    }
    r.error = big > 0.0 ? err / big : err;
    r.underflowconsistent = zeros == nz;
    return r;
}

} // namespace velmora::complexbessel::testing

// Reader for tests/data/bessel_large_points.txt (made by tools/make_bessel_large_points.py): mpmath
// reference values for the uniform expansions, the Airy functions and the large-order I and K runs.
#pragma once

#include "complexbessel/complexbessel_internal.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::complexbessel::refdata {

struct PointRow {
    std::string kind;
    std::vector<double> v; // the numbers of the line, in order
};

inline std::vector<PointRow> largepoints(const std::string& kind) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/bessel_large_points.txt");
    std::vector<PointRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        PointRow r;
        ls >> r.kind;
        if (r.kind != kind) continue;
        double x = 0.0;
        while (ls >> x) r.v.push_back(x);
        rows.push_back(r);
    }
    return rows;
}

inline cplx at(const PointRow& r, std::size_t i) {
    return cplx(r.v[i], r.v[i + 1]);
}

// Worst |computed - true| over a run, divided by the largest true magnitude of the run: the fair measure
// next to zeros of oscillating members.
inline double normwise(const cplx* got, const cplx* want, int n) {
    double err = 0.0;
    double big = 0.0;
    for (int i = 0; i < n; ++i) {
        err = std::max(err, std::abs(got[i] - want[i]));
        big = std::max(big, std::abs(want[i]));
    }
    return err / big;
}

// The expansions exponentiate quantities of the size of the order and the argument, whose rounding of a
// few units in eps times that size becomes the relative error of the result.
inline double exponenttol(double nu, cplx z, double units) {
    return units * DBL_EPSILON * std::max({1.0, nu, std::abs(z)});
}

} // namespace velmora::complexbessel::refdata

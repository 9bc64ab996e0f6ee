// Reader for tests/data/bessel_large_points.txt (made by tools/make_bessel_large_points.py): mpmath
// reference values for the uniform expansions, the Airy functions and the large-order I and K runs.
#pragma once

#include "complexbessel/complexbessel_internal.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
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

// Worst and typical (median) error of a test table in units of eps, printed with the worst row.
class ErrorSummary {
  public:
    explicit ErrorSummary(std::string name) : name_(std::move(name)) {}
    void add(double error, const std::string& row) {
        const double units = error / DBL_EPSILON;
        all_.push_back(units);
        if (units >= worst_) {
            worst_ = units;
            worstrow_ = row;
        }
    }
    ~ErrorSummary() {
        if (all_.empty()) return;
        std::sort(all_.begin(), all_.end());
        std::printf("%s: %zu values, typical %.2f eps, worst %.2f eps at %s\n", name_.c_str(), all_.size(),
                    all_[all_.size() / 2], worst_, worstrow_.c_str());
    }

  private:
    std::string name_;
    std::vector<double> all_;
    double worst_ = -1.0;
    std::string worstrow_;
};

// "order nu, z = (x, y)"; for the Airy table the first number is kode.
inline std::string describe(double nu, cplx z) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.17g, z = (%.17g, %.17g)", nu, z.real(), z.imag());
    return buffer;
}

} // namespace velmora::complexbessel::refdata

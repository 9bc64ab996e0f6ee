// velmora's Faddeeva function against mpmath (tools/make_faddeeva_reference.py): the core, the
// circles where the method changes, the far region and the region of the line fits.
#include "spectra/faddeeva.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct Row {
    double x = 0, y = 0;
    std::complex<double> w;
};

std::vector<Row> reference() {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/spectra/faddeeva_reference.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row row;
        double re = 0, im = 0;
        fields >> row.x >> row.y >> re >> im;
        row.w = {re, im};
        rows.push_back(row);
    }
    return rows;
}

TEST(Faddeeva, AgreesWithMpmath) {
    const std::vector<Row> rows = reference();
    ASSERT_EQ(rows.size(), 331u);
    constexpr double eps = std::numeric_limits<double>::epsilon();
    std::vector<double> errors;
    double worst = 0;
    std::string worstrow;
    for (const Row& row : rows) {
        const std::complex<double> w = faddeeva({row.x, row.y});
        const std::string where = "x " + std::to_string(row.x) + " y " + std::to_string(row.y);
        // |w - reference| within 1e-14 |w|: the quadratures' truncation is below 8e-15 at |z| = 6.5,
        // where the 16-point one starts, Weideman's below 1e-16 inside, and the rounding of its 36
        // terms a few units of eps.
        const double error = std::abs(w - row.w) / std::abs(row.w);
        EXPECT_LT(error, 1e-14) << where;
        errors.push_back(error);
        if (error > worst) {
            worst = error;
            worstrow = where;
        }
        // Re w, the Voigt profile, within 2e-15 absolute (|w| <= 1): near the real axis in the
        // core, where Re w is exponentially small, this is its accuracy; elsewhere it is relative.
        EXPECT_LT(std::abs(w.real() - row.w.real()), 2e-15) << where;
        if (row.w.real() >= 1e-2 * std::abs(row.w)) {
            EXPECT_LT(std::abs(w.real() - row.w.real()), 1e-12 * row.w.real()) << where;
        }
        // On the real axis Re w is exp(-x^2) itself, to the last digits whatever its size.
        if (row.y == 0) {
            EXPECT_LE(std::abs(w.real() - row.w.real()), 4 * eps * row.w.real()) << where;
        }
    }
    std::sort(errors.begin(), errors.end());
    RecordProperty("worst_relative_error_eps", std::to_string(worst / eps));
    RecordProperty("median_relative_error_eps", std::to_string(errors[errors.size() / 2] / eps));
    RecordProperty("worst_row", worstrow);
}

TEST(Faddeeva, MirrorsAcrossTheImaginaryAxisAndKeepsNaN) {
    for (const auto& [x, y] : {std::pair{0.5, 0.25}, std::pair{6.25, 0.0}, std::pair{7.0, 1e-9},
                               std::pair{40.0, 3.0}, std::pair{2e4, 1.0}}) {
        const std::complex<double> right = faddeeva({x, y}), left = faddeeva({-x, y});
        EXPECT_EQ(left.real(), right.real()) << x;
        EXPECT_EQ(left.imag(), -right.imag()) << x;
    }
    EXPECT_TRUE(std::isnan(faddeeva({std::nan(""), 1.0}).real()));
    EXPECT_TRUE(std::isnan(faddeeva({1.0, std::nan("")}).real()));
}

} // namespace
} // namespace velmora

// The ratios of spherical Bessel functions of consecutive orders against the 40-digit reference in
// tests/data/bessel_ratios.txt (tools/make_bessel_ratios.py). The measure is the error of the
// logarithmic derivative the ratio enters, psi_n'/psi_n = j_(n-1)/j_n - n/w (and the same for h):
// |computed - true| over |true| + n/|w|, fair next to a zero of j_n, where the ratio itself is
// large and carries the rounding of w.
#include "complexbessel/ratios.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

using velmora::complexbessel::cplx;
using velmora::complexbessel::sphericalbesselratio;
using velmora::complexbessel::sphericalhankelratio;
using velmora::complexbessel::sphericalneumannratio;

constexpr double eps = std::numeric_limits<double>::epsilon();

// Worst and mean error in units of eps, and the worst row.
struct Tally {
    double worst = 0, sum = 0;
    int rows = 0;
    std::string line;
    void add(double error, const std::string& row) {
        sum += error, ++rows;
        if (error > worst) worst = error, line = row;
    }
};

// Where resonances lie (|w| near n and below) the error stays within a few tens of eps. Beyond the
// order the recurrence for j crosses |w| - n orders of its neutral stretch, each adding its rounding,
// and far beyond (|w| > n + 500, where the ratio comes from the driver) the driver's argument
// reduction costs up to about 1.5 |w| eps more: the bound is 60 eps plus 2 eps per order of |w|
// beyond n, plus 1.5 |w| eps there.
TEST(BesselRatios, AgreeWithTheReference) {
    std::ifstream data(std::string(VELMORA_TEST_DATA) + "/bessel_ratios.txt");
    ASSERT_TRUE(data.good());
    Tally j, h;
    std::string line;
    while (std::getline(data, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int n = 0;
        std::string x, y, jr, ji, hr, hi;
        fields >> n >> x >> y >> jr >> ji >> hr >> hi;
        ASSERT_FALSE(fields.fail()) << line;
        const cplx w(std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr));
        const cplx jtrue(std::strtod(jr.c_str(), nullptr), std::strtod(ji.c_str(), nullptr));
        const cplx htrue(std::strtod(hr.c_str(), nullptr), std::strtod(hi.c_str(), nullptr));
        const double scale = n / std::abs(w);
        const double ej = std::abs(sphericalbesselratio(w, n) - jtrue) / (std::abs(jtrue) + scale) / eps;
        const double eh = std::abs(sphericalhankelratio(w, n) - htrue) / (std::abs(htrue) + scale) / eps;
        const double beyond = std::fmax(std::abs(w) - n, 0.0);
        const double bound = 60 + 2 * beyond + (beyond > 500 ? 1.5 * std::abs(w) : 0.0);
        EXPECT_LE(ej, bound) << "j: " << line;
        EXPECT_LE(eh, bound) << "h: " << line;
        j.add(ej, line), h.add(eh, line);
    }
    ASSERT_GT(j.rows, 250);
    for (const auto& [name, t] : {std::pair{"j", j}, std::pair{"h", h}}) {
        RecordProperty(std::string(name) + "_worst_eps", std::to_string(t.worst) + " at " + t.line);
        RecordProperty(std::string(name) + "_mean_eps", std::to_string(t.sum / t.rows));
    }
}

// The ratio of y at real arguments against tests/data/bessel_neumann_ratios.txt, by the measure
// above (the error of eta_n'/eta_n = y_(n-1)/y_n - n/x). Up to the order the errors of the neutral
// stretch below |x| are carried along the growing y_n and stay within a few tens of eps; above it
// the whole recurrence is neutral and each of its n steps adds its rounding: the bound is 60 eps,
// and 3 eps per step for |x| above n (the worst measured is 2.5 n eps).
TEST(BesselRatios, NeumannAgreesWithTheReference) {
    std::ifstream data(std::string(VELMORA_TEST_DATA) + "/bessel_neumann_ratios.txt");
    ASSERT_TRUE(data.good());
    Tally y;
    std::string line;
    while (std::getline(data, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int n = 0;
        std::string x, r;
        fields >> n >> x >> r;
        ASSERT_FALSE(fields.fail()) << line;
        const double at = std::strtod(x.c_str(), nullptr), truth = std::strtod(r.c_str(), nullptr);
        const double error =
            std::fabs(sphericalneumannratio(at, n) - truth) / (std::fabs(truth) + n / std::fabs(at)) / eps;
        EXPECT_LE(error, 60 + (std::fabs(at) > n ? 3.0 * n : 0.0)) << line;
        y.add(error, line);
    }
    ASSERT_GT(y.rows, 100);
    RecordProperty("y_worst_eps", std::to_string(y.worst) + " at " + y.line);
    RecordProperty("y_mean_eps", std::to_string(y.sum / y.rows));
}

// No ratio at w = 0, at a non-finite argument or below order 1.
TEST(BesselRatios, UndefinedArgumentsGiveNaN) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    for (const cplx w : {cplx(0.0, 0.0), cplx(inf, 0.0), cplx(1.0, nan)}) {
        EXPECT_TRUE(std::isnan(sphericalbesselratio(w, 5).real())) << w;
        EXPECT_TRUE(std::isnan(sphericalhankelratio(w, 5).real())) << w;
    }
    EXPECT_TRUE(std::isnan(sphericalbesselratio(cplx(2.0, 0.0), 0).real()));
    EXPECT_TRUE(std::isnan(sphericalhankelratio(cplx(2.0, 0.0), 0).real()));
    for (const double x : {0.0, inf, nan}) EXPECT_TRUE(std::isnan(sphericalneumannratio(x, 5))) << x;
    EXPECT_TRUE(std::isnan(sphericalneumannratio(2.0, 0)));
}

} // namespace

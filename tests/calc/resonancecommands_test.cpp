// velmora-calc mieres and modes end to end: the binary answers each input line; the modes listing
// holds exactly the resonances in the window, in order of wavelength.
#include "resonances/airyroots.hpp"
#include "resonances/mieres.hpp"
#include "support/command.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <tuple>

namespace velmora {
namespace {

using velmora::testing::Outcome;

Outcome runcalc(const std::string& subcommand, const std::string& input) {
    return velmora::testing::runcommand(std::string("'" VELMORA_CALC_BINARY "' ") + subcommand, ".", input);
}

std::string positionline(int n, int l, double m, int t) {
    const AiryZeros airy = airyzeros();
    int steps = 0;
    const cwp z = mieres(n, airy[l], m, t, &steps);
    char line[100];
    std::snprintf(line, sizeof line, "%.17g %.17g %d\r\n", z.real(), z.imag(), steps);
    return line;
}

TEST(CalcResonances, MieresAnswersEachLineAndNamesMalformedOnes) {
    const Outcome o = runcalc("mieres", "100 1 1.33 0\r\n\n100 1 1.33 2\n40 101 1.5 0\n1 1 1.5 0\n30 2 1.5\n"
                                        "40 1 1.0 0\n40 1 nan 1\n40 1 inf 0\n");
    // One answer line per input line that is not blank, "error" where it cannot be answered.
    EXPECT_EQ(o.out, positionline(100, 1, 1.33, 0) + positionline(100, 1, 1.33, 1) + "error\r\n" +
                         "nan nan 0\r\n" + "error\r\n" + "nan nan 0\r\n" + "nan nan 0\r\n" + "nan nan 0\r\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("line 4"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("line 6"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("line 1"), std::string::npos) << o.err;
}

// A narrow mode, whose imaginary part double precision does not resolve, shows it as a bound on its
// modulus with the threshold of the modes listing; a low-Q mode of order 2 is not the order-1 root.
TEST(CalcResonances, MieresShowsUnresolvedImaginaryPartsAsBounds) {
    const Outcome o = runcalc("mieres", "1000 1 1.5 0\n10 2 1.33 1\n");
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string narrow, leaky;
    std::getline(lines, narrow);
    std::getline(lines, leaky);
    std::istringstream fields(narrow);
    std::string re, im;
    fields >> re >> im;
    EXPECT_EQ(im, "<1e-12") << narrow;
    EXPECT_EQ(leaky.substr(0, 12), "12.446346729") << leaky;
}

// The low-Q modes of a 2 um bead in water: every (n, l, pol) at its own wavelength, where the
// orders 2 and 3 of one mode number used to share one root.
TEST(CalcResonances, ModesListsLowQOrdersOnce) {
    const Outcome o = runcalc("modes", "2000 1.2 1.333 560 620 3\n");
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string line;
    std::getline(lines, line);
    std::set<std::tuple<int, std::string, std::string>> seen;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        int n = 0, l = 0;
        std::string pol, wavelength;
        f >> n >> l >> pol >> wavelength;
        EXPECT_TRUE(seen.insert({n, pol, wavelength}).second) << line;
    }
    EXPECT_GE(seen.size(), 10u);
}

// A water droplet of 5000 nm radius in air seen between 600 and 640 nm, mode orders 1 and 2: the
// listing against a scan of all mode numbers 2..200.
TEST(CalcResonances, ModesListsEveryResonanceInTheWindowByWavelength) {
    const double radius = 5000, m = 1.333, medri = 1.0, low = 600, high = 640;
    const Outcome o = runcalc("modes", "5000 1.333 1.0 600 640 2\n");
    ASSERT_EQ(o.status, 0) << o.err;
    std::istringstream lines(o.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "n\tl\tpol\twavelength\tlinewidth\tQ\r");
    std::set<std::tuple<int, int, int>> listed;
    double previous = 0;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        int n = 0, l = 0;
        std::string pol;
        double wavelength = 0, linewidth = 0, q = 0;
        f >> n >> l >> pol >> wavelength >> linewidth >> q;
        ASSERT_TRUE(f) << line;
        EXPECT_GE(wavelength, previous) << line;
        previous = wavelength;
        EXPECT_NEAR(q, wavelength / linewidth, 1e-5 * q) << line;
        listed.insert({n, l, pol == "TE" ? 0 : 1});
    }
    const AiryZeros airy = airyzeros();
    std::set<std::tuple<int, int, int>> expected;
    for (int l = 1; l <= 2; ++l)
        for (int n = 2; n <= 200; ++n)
            for (int t = 0; t <= 1; ++t) {
                const double wavelength = 2 * M_PI * radius * medri / mieres(n, airy[l], m, t).real();
                if (wavelength >= low && wavelength <= high) expected.insert({n, l, t});
            }
    EXPECT_EQ(listed, expected);
    EXPECT_GE(expected.size(), 8u);
}

TEST(CalcResonances, ModesRejectsWindowsItCannotList) {
    const Outcome o =
        runcalc("modes", "5000 1.0 1 600 640\n5000 1.333 1 640 600\n1e9 1.5 1 600 640\n5000 1.333\n");
    EXPECT_EQ(o.status, 2);
    for (const char* l : {"line 1", "line 2", "line 3", "line 4"})
        EXPECT_NE(o.err.find(l), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "error\r\nerror\r\nerror\r\nerror\r\n");
}

} // namespace
} // namespace velmora

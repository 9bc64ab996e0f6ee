// velmora-calc besselj, hankel and airy end to end: the binary reads lines from standard input and
// answers each with the driver's values in 17 significant digits; a malformed line is answered with
// "error", so that every answer stays beside its line, and named on standard error.
#include "complexbessel/complexbessel.hpp"

#include "support/command.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using velmora::complexbessel::cplx;

using velmora::testing::Outcome;

Outcome runcalc(const std::string& subcommand, const std::string& input) {
    return velmora::testing::runcommand(std::string("'" VELMORA_CALC_BINARY "' ") + subcommand, ".", input);
}

// The line the command must print for one driver result.
std::string resultline(int nz, int ierr, const cplx* cy, int n) {
    std::ostringstream s;
    s << nz << ' ' << ierr;
    char b[40];
    for (int k = 0; k < n; ++k) {
        std::snprintf(b, sizeof b, " %.17g", cy[k].real());
        s << b;
        std::snprintf(b, sizeof b, " %.17g", cy[k].imag());
        s << b;
    }
    s << "\r\n";
    return s.str();
}

TEST(Calc, BesseljAnswersEachLineAndNamesMalformedOnes) {
    const Outcome o = runcalc("besselj", "1.5 -0.5 0.5 1 3\r\n1.5 x 0.5 1 2\n700 1 2.5 2 1\n");
    cplx a[3], b[1];
    int nz = 0, ierr = 0;
    velmora::complexbessel::cbesj(cplx(1.5, -0.5), 0.5, 1, 3, a, nz, ierr);
    std::string expected = resultline(nz, ierr, a, 3) + "error\r\n";
    velmora::complexbessel::cbesj(cplx(700.0, 1.0), 2.5, 2, 1, b, nz, ierr);
    expected += resultline(nz, ierr, b, 1);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("line 2"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("\"x\""), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("line 1"), std::string::npos) << o.err;
}

TEST(Calc, HankelAndAiry) {
    Outcome o = runcalc("hankel", "0.5 0 0.5 1 1 1\n0 0 1 1 1 2\n");
    // H(1)(1/2, 1/2) = -i sqrt(4/pi) e^(i/2); z = 0 is an input error with nothing computed
    cplx h[1];
    int nz = 0, ierr = 0;
    velmora::complexbessel::cbesh(cplx(0.5, 0.0), 0.5, 1, 1, 1, h, nz, ierr);
    EXPECT_EQ(o.out, resultline(nz, ierr, h, 1) + "0 1 0 0 0 0\r\n");
    EXPECT_EQ(o.status, 0) << o.err;

    o = runcalc("airy", "0 0 0 1\n0 0 1 1 9\n");
    EXPECT_EQ(o.out, "0 0 0.35502805388781722 0\r\nerror\r\n");
    EXPECT_NE(o.err.find("line 2"), std::string::npos) << o.err;
    EXPECT_EQ(o.status, 2);
}

// A NaN or infinite order or argument is an input error like any other: ierr 1, members printed as
// 0, exit status 0. A CPU limit turns a runaway evaluation into a failure instead of a hung test.
TEST(Calc, NonFiniteInputsAreInputErrors) {
    const std::string limit = "ulimit -t 20; ";
    const struct {
        const char* subcommand;
        const char* input;
        const char* output;
    } cases[] = {
        {"hankel", "1 0 nan 1 1 1\nNaN 0 0.5 1 1 2\n1 -inf 0.5 2 2 1\n1 1 Infinity 1 1 1\n",
         "0 1 0 0\r\n0 1 0 0 0 0\r\n0 1 0 0\r\n0 1 0 0\r\n"},
        {"besselj", "1 0 nan 1 1\n1 nan 0.5 1 2\ninf 0 0.5 1 1\n", "0 1 0 0\r\n0 1 0 0 0 0\r\n0 1 0 0\r\n"},
        {"airy", "nan 0 0 1\n0 -inf 1 2\n", "0 1 0 0\r\n0 1 0 0\r\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = velmora::testing::runcommand(
            std::string("'" VELMORA_CALC_BINARY "' ") + c.subcommand, ".", c.input, limit);
        EXPECT_EQ(o.out, c.output) << c.subcommand;
        EXPECT_EQ(o.status, 0) << c.subcommand << ": " << o.err;
        EXPECT_TRUE(o.err.empty()) << o.err;
    }
}

TEST(Calc, UnknownSubcommand) {
    const Outcome o = runcalc("besselk", "1 1 1 1 1\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("besselk"), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty());
}

} // namespace

// velmora-calc besselj, hankel and airy end to end: the binary reads lines from standard input and
// answers each with the driver's values in 17 significant digits; a malformed line is named on
// standard error and the following lines are still answered.
#include "complexbessel/complexbessel.hpp"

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

struct Outcome {
    int status;
    std::string out, err;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome runcalc(const std::string& subcommand, const std::string& input) {
    const auto dir = std::filesystem::temp_directory_path() / ("velmora_calc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in", std::ios::binary) << input;
    const std::string cmd = std::string(VELMORA_CALC_BINARY) + " " + subcommand + " < " +
                            (dir / "in").string() + " > " + (dir / "out").string() + " 2> " +
                            (dir / "err").string();
    const int raw = std::system(cmd.c_str());
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
    std::filesystem::remove_all(dir);
    return o;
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
    std::string expected = resultline(nz, ierr, a, 3);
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
    EXPECT_EQ(o.out, "0 0 0.35502805388781722 0\r\n");
    EXPECT_NE(o.err.find("line 2"), std::string::npos) << o.err;
    EXPECT_EQ(o.status, 2);
}

TEST(Calc, UnknownSubcommand) {
    const Outcome o = runcalc("besselk", "1 1 1 1 1\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("besselk"), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty());
}

} // namespace

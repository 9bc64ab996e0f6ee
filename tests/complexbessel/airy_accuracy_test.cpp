// Accuracy of cairy against the reference values in tests/data/bessel_reference_airy.txt (made by
// tools/make_bessel_reference.py). Errors are measured against max(|true value|, envelope), the
// envelope being |z|^(-1/4) |exp(-zeta)| / (2 sqrt(pi)) for Ai and |z|^(1/4) |exp(-zeta)| / (2 sqrt(pi))
// for Ai': on the negative real axis, where Ai oscillates, a zero of the function would otherwise
// turn the rounding of z into an unbounded relative error.
#include "complexbessel/complexbessel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

using velmora::complexbessel::cairy;
using velmora::complexbessel::cplx;

constexpr double eps = std::numeric_limits<double>::epsilon();
using lcplx = std::complex<long double>;

long double readvalue(std::istream& in) {
    std::string s;
    in >> s;
    return std::strtold(s.c_str(), nullptr);
}

// The phase zeta = (2/3) z^(3/2) is formed with a relative rounding of a few eps, an absolute error
// of |zeta| eps that every method carries into the result; the target allows eight times that plus
// a few hundred eps for the power series and the K route.
double target(double azeta) {
    return (256 + 8 * azeta) * eps;
}

TEST(AiryAccuracy, AgainstReference) {
    const std::string path = std::string(VELMORA_TEST_DATA) + "/bessel_reference_airy.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << "cannot open " << path;
    std::string line;
    int judged = 0;
    double worst = 0.0;
    std::string worstrow;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        int id = 0;
        std::string re, im;
        in >> id >> re >> im;
        const cplx z(std::strtod(re.c_str(), nullptr), std::strtod(im.c_str(), nullptr));
        const long double vr = readvalue(in), vi = readvalue(in), sr = readvalue(in), si = readvalue(in);
        ASSERT_FALSE(in.fail()) << "malformed line: " << line;
        const lcplx zl(z.real(), z.imag());
        const lcplx zeta = 2.0L / 3.0L * zl * std::sqrt(zl);
        const long double az = std::abs(zl);
        const long double env = (az == 0 ? 1.0L : std::pow(az, id == 0 ? -0.25L : 0.25L)) /
                                (2.0L * std::sqrt(3.14159265358979323846264338327950288L));
        for (int kode : {1, 2}) {
            const lcplx truth = kode == 1 ? lcplx(vr, vi) : lcplx(sr, si);
            const long double scale =
                std::max(std::abs(truth), kode == 1 ? env * std::exp(-zeta.real()) : env);
            if (!(scale >= 1e-290L && scale <= 1e290L)) continue;
            cplx ai(-7.0, -7.0);
            int nz = -9, ierr = -9;
            cairy(z, id, kode, ai, nz, ierr);
            const double err = static_cast<double>(std::abs(lcplx(ai.real(), ai.imag()) - truth) / scale);
            ++judged;
            const std::string row =
                line + "  (kode " + std::to_string(kode) + ", ierr " + std::to_string(ierr) + ")";
            EXPECT_TRUE(ierr == 0 || ierr == 3) << row;
            EXPECT_LE(err, target(static_cast<double>(std::abs(zeta)))) << row;
            const double relative = err / target(static_cast<double>(std::abs(zeta)));
            if (!(relative <= worst)) {
                worst = relative;
                worstrow = row;
            }
        }
    }
    EXPECT_GT(judged, 200);
    std::printf("Ai, Ai': %d values judged, worst error %.3g of its target at: %s\n", judged, worst,
                worstrow.c_str());
}

// Beyond |z| = 1048575.9996744783 no value is computed; above 1023.9999998410539 it is flagged.
TEST(AiryAccuracy, RangeLimits) {
    cplx ai(-7.0, -7.0);
    int nz = -9, ierr = -9;
    cairy(cplx(-1.1e6, 0.0), 0, 2, ai, nz, ierr);
    EXPECT_EQ(ierr, 4);
    EXPECT_EQ(nz, 0);
    cairy(cplx(0.0, 1100.0), 1, 2, ai, nz, ierr);
    EXPECT_EQ(ierr, 3);
    cairy(cplx(0.5, 0.5), 2, 1, ai, nz, ierr);
    EXPECT_EQ(ierr, 1);
    cairy(cplx(0.5, 0.5), 0, 0, ai, nz, ierr);
    EXPECT_EQ(ierr, 1);
}

} // namespace

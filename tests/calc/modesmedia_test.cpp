// velmora-calc modes with the media as options: the sphere's absolute RI with its dispersion and the
// medium polynomial. Each listed wavelength must satisfy the resonance condition with the RIs of
// that very wavelength, the listing must hold exactly the modes a scan by bisection finds in the
// window, and without dispersion it must agree with the relative-RI form of the input line.
#include "resonances/airyroots.hpp"
#include "resonances/mieres.hpp"
#include "support/command.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

using Mode = std::tuple<int, int, int>; // n, l, t

struct Listed {
    double wavelength, linewidth;
};

testing::Outcome runmodes(const std::string& options, const std::string& input) {
    return testing::runcommand(std::string("'" VELMORA_CALC_BINARY "' modes ") + options, ".", input);
}

std::map<Mode, Listed> listing(const std::string& out) {
    std::map<Mode, Listed> modes;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int n = 0, l = 0;
        std::string pol;
        Listed m{};
        fields >> n >> l >> pol >> m.wavelength >> m.linewidth;
        modes[{n, l, pol == "TE" ? 0 : 1}] = m;
    }
    return modes;
}

// A sphere m = m0 + m1 (v - 1/lambda0) in a medium c0 + c1 v + c2 v^2: F(lambda) = 2 pi a n(v)/lambda
// - Re z(m(v)/n(v)), v = 1/lambda, is zero at a resonance and falls with lambda for m1 of either size.
struct Media {
    const char* options;
    double radius, m0, m1, lambda0;
    double c[3];
    double low, high; // the window
    double f(const AiryZeros& airy, const Mode& mode, double lambda) const {
        const double v = 1 / lambda, medium = c[0] + c[1] * v + c[2] * v * v;
        const double sphere = m0 + m1 * (v - 1 / lambda0);
        const auto [n, l, t] = mode;
        return 2 * M_PI * radius * medium / lambda - mieres(n, airy[l], sphere / medium, t).real();
    }
};

// A water-like droplet of 5000 nm radius in a dispersive medium, and a small sphere of a dispersion so
// strong (m1 about m lambda) that no fixed-point iteration on the wavelength settles.
TEST(CalcModesMedia, DispersiveWavelengthsSolveTheResonanceCondition) {
    const Media cases[] = {
        {"--sphere 1.3334,8 --lambda0 625 --medium 1.00027,0.2,30",
         5000,
         1.3334,
         8,
         625,
         {1.00027, 0.2, 30},
         600,
         640},
        {"--sphere 1.33,3000 --lambda0 625", 1000, 1.33, 3000, 625, {1, 0, 0}, 600, 650},
    };
    const AiryZeros airy = airyzeros();
    for (const Media& media : cases) {
        SCOPED_TRACE(media.options);
        const testing::Outcome o =
            runmodes(media.options, std::to_string(media.radius) + " " + std::to_string(media.low) + " " +
                                        std::to_string(media.high) + " 2\n");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        const std::map<Mode, Listed> listed = listing(o.out);

        // The modes of the window by bisection on F, mode number by mode number.
        std::map<Mode, double> expected;
        for (int l = 1; l <= 2; ++l)
            for (int n = 2; n <= 200; ++n)
                for (int t = 0; t <= 1; ++t) {
                    const Mode mode{n, l, t};
                    double low = media.low, high = media.high;
                    if (!(media.f(airy, mode, low) >= 0 && media.f(airy, mode, high) <= 0)) continue;
                    for (int i = 0; i < 80; ++i) {
                        const double mid = 0.5 * (low + high);
                        (media.f(airy, mode, mid) >= 0 ? low : high) = mid;
                    }
                    expected[mode] = 0.5 * (low + high);
                }
        ASSERT_GE(expected.size(), 8u);
        ASSERT_EQ(listed.size(), expected.size());
        for (const auto& [mode, lambda] : expected) {
            SCOPED_TRACE(::testing::PrintToString(mode));
            ASSERT_EQ(listed.count(mode), 1u);
            const Listed& m = listed.at(mode);
            // The listing's 12 significant digits.
            EXPECT_NEAR(m.wavelength, lambda, 1e-11 * lambda);
            // The linewidth in wavelength: the full width in size parameter over |dF/dlambda|, the
            // derivative taken here by a central difference.
            const auto [n, l, t] = mode;
            const double v = 1 / lambda, medium = media.c[0] + media.c[1] * v + media.c[2] * v * v;
            const double width =
                -2 * mieres(n, airy[l], (media.m0 + media.m1 * (v - 1 / media.lambda0)) / medium, t).imag();
            const double h = 1e-4;
            const double slope =
                (media.f(airy, mode, lambda + h) - media.f(airy, mode, lambda - h)) / (2 * h);
            if (width > 2e-12) {
                EXPECT_NEAR(m.linewidth, width / std::fabs(slope), 2e-5 * m.linewidth);
            }
        }
    }
}

// Without dispersion the options give the listing of the relative-RI input line.
TEST(CalcModesMedia, ConstantMediaAgreeWithTheRelativeRIForm) {
    const testing::Outcome relative = runmodes("", "5000 1.333 1.0 600 640 2\n");
    const testing::Outcome absolute = runmodes("--sphere 1.333", "5000 600 640 2\n");
    ASSERT_EQ(relative.status, 0) << relative.err;
    ASSERT_EQ(absolute.status, 0) << absolute.err;
    const std::map<Mode, Listed> a = listing(relative.out), b = listing(absolute.out);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 8u);
    for (const auto& [mode, m] : a) {
        ASSERT_EQ(b.count(mode), 1u);
        EXPECT_NEAR(b.at(mode).wavelength, m.wavelength, 1e-11 * m.wavelength);
        EXPECT_NEAR(b.at(mode).linewidth, m.linewidth, 1e-5 * m.linewidth);
    }
}

TEST(CalcModesMedia, RefusedOptionsAndLines) {
    const std::string usage = "\nRun \"velmora-calc modes --help\" for its usage.\n";
    // A refused option answers nothing; a refused line its "error" line.
    const struct {
        const char* options;
        const char* input;
        std::string err; // whole, or with a trailing "*" its beginning
    } cases[] = {
        {"--medium 1.0", "",
         "velmora-calc modes: --medium goes with --sphere; without it the input lines give the "
         "relative RI and the medium RI" +
             usage},
        {"--sphere 1.33,8", "",
         "velmora-calc modes: --sphere with a dispersion term M1 needs --lambda0" + usage},
        {"--sphere 1.33,x", "",
         "velmora-calc modes: --sphere is \"1.33,x\", but it must be M0 or M0,M1, finite numbers" + usage},
        {"--sphere 1,2,3 --lambda0 600", "",
         "velmora-calc modes: --sphere is \"1,2,3\", but it must be M0 or M0,M1, finite numbers" + usage},
        {"--sphere 1.33 --lambda0 -5", "",
         "velmora-calc modes: --lambda0 is \"-5\", but it must be a number, 0 or positive" + usage},
        {"--peak-model emission", "",
         "velmora-calc modes: --peak-model is \"emission\", but it must be pole or scattering" + usage},
        {"--sphere 1.2 --medium 1.33", "5000 600 640\n",
         "standard input: line 1: the sphere's RI relative to the medium is 0.902256 at wavelength 640, but "
         "it must "
         "be greater than 1*"},
        {"--sphere 1.33", "5000 1.333 1.0 600 640\n",
         "standard input: line 1: expected 3 to 4 fields, found 5*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const testing::Outcome o = runmodes(c.options, c.input);
        EXPECT_EQ(o.status, 2);
        if (c.err.back() == '*') {
            EXPECT_EQ(o.err.rfind(c.err.substr(0, c.err.size() - 1), 0), 0u) << o.err;
        } else {
            EXPECT_EQ(o.err, c.err);
        }
        EXPECT_EQ(o.out, *c.input ? "error\r\n" : "");
    }
}

} // namespace
} // namespace velmora

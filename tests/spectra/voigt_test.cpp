// The Voigt profile against mpmath (tools/make_voigt_reference.py), and its derivatives against
// central differences of the profile itself.
#include "spectra/voigt.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>

namespace velmora {
namespace {

// Checks voigt and voigtfwhm in two ways: values and widths against a stored reference table, and
// the returned derivatives against difference quotients of the same functions. The second check
// shows only that derivatives and values agree with each other, so it relies on the first for the
// values themselves.
TEST(Voigt, ValueAndWidthAgreeWithMpmath) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/spectra/voigt_reference.txt");
    double x, sigma, gamma, value, fwhm;
    int rows = 0;
    double worstvalue = 0, worstwidth = 0;
    // Stops at the first failed read, so a missing file or a malformed number ends the loop
    // without an error; the row count below catches that.
    while (in >> x >> sigma >> gamma >> value >> fwhm) {
        ++rows;
        const VoigtValue v = voigt(x, sigma, gamma);
        // w(z) is good to 1e-14 relative here (faddeeva_test); in the far tails (40 widths out) too.
        const double error = std::abs(v.value - value) / value;
        worstvalue = std::max(worstvalue, error);
        EXPECT_LT(error, 1e-12) << "x " << x << " sigma " << sigma << " gamma " << gamma;
        // The width does not depend on x, so it is compared only on the rows at the centre.
        if (x == 0) {
            const double width = std::abs(voigtfwhm(sigma, gamma).fwhm - fwhm) / fwhm;
            worstwidth = std::max(worstwidth, width);
            EXPECT_LT(width, 1e-12) << "sigma " << sigma << " gamma " << gamma;
        }
    }
    EXPECT_EQ(rows, 35);
    RecordProperty("worst_value_error", std::to_string(worstvalue));
    RecordProperty("worst_fwhm_error", std::to_string(worstwidth));
}

TEST(Voigt, DerivativesAreThoseOfTheProfile) {
    // Central differences with steps of 1e-5 of the scale are good to about 1e-9 relative.
    for (const auto [x, sigma, gamma] : {std::array{0.3, 1.0, 0.5}, std::array{-2.0, 0.2, 0.05},
                                         std::array{5.0, 1.5, 3.0}, std::array{0.01, 0.7, 0.0}}) {
        const VoigtValue v = voigt(x, sigma, gamma);
        // One step serves x, sigma and gamma. It stays far below the smallest positive gamma:
        // sigma 0.2 gives 2e-6 against 0.05.
        const double h = 1e-5 * sigma;
        const double dx = (voigt(x + h, sigma, gamma).value - voigt(x - h, sigma, gamma).value) / (2 * h);
        const double ds = (voigt(x, sigma + h, gamma).value - voigt(x, sigma - h, gamma).value) / (2 * h);
        // At gamma 0 a central difference would need a negative gamma, so the slope is taken
        // between 0 and 2h. Its error is of first order in h, hence the looser 1e-4 below.
        const double dg =
            gamma > 0 ? (voigt(x, sigma, gamma + h).value - voigt(x, sigma, gamma - h).value) / (2 * h)
                      : (voigt(x, sigma, 2 * h).value - voigt(x, sigma, 0).value) / (2 * h);
        // A slope of the profile is of the order of its value over sigma, which makes the
        // tolerances relative.
        const double scale = std::abs(v.value) / sigma;
        EXPECT_NEAR(v.dx, dx, 1e-7 * scale) << x;
        EXPECT_NEAR(v.dsigma, ds, 1e-7 * scale) << x;
        EXPECT_NEAR(v.dgamma, dg, (gamma > 0 ? 1e-7 : 1e-4) * scale) << x;

        const VoigtWidth w = voigtfwhm(sigma, gamma);
        const double fs = (voigtfwhm(sigma + h, gamma).fwhm - voigtfwhm(sigma - h, gamma).fwhm) / (2 * h);
        EXPECT_NEAR(w.dsigma, fs, 1e-6);
        if (gamma > 0) {
            const double fg = (voigtfwhm(sigma, gamma + h).fwhm - voigtfwhm(sigma, gamma - h).fwhm) / (2 * h);
            EXPECT_NEAR(w.dgamma, fg, 1e-6);
        }
    }
}

} // namespace
} // namespace velmora

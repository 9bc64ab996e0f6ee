#include "analysis/bounds.hpp"

#include "core/errors.hpp"
#include "resonances/airyroots.hpp"
#include "resonances/mieres.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora {
namespace {

// The two-term asymptotic relation that xton inverts, as a function of nu: increasing in nu.
double twoterm(double nu, double x, double m, double ar) {
    return nu + ar * std::cbrt(nu) / std::cbrt(2.0) - m * x;
}

TEST(Xton, NearestModeNumberOfTheTwoTermPosition) {
    const AiryZeros airy = airyzeros();
    EXPECT_EQ(xton(100, 1.4, airy[1]), 130);
    // The result n is the integer nearest to nu - 1/2, so the root nu lies in [n, n + 1].
    struct Case {
        double x, m;
        int l;
    } cases[] = {{100, 1.4, 1}, {12.5, 1.33, 3}, {450, 2.0, 1}, {3000, 1.05, 6}, {55.25, 1.6, 20}};
    for (const Case& c : cases) {
        const int n = xton(c.x, c.m, airy[c.l]);
        EXPECT_LE(twoterm(n, c.x, c.m, airy[c.l]), 1e-9) << c.x << " " << c.m << " " << c.l;
        EXPECT_GE(twoterm(n + 1, c.x, c.m, airy[c.l]), -1e-9) << c.x << " " << c.m << " " << c.l;
    }
    EXPECT_EQ(xton(std::nan(""), 1.4, airy[1]), 0);
}

struct Box {
    double minrad, maxrad, minri, maxri;
    std::vector<double> vexp;
};

void expectbracketed(const Box& box, int minl, int maxl) {
    const AiryZeros airy = airyzeros();
    const ModeRanges modes =
        bounds(box.minrad, box.maxrad, box.minri, box.maxri, minl, maxl, box.vexp, airy, "peaks.txt");
    double vmin = INFINITY, vmax = -INFINITY;
    for (double v : box.vexp)
        if (!std::isnan(v)) vmin = std::fmin(vmin, v), vmax = std::fmax(vmax, v);
    const double xmin = 2 * M_PI * box.minrad * vmin, xmax = 2 * M_PI * box.maxrad * vmax;
    ASSERT_EQ(modes.minn.size(), static_cast<std::size_t>(maxl - minl) + 1);
    for (int l = minl; l <= maxl; ++l) {
        EXPECT_GE(modes.highest(l) - modes.lowest(l), 2) << "l = " << l;
        // A NaN position counts as outside the upper limit. The downward widening stops at mode
        // number 2 even when the resonance of that order lies above xmin there.
        for (int t = 0; t <= 1; ++t) {
            if (modes.lowest(l) > 2) {
                EXPECT_LE(mieres(modes.lowest(l), airy[l], box.minri, t).real(), xmin)
                    << "l = " << l << ", t = " << t;
            }
            EXPECT_FALSE(mieres(modes.highest(l), airy[l], box.maxri, t).real() < xmax)
                << "l = " << l << ", t = " << t;
        }
    }
}

// Droplets of 1.0 to 1.2 um radius seen between 500 and 700 nm (wavenumbers in 1/um), RI 1.30 to
// 1.40, the smallest observed size parameter 9, the largest 15; a NaN entry is passed over.
TEST(Bounds, BracketTheObservedSizeParametersForBothPolarizations) {
    expectbracketed({1.0, 1.2, 1.30, 1.40, {1 / 0.7, std::nan(""), 1 / 0.5, 1 / 0.6}}, 1, 3);
    expectbracketed({2.0, 2.0, 1.6, 1.6, {1 / 0.6}}, 2, 2);
}

TEST(Bounds, TinySmallestSizeParameterStopsAtModeNumberTwo) {
    const AiryZeros airy = airyzeros();
    const ModeRanges modes =
        bounds(1e-6, 1.0, 1.33, 1.33, 1, 2, std::vector<double>{1.0, 2.0}, airy, "peaks.txt");
    EXPECT_EQ(modes.lowest(1), 2);
    EXPECT_EQ(modes.lowest(2), 2);
    EXPECT_GE(mieres(modes.highest(1), airy[1], 1.33, 0).real(), 2 * M_PI * 2.0);
}

// A wavelength of 0 or an infinite radius limit would leave the upward loop without end.
TEST(Bounds, RejectNonFiniteExtremes) {
    const AiryZeros airy = airyzeros();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double minrad, maxrad;
        std::vector<double> vexp;
    } cases[] = {{1, 2, {1.5, inf}}, {1, inf, {1.5, 1.6}}, {-inf, 2, {1.5, 1.6}}, {1, 2, {std::nan("")}}};
    for (const Case& c : cases) {
        try {
            bounds(c.minrad, c.maxrad, 1.3, 1.4, 1, 1, c.vexp, airy, "droplet.txt");
            ADD_FAILURE() << "accepted " << c.minrad << " " << c.maxrad;
        } catch (const InputOutputError& e) {
            EXPECT_EQ(e.file(), "droplet.txt");
            EXPECT_NE(std::string(e.what()).find("must be finite"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace velmora

#include "analysis/bounds.hpp"

#include "core/errors.hpp"
#include "resonances/spheremodel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace velmora {
namespace {

struct Box {
    double minrad, maxrad, minri, maxri;
    std::vector<double> vexp;
};

void expectbracketed(const Box& box, int minl, int maxl) {
    const DielectricSphere model;
    const ModeRanges modes =
        bounds(model, box.minrad, box.maxrad, box.minri, box.maxri, minl, maxl, box.vexp, "peaks.txt");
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
                EXPECT_LE(model.peak({modes.lowest(l), l, t}, box.minri), xmin)
                    << "l = " << l << ", t = " << t;
            }
            EXPECT_FALSE(model.peak({modes.highest(l), l, t}, box.maxri) < xmax)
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

// A droplet of 5 um in water seen between 500 and 700 nm, orders 1 to 3: the scattering model has no
// peak for many of its low-Q modes of orders 2 and 3 (Q below 70), which the bounds place at their
// resonance positions, so that its ranges are the pole model's instead of reaching mode number 2.
TEST(Bounds, ModesWithoutAPeakOfTheirOwnStandAtTheirResonances) {
    const std::vector<wp> vexp = {1.333 / 700, 1.333 / 500};
    const ModeRanges pole = bounds(DielectricSphere(), 4950, 5050, 1.10, 1.13, 1, 3, vexp, "peaks.txt");
    const ModeRanges scattering = bounds(ScatteringSphere(), 4950, 5050, 1.10, 1.13, 1, 3, vexp, "peaks.txt");
    EXPECT_EQ(scattering.minn, pole.minn);
    EXPECT_EQ(scattering.maxn, pole.maxn);
    EXPECT_TRUE(std::isnan(ScatteringSphere().peak({pole.lowest(2) + 1, 2, 0}, 1.10)));
}

TEST(Bounds, TinySmallestSizeParameterStopsAtModeNumberTwo) {
    const DielectricSphere model;
    const ModeRanges modes =
        bounds(model, 1e-6, 1.0, 1.33, 1.33, 1, 2, std::vector<double>{1.0, 2.0}, "peaks.txt");
    EXPECT_EQ(modes.lowest(1), 2);
    EXPECT_EQ(modes.lowest(2), 2);
    EXPECT_GE(model.peak({modes.highest(1), 1, 0}, 1.33), 2 * M_PI * 2.0);
}

// A wavelength of 0 or an infinite radius limit would leave the upward loop without end.
TEST(Bounds, RejectNonFiniteExtremes) {
    const DielectricSphere model;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double minrad, maxrad;
        std::vector<double> vexp;
    } cases[] = {{1, 2, {1.5, inf}}, {1, inf, {1.5, 1.6}}, {-inf, 2, {1.5, 1.6}}, {1, 2, {std::nan("")}}};
    for (const Case& c : cases) {
        try {
            bounds(model, c.minrad, c.maxrad, 1.3, 1.4, 1, 1, c.vexp, "droplet.txt");
            ADD_FAILURE() << "accepted " << c.minrad << " " << c.maxrad;
        } catch (const InputOutputError& e) {
            EXPECT_EQ(e.file(), "droplet.txt");
            EXPECT_NE(std::string(e.what()).find("must be finite"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace velmora

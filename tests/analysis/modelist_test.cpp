// The mode listing beyond what velmora-calc modes reaches (its command-line tests cover the relative
// form and a linear sphere RI): a sphere RI with a quadratic term, whose listed wavelengths must
// solve the resonance condition and whose linewidths must follow its derivative, and the refusals
// of inputs the command line never passes.
#include "analysis/modelist.hpp"

#include "core/errors.hpp"
#include "resonances/spheremodel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

namespace velmora {
namespace {

// A bead of 8000 nm radius, m = 1.59 + 12 (v - 1/700) + 3e5 (v - 1/700)^2, in a medium
// 1.33 + 4 v, seen between 690 and 710 nm: F(lambda) = 2 pi a n(v)/lambda - Re z(m(v)/n(v)), v =
// 1/lambda, is zero at a resonance and falls with lambda.
struct Bead {
    SphereInMedium sphere{.radius = 8000, .sphere = {1.59, 12, 3e5}, .lambda0 = 700, .medium = {1.33, 4}};
    double f(const SphereModel& model, int n, int l, int t, double lambda) const {
        const double v = 1 / lambda, d = v - 1 / sphere.lambda0, medium = 1.33 + 4 * v;
        const double m = 1.59 + 12 * d + 3e5 * d * d;
        return 2 * M_PI * sphere.radius * medium / lambda - model.peak({n, l, t}, m / medium);
    }
};

TEST(ModeList, QuadraticSphereRISolvesTheResonanceCondition) {
    const DielectricSphere model;
    const Bead bead;
    const std::vector<ListedMode> modes = modelist(bead.sphere, 690, 710, 3);
    std::set<std::tuple<int, int, int>> listed, scanned;
    for (const ListedMode& m : modes) {
        SCOPED_TRACE(::testing::Message() << m.n << " " << m.l << " " << m.t);
        listed.insert({m.n, m.l, m.t});
        EXPECT_NEAR(bead.f(model, m.n, m.l, m.t, m.wavelength), 0, 1e-11 * m.n);
        // The linewidth: the full width in size parameter over |dF/dlambda| by a central difference.
        const double h = 1e-4;
        const double slope = (bead.f(model, m.n, m.l, m.t, m.wavelength + h) -
                              bead.f(model, m.n, m.l, m.t, m.wavelength - h)) /
                             (2 * h);
        const double v = 1 / m.wavelength, d = v - 1.0 / 700, medium = 1.33 + 4 * v;
        const double width =
            -2 * model.resonance({m.n, m.l, m.t}, (1.59 + 12 * d + 3e5 * d * d) / medium).imag();
        EXPECT_TRUE(m.resolved);
        EXPECT_NEAR(m.linewidth, width / std::fabs(slope), 2e-5 * m.linewidth);
        EXPECT_DOUBLE_EQ(m.q, m.wavelength / m.linewidth);
    }
    for (int l = 1; l <= 3; ++l)
        for (int n = 2; n <= 200; ++n)
            for (int t = 0; t <= 1; ++t)
                if (bead.f(model, n, l, t, 690) >= 0 && bead.f(model, n, l, t, 710) <= 0)
                    scanned.insert({n, l, t});
    EXPECT_GE(scanned.size(), 10u);
    EXPECT_EQ(listed, scanned);
}

TEST(ModeList, RefusalsSayWhy) {
    const struct {
        SphereInMedium sphere;
        double lambdamax;
        const char* reason;
    } cases[] = {
        {{.radius = 5000, .relri = 1.33, .sphere = {}, .medium = {1.0, 2.0}},
         640,
         "a relative RI needs a constant medium RI, one term"},
        {{.radius = 5000, .sphere = {1.33, 8}, .lambda0 = -1},
         640,
         "lambda0 is -1, but it must be 0 or positive and finite"},
        {{.radius = 5000, .sphere = {1.33}, .medium = {}}, 640, "the medium RI needs at least one term"},
        // Refused from the mode-number bounds, before any position is computed.
        {{.radius = 50000, .sphere = {1.5}},
         2e6,
         "the window spans * mode numbers over the mode orders, more than 20000; narrow it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        try {
            modelist(c.sphere, 600, c.lambdamax, 100);
            ADD_FAILURE() << "listed";
        } catch (const InputOutputError& refusal) {
            // A "*" stands for a count that depends on the bounds' widening.
            const std::string reason = c.reason, what = refusal.what();
            const std::size_t star = reason.find('*');
            if (star == std::string::npos) {
                EXPECT_EQ(what, reason);
            } else {
                EXPECT_EQ(what.substr(0, star), reason.substr(0, star));
                EXPECT_EQ(what.substr(what.size() - (reason.size() - star - 1)), reason.substr(star + 1));
            }
        }
    }
}

} // namespace
} // namespace velmora

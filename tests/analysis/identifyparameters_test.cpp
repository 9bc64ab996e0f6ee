#include "analysis/identifyparameters.hpp"

#include "core/rifunction.hpp"
#include "resonances/spheremodel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr wp twopi = 6.283185307179586;

// Peaks that the particle model places exactly: for each mode the wavenumber v with
// 2 pi a v = peak(n, l, t, fri(p, v)), by fixed-point iteration (the RI feedback is weak).
std::vector<wp> exactpeaks(const std::vector<ModeAssignment>& modes, const std::vector<wp>& p,
                           const RIFunction& rif, wp v0, const SphereModel& model) {
    std::vector<wp> v;
    for (const auto& [n, l, t] : modes) {
        wp x = model.peak({n, l, t}, p[1]);
        wp vj = x / (twopi * p[0]);
        for (int i = 0; i < 30; ++i) vj = model.peak({n, l, t}, fri(p, rif, vj, v0)) / (twopi * p[0]);
        v.push_back(vj);
    }
    return v;
}

struct Case {
    int k;
    RIForm form;
    wp v0;
    std::vector<wp> truth;
};

TEST(IdentifyParameters, ReproducesExactPeaksFromAnOffsetStart) {
    const DielectricSphere model;
    // A droplet of 5 um radius between 600 and 650 nm: modes of orders 1 and 2, both polarizations.
    const std::vector<ModeAssignment> modes = {{63, 1, 0}, {57, 2, 1}, {62, 1, 1}, {57, 2, 0}, {61, 1, 0},
                                               {56, 2, 1}, {60, 1, 1}, {55, 2, 0}, {59, 1, 0}, {58, 1, 1}};
    const Case cases[] = {
        {0, RIForm::series, 0.0016, {5010.0, 1.3326}},
        {1, RIForm::series, 0.0016, {5010.0, 1.3326, 8.0}},
        {1, RIForm::series, -1.0, {4990.0, 1.331, -5.0}},
        // Cauchy form about 0: m0 + m1 v^2 with m1 of the size that water's dispersion has.
        {1, RIForm::cauchy, 0.0, {5010.0, 1.3222, 4000.0}},
        {2, RIForm::series, 0.0016, {5010.0, 1.3326, 8.0, 20000.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("k " + std::to_string(c.k) + (c.form == RIForm::cauchy ? " Cauchy" : "") + " v0 " +
                     std::to_string(c.v0));
        const RIFunction rif{c.k, c.form, c.v0};
        // For v0 < 0 the reference is the frame's mean, which the peaks themselves fix: iterate.
        const wp v0 = c.v0;
        std::vector<wp> vexp = exactpeaks(modes, c.truth, rif, v0 < 0 ? 0.0016 : v0, model);
        if (c.v0 < 0)
            for (int i = 0; i < 5; ++i) vexp = exactpeaks(modes, c.truth, rif, midpoint(-1, vexp, 10), model);

        // The true parameters are a fixed point of the pass.
        std::vector<wp> p = c.truth;
        identifyparameters(model, rif, vexp, 0.002, modes, p);
        EXPECT_NEAR(p[0], c.truth[0], 1e-6);
        EXPECT_NEAR(p[1], c.truth[1], 1e-10);

        // From a start as the grid search gives it the fit finds them again.
        p = c.truth;
        p[0] += 1.5;
        p[1] -= 0.0009;
        for (std::size_t i = 2; i < p.size(); ++i) p[i] = i == 2 ? 0 : p[i];
        identifyparameters(model, rif, vexp, 0.002, modes, p);
        EXPECT_NEAR(p[0], c.truth[0], 1e-5);
        EXPECT_NEAR(p[1], c.truth[1], 1e-9);
        for (std::size_t i = 2; i < p.size(); ++i)
            EXPECT_NEAR(p[i], c.truth[i], 1e-4 * std::fabs(c.truth[i])) << i;
    }
}

TEST(IdentifyParameters, CoincidentPeaksGiveNonFiniteParametersAndStop) {
    const DielectricSphere model;
    // Every peak at one wavenumber with v0 their mean: the dispersion row vanishes, the pivot is 0.
    const std::vector<ModeAssignment> modes = {{60, 1, 0}, {60, 1, 0}, {60, 1, 0}};
    const std::vector<wp> vexp(3, 0.0016);
    std::vector<wp> p = {5000, 1.33, 0};
    identifyparameters(model, RIFunction{1, RIForm::series, -1}, vexp, 0.002, modes, p);
    EXPECT_FALSE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

} // namespace
} // namespace velmora

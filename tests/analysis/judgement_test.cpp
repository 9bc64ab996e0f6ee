// The judgement of a frame's assignment: the one-to-one matching of peaks to modes, the outlier
// rule, a fit that stalls, and frames of exact peaks with a spurious peak beside them.
#include "analysis/frame.hpp"
#include "analysis/matching.hpp"
#include "analysis/outliers.hpp"
#include "analysis/widths.hpp"

#include "core/numbers.hpp"
#include "resonances/spheremodel.hpp"
#include "run/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

namespace velmora {
namespace {

// The least-cost assignment against every permutation of a small matrix, rectangular ones included.
TEST(LeastCostAssignment, MatchesTheBestPermutation) {
    std::mt19937 random(7);
    std::uniform_real_distribution<wp> value(0, 10);
    for (int rows : {1, 3, 4})
        for (int columns : {rows, rows + 2}) {
            std::vector<wp> cost(static_cast<std::size_t>(rows * columns));
            for (wp& c : cost) c = value(random);
            std::vector<int> order(static_cast<std::size_t>(columns));
            std::iota(order.begin(), order.end(), 0);
            wp best = 1e300;
            do {
                wp sum = 0;
                for (int i = 0; i < rows; ++i) sum += cost[static_cast<std::size_t>(i * columns + order[i])];
                best = std::min(best, sum);
            } while (std::next_permutation(order.begin(), order.end()));
            const std::vector<int> column = leastcostassignment(cost, rows, columns);
            wp sum = 0;
            for (int i = 0; i < rows; ++i) sum += cost[static_cast<std::size_t>(i * columns + column[i])];
            EXPECT_NEAR(sum, best, 1e-12) << rows << "x" << columns;
            std::vector<int> used(column.begin(), column.end());
            std::sort(used.begin(), used.end());
            EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());
        }
}

// A straight line through noisy points: a far point is left out whatever its place, a clean set
// leaves nothing out, and a set too small to judge is not judged.
TEST(OutlierPeak, FarPointOutCleanSetKept) {
    std::mt19937 random(3);
    std::normal_distribution<wp> noise(0, 1);
    const auto problem = [&](int n, int far, wp by, std::vector<wp>& r, std::vector<wp>& j) {
        // Residuals of a fit of a + b t: noise projected off the two columns, one point moved.
        std::vector<wp> e(static_cast<std::size_t>(n));
        for (wp& v : e) v = noise(random);
        if (far >= 0) e[static_cast<std::size_t>(far)] += by;
        j.assign(static_cast<std::size_t>(2 * n), 0);
        wp st = 0, stt = 0, se = 0, ste = 0;
        for (int i = 0; i < n; ++i) {
            const wp t = i;
            j[static_cast<std::size_t>(2 * i)] = 1;
            j[static_cast<std::size_t>(2 * i + 1)] = t;
            st += t, stt += t * t, se += e[static_cast<std::size_t>(i)],
                ste += t * e[static_cast<std::size_t>(i)];
        }
        const wp b = (n * ste - st * se) / (n * stt - st * st), a = (se - b * st) / n;
        r.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            r[static_cast<std::size_t>(i)] = e[static_cast<std::size_t>(i)] - a - b * i;
    };
    std::vector<wp> r, j;
    for (int far : {0, 7, 15}) {
        problem(16, far, 40, r, j);
        EXPECT_EQ(outlierpeak(r, j, 2, std::vector<wp>(16, 1.0), 0), std::optional<std::size_t>(far)) << far;
    }
    int leftout = 0;
    for (int trial = 0; trial < 200; ++trial) {
        problem(16, -1, 0, r, j);
        leftout += outlierpeak(r, j, 2, std::vector<wp>(16, 1.0), 0).has_value();
    }
    EXPECT_LE(leftout, 2); // about one clean set in 300
    problem(4, 0, 40, r, j);
    EXPECT_FALSE(outlierpeak(r, j, 2, std::vector<wp>(4, 1.0), 0).has_value());
}

// A particle whose peaks have a cusp in the RI at 1.33, sign(m - 1.33) sqrt(|m - 1.33|) on top of a
// dielectric sphere's: tangents of such a cusp send every pass to the mirror point of the one before
// (Newton's method on sqrt cycles), so the fit never settles.
class Cusped final : public SphereModel {
  public:
    Cusped() : SphereModel(Medium{}) {}
    cwp resonance(const ModeAssignment& mode, wp m) const override { return sphere_.resonance(mode, m); }
    wp peak(const ModeAssignment& mode, wp m) const override {
        const wp d = m - 1.33;
        return sphere_.peak(mode, m) + (d < 0 ? -1.0 : 1.0) * std::sqrt(std::fabs(d));
    }
    int estimatemode(wp x, wp m, int l) const override { return sphere_.estimatemode(x, m, l); }

  private:
    DielectricSphere sphere_;
};

TEST(IdentifyParameters, AFitThatDoesNotSettleSaysSo) {
    const DielectricSphere sphere;
    const Cusped cusped;
    const std::vector<ModeAssignment> modes = {{30, 1, 0}, {30, 1, 1}, {29, 1, 0}, {29, 1, 1}, {28, 1, 0}};
    std::vector<wp> vexp;
    for (const ModeAssignment& mode : modes) vexp.push_back(sphere.peak(mode, 1.33) / (twopi * 2000));
    const RIFunction rif{0, RIForm::series, -1};
    std::vector<wp> p = {2001, 1.331};
    const FitReport smooth = identifyparameters(sphere, rif, vexp, 0.001, modes, p);
    EXPECT_TRUE(smooth.converged);
    EXPECT_LT(smooth.passes, 20);
    p = {2001, 1.331};
    const FitReport stalled = identifyparameters(cusped, rif, vexp, 1e-5, modes, p);
    EXPECT_FALSE(stalled.converged);
    EXPECT_EQ(stalled.passes, 101);
}

// A droplet of 2000 nm and relative RI 1.33 in air, its exact first- and second-order peaks between
// 560 and 640 nm as frame 1, searched over a grid that fits it.
struct Droplet {
    Settings settings;
    PeakList peaks;
    std::vector<ModeAssignment> modes;

    Droplet() {
        settings.peaklistname = "arrays";
        settings.basename = "unused";
        settings.sframe = 1, settings.fframe = -1, settings.iframe = 1;
        settings.minrad = 1990, settings.maxrad = 2010, settings.irad = 0.5;
        settings.minri = 1.32, settings.maxri = 1.34, settings.iri = 0.0005;
        settings.mindis = 0, settings.maxdis = 0, settings.idis = 1;
        settings.minl = 1, settings.maxl = 2;
        settings.k = 0;
        settings.lambda0 = -1;
        settings.ks = 0;
        settings.medri = {1.0};
        const DielectricSphere sphere;
        for (int l = 1; l <= 2; ++l)
            for (int n = 10; n <= 40; ++n)
                for (int t = 0; t <= 1; ++t) {
                    const wp wavelength = twopi * 2000 / sphere.peak({n, l, t}, 1.33);
                    if (wavelength < 560 || wavelength > 640) continue;
                    add(wavelength);
                    modes.push_back({n, l, t});
                }
    }
    void add(wp wavelength, int frame = 1) {
        peaks.frame.push_back(frame);
        peaks.wavelength.push_back(wavelength);
        peaks.line.push_back(static_cast<int>(peaks.line.size()) + 1);
        peaks.source = "arrays";
    }
    // Every frame of the peak list analysed with one mode table.
    std::vector<FrameResult> analyseall() const {
        const Plans plans = resolveplans(settings, peaks);
        std::ostringstream console;
        const ModeTable table = preparemodetable(plans, 2, console);
        std::vector<FrameResult> results;
        for (int frame = 1; frame <= peaks.frame.back(); ++frame)
            results.push_back(analyseframe(plans.search, table, plans.search.peaks.of(frame)));
        return results;
    }
    FrameResult analyse() const { return analyseall().front(); }
};

// A spurious peak beside a real one (the search gives both the same mode), one far from every mode
// (its nearest mode is another peak's too, or none fits it), and one between two modes: each is
// left without a mode or left out as an outlier, and the frame keeps the exact sphere and the
// modes of every real peak.
TEST(FrameJudgement, SpuriousPeaksAreLeftOutAndTheRestStaysRight) {
    const struct {
        const char* what;
        wp offset; // from the first peak, in nm
    } cases[] = {{"beside a peak", 0.004}, {"between modes", 1.3}, {"far from a mode", 2.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Droplet droplet;
        const wp spurious = droplet.peaks.wavelength[0] + c.offset;
        droplet.add(spurious);
        const FrameResult result = droplet.analyse();
        EXPECT_EQ(result.status, FrameStatus::ok) << reasontext(result.reasons);
        EXPECT_EQ(result.peaksleftout, 1);
        EXPECT_NEAR(result.p[0], 2000, 1e-6);
        ASSERT_EQ(result.peaks.size(), droplet.modes.size() + 1);
        for (std::size_t i = 0; i < droplet.modes.size(); ++i) {
            EXPECT_EQ(result.peaks[i].flag, PeakFlag::none) << i;
            EXPECT_EQ(result.peaks[i].mode, droplet.modes[i]) << i;
        }
        EXPECT_NE(result.peaks.back().flag, PeakFlag::none);
    }
    // A clean frame leaves nothing out and is ok.
    const FrameResult clean = Droplet().analyse();
    EXPECT_EQ(clean.status, FrameStatus::ok);
    EXPECT_EQ(clean.peaksleftout, 0);
    EXPECT_EQ(clean.reasons, 0u);
}

// Frames of the droplet whose first-order peaks are known to 0.0005 nm and second-order ones to
// 0.02 nm, each peak off by noise of its own standard deviation. Weighted by the stated sigma, the
// radius is closer to the truth than unweighted, its standard deviations describe its errors
// (z-scores of standard deviation near 1), and chi^2 per degree of freedom is near 1. A sharp peak
// moved by 12 of its own sigma, well inside the noise of the broad ones, is an outlier only when the
// fit knows the sigma.
TEST(FrameJudgement, PeaksWeighedByTheirStatedUncertainties) {
    const Droplet clean;
    std::mt19937 random(11);
    std::normal_distribution<wp> normal(0, 1);
    constexpr int frames = 60;
    Droplet weighted, unweighted;
    for (Droplet* d : {&weighted, &unweighted}) d->peaks = PeakList{};
    for (int frame = 1; frame <= frames; ++frame)
        for (std::size_t i = 0; i < clean.modes.size(); ++i) {
            const wp sigma = clean.modes[i][1] == 1 ? 0.0005 : 0.02;
            const wp wavelength = clean.peaks.wavelength[i] + sigma * normal(random);
            weighted.add(wavelength, frame);
            weighted.peaks.sigma.push_back(sigma);
            unweighted.add(wavelength, frame);
        }
    const std::vector<FrameResult> a = weighted.analyseall(), b = unweighted.analyseall();
    wp zsquares = 0, chi2 = 0, errora = 0, errorb = 0;
    for (int f = 0; f < frames; ++f) {
        ASSERT_EQ(a[f].status, FrameStatus::ok) << f + 1 << " " << reasontext(a[f].reasons);
        const wp z = (a[f].p[0] - 2000) / a[f].sd[0];
        zsquares += z * z;
        chi2 += a[f].chi2reduced;
        errora += std::fabs(a[f].p[0] - 2000);
        errorb += std::fabs(b[f].p[0] - 2000);
        EXPECT_TRUE(std::isnan(b[f].chi2reduced));
    }
    EXPECT_NEAR(std::sqrt(zsquares / frames), 1.0, 0.3);
    EXPECT_NEAR(chi2 / frames, 1.0, 0.25);
    EXPECT_LT(errora, errorb / 3);

    // The sharp peak moved: within the broad peaks' noise, far beyond its own.
    Droplet plain = clean, stated = clean;
    for (std::size_t i = 0; i < clean.modes.size(); ++i) {
        const wp sigma = clean.modes[i][1] == 1 ? 0.0005 : 0.02;
        const wp moved = clean.peaks.wavelength[i] + (i == 0 ? 0.006 : sigma * normal(random));
        plain.peaks.wavelength[i] = stated.peaks.wavelength[i] = moved;
        stated.peaks.sigma.push_back(sigma);
    }
    EXPECT_EQ(plain.analyse().peaksleftout, 0);
    const FrameResult judged = stated.analyse();
    EXPECT_EQ(judged.peaks[0].flag, PeakFlag::outlier);
    EXPECT_EQ(judged.peaksleftout, 1);
}

// Measured widths judge the modes: the droplet's peaks with the widths their modes give (radiative,
// plus an absorption loss of 1/2e4, convolved with a 0.03 nm instrument), known to 2 %. A peak
// whose line is a hundred times its mode's is said (width_mismatch); of two close peaks of
// different orders, the swap of their modes costs the widths what it does not cost the positions.
TEST(FrameJudgement, WidthsJudgeTheModes) {
    Droplet droplet;
    const DielectricSphere sphere;
    for (std::size_t i = 0; i < droplet.modes.size(); ++i) {
        const wp lambda = droplet.peaks.wavelength[i];
        const wp radiative =
            lambda * sphere.linewidth(droplet.modes[i], 1.33) / sphere.peak(droplet.modes[i], 1.33);
        const wp fwhm = voigtwidth(radiative + lambda / 2e4, 0.03);
        droplet.peaks.sigma.push_back(0.001);
        droplet.peaks.fwhm.push_back(fwhm);
        droplet.peaks.fwhm_sigma.push_back(0.02 * fwhm);
        droplet.peaks.instrumentfwhm.push_back(0.03);
    }
    const FrameResult clean = droplet.analyse();
    EXPECT_EQ(clean.status, FrameStatus::ok) << reasontext(clean.reasons);

    // The two neighbouring peaks of different orders closest in wavelength.
    std::size_t a = 0, b = 0;
    wp closest = 1e9;
    for (std::size_t i = 0; i < droplet.modes.size(); ++i)
        for (std::size_t j = 0; j < droplet.modes.size(); ++j)
            if (droplet.modes[i][1] < droplet.modes[j][1] &&
                std::fabs(droplet.peaks.wavelength[i] - droplet.peaks.wavelength[j]) < closest) {
                closest = std::fabs(droplet.peaks.wavelength[i] - droplet.peaks.wavelength[j]);
                a = i, b = j;
            }
    const Plans plans = resolveplans(droplet.settings, droplet.peaks);
    const FramePeaks peaks = plans.search.peaks.of(1);
    const std::vector<wp> vexp(peaks.vexp.begin(), peaks.vexp.end());
    const std::vector<wp> wavelengths(peaks.wavelength.begin(), peaks.wavelength.end());
    const WidthJudge widths(plans.search, vexp, wavelengths, {peaks.fwhm, peaks.fwhmsigma, peaks.instrument},
                            droplet.modes, clean.p);
    std::vector<ModeAssignment> swapped = droplet.modes;
    std::swap(swapped[a], swapped[b]);
    EXPECT_EQ(widths.cost(droplet.modes), 0);
    EXPECT_FALSE(widths.mismatch(droplet.modes));
    EXPECT_GT(widths.cost(swapped), 100);
    EXPECT_TRUE(widths.mismatch(swapped));

    Droplet broadened = droplet;
    broadened.peaks.fwhm[a] *= 100;
    broadened.peaks.fwhm_sigma[a] *= 100;
    const FrameResult judged = broadened.analyse();
    EXPECT_EQ(judged.status, FrameStatus::ambiguous);
    EXPECT_TRUE(judged.reasons & static_cast<Reasons>(Reason::width_mismatch)) << reasontext(judged.reasons);
}

} // namespace
} // namespace velmora

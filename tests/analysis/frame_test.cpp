// The analysis of one frame as a call: from arrays in memory, with no file, and safe to run for
// several frames at once.
#include "analysis/frame.hpp"

#include "resonances/medium.hpp"
#include "resonances/spheremodel.hpp"
#include "run/driver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// A sphere of radius 2000 nm and relative RI 1.33 in air, searched over 1990..2010 nm and RI
// 1.32..1.34 with a constant RI function (k 0), mode order 1.
Settings dropletsettings() {
    Settings s;
    s.peaklistname = "arrays";
    s.basename = "unused";
    s.sframe = 1, s.fframe = -1, s.iframe = 1;
    s.minrad = 1990, s.maxrad = 2010, s.irad = 1;
    s.minri = 1.32, s.maxri = 1.34, s.iri = 0.001;
    s.mindis = 0, s.maxdis = 0, s.idis = 1;
    s.minl = 1, s.maxl = 1;
    s.k = 0;
    s.lambda0 = -1;
    s.ks = 0;
    s.medri = {1.0};
    return s;
}

// The exact first-order peaks of the sphere between 560 and 640 nm, both polarizations, as frames
// 1 and 2 (frame 2 seen with a radius 3 nm larger), and a one-peak frame 3.
struct Peaks {
    PeakList list;
    std::vector<ModeAssignment> modes;
};

Peaks dropletpeaks() {
    const DielectricSphere model;
    Peaks peaks;
    for (int frame : {1, 2}) {
        const wp radius = frame == 1 ? 2000 : 2003;
        for (int n = 15; n <= 40; ++n)
            for (int t = 0; t <= 1; ++t) {
                const wp x = model.peak({n, 1, t}, 1.33);
                const wp wavelength = 6.283185307179586 * radius / x;
                if (wavelength < 560 || wavelength > 640) continue;
                peaks.list.frame.push_back(frame);
                peaks.list.wavelength.push_back(wavelength);
                peaks.list.line.push_back(static_cast<int>(peaks.list.line.size()) + 1);
                if (frame == 1) peaks.modes.push_back({n, 1, t});
            }
    }
    peaks.list.frame.push_back(3);
    peaks.list.wavelength.push_back(600);
    peaks.list.line.push_back(static_cast<int>(peaks.list.line.size()) + 1);
    peaks.list.source = "arrays";
    return peaks;
}

bool same(const FrameResult& a, const FrameResult& b) {
    if (a.frame != b.frame || a.status != b.status || a.p != b.p || a.peaks.size() != b.peaks.size() ||
        a.midpointwavenumber != b.midpointwavenumber || a.meanerrorwavenumber != b.meanerrorwavenumber)
        return false;
    for (std::size_t i = 0; i < a.peaks.size(); ++i)
        if (a.peaks[i].mode != b.peaks[i].mode || a.peaks[i].wavelengthcalc != b.peaks[i].wavelengthcalc ||
            a.peaks[i].linewidthwavelength != b.peaks[i].linewidthwavelength)
            return false;
    return true;
}

class FrameAnalysis : public ::testing::Test {
  protected:
    FrameAnalysis()
        : peaks(dropletpeaks()), plans(resolveplans(dropletsettings(), peaks.list)),
          table(preparemodetable(plans, 2, console)) {}

    Peaks peaks;
    Plans plans;
    const SearchPlan& plan = plans.search;
    std::ostringstream console;
    ModeTable table;
};

TEST_F(FrameAnalysis, FitsAFrameFromArraysInMemory) {
    ASSERT_GE(peaks.modes.size(), 4u);
    const FrameResult first = analyseframe(plan, table, plan.peaks.of(1));
    EXPECT_EQ(first.status, FrameStatus::ok);
    ASSERT_EQ(first.p.size(), 2u);
    EXPECT_NEAR(first.p[0], 2000, 1e-6);
    EXPECT_NEAR(first.p[1], 1.33, 1e-9);
    ASSERT_EQ(first.peaks.size(), peaks.modes.size());
    for (std::size_t i = 0; i < peaks.modes.size(); ++i) {
        EXPECT_EQ(first.peaks[i].mode, peaks.modes[i]) << i;
        EXPECT_NEAR(first.peaks[i].wavelengthcalc, peaks.list.wavelength[i], 1e-9);
        EXPECT_GT(first.peaks[i].linewidthwavelength, 0);
    }
    EXPECT_NEAR(analyseframe(plan, table, plan.peaks.of(2)).p[0], 2003, 1e-6);

    const FrameResult single = analyseframe(plan, table, plan.peaks.of(3));
    EXPECT_EQ(single.status, FrameStatus::too_few_peaks);
    EXPECT_TRUE(single.p.empty());
}

TEST_F(FrameAnalysis, FramesAnalysedConcurrentlyEqualOneAfterTheOther) {
    const FrameResult one = analyseframe(plan, table, plan.peaks.of(1));
    const FrameResult two = analyseframe(plan, table, plan.peaks.of(2));
    std::vector<FrameResult> concurrent(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < concurrent.size(); ++i)
        threads.emplace_back(
            [&, i] { concurrent[i] = analyseframe(plan, table, plan.peaks.of(i % 2 == 0 ? 1 : 2)); });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < concurrent.size(); ++i)
        EXPECT_TRUE(same(concurrent[i], i % 2 == 0 ? one : two)) << i;
}

TEST_F(FrameAnalysis, NoGridPointWithAFiniteScoreIsNoAssignment) {
    // Peaks far from every tabulated mode still find a nearest one; only non-finite predictions (a
    // sphere that confines no light) leave a frame without an assignment.
    ModeTable nopositions = table;
    for (int m = 0; m <= plan.ri.count + 1; ++m)
        for (int n = plan.modes.lowest(1); n <= plan.modes.highest(1); ++n)
            for (int t = 0; t <= 1; ++t) nopositions(m, n, 1, t, 1) = std::nan("");
    const FrameResult result = analyseframe(plan, nopositions, plan.peaks.of(1));
    EXPECT_EQ(result.status, FrameStatus::no_assignment);
}

// Every frame of a run made of `settings` and `peaks`, analysed.
std::vector<FrameResult> analyseall(const Settings& settings, const PeakList& peaks) {
    const Plans plans = resolveplans(settings, peaks);
    const SearchPlan& plan = plans.search;
    std::ostringstream console;
    const ModeTable table = preparemodetable(plans, 2, console);
    std::vector<FrameResult> results;
    for (int f = 1; f <= plans.run.frames.last; ++f)
        results.push_back(analyseframe(plan, table, plan.peaks.of(f)));
    return results;
}

// A peak list of the given frames and wavelengths, with given modes when `known` is not empty.
PeakList peaklist(const std::vector<int>& frames, const std::vector<wp>& wavelengths,
                  const std::vector<ModeAssignment>& known = {}) {
    PeakList list;
    list.source = "arrays";
    list.frame = frames;
    list.wavelength = wavelengths;
    list.known = known;
    for (std::size_t i = 0; i < frames.size(); ++i) list.line.push_back(static_cast<int>(i) + 1);
    return list;
}

TEST_F(FrameAnalysis, AFittedFrameCarriesItsUncertaintiesAndMargin) {
    const FrameResult result = analyseframe(plan, table, plan.peaks.of(1));
    EXPECT_EQ(result.status, FrameStatus::ok);
    EXPECT_EQ(result.orders, 1);
    ASSERT_EQ(result.sd.size(), 2u);
    // Exact peaks: the uncertainties are those of the model's own rounding, tiny but not zero.
    EXPECT_GT(result.sd[0], 0);
    EXPECT_LT(result.sd[0], 1e-6);
    EXPECT_LT(result.sd[1], 1e-9);
    EXPECT_GE(result.radiusm0correlation, -1);
    EXPECT_LE(result.radiusm0correlation, 1);
    EXPECT_GE(result.margin, 1);
    EXPECT_LT(result.rmsresidual, 1e-9);
    // lambda0 -1: the reference is the mean medium-scale wavenumber, in a medium of RI 1 the vacuum
    // one; the RI function is constant, so the absolute RI there is m0 and its uncertainty m0's.
    wp sum = 0;
    for (const PeakResult& peak : result.peaks) sum += 1 / peak.listedwavelength;
    EXPECT_NEAR(result.lambdaref, result.peaks.size() / sum, 1e-9);
    EXPECT_EQ(result.riabsolute, result.p[1]);
    EXPECT_NEAR(result.riabsolutesd, result.sd[1], 1e-12 * result.sd[1]);
    for (std::size_t i = 0; i < result.peaks.size(); ++i) {
        EXPECT_EQ(result.peaks[i].listedwavelength, peaks.list.wavelength[i]);
        EXPECT_EQ(result.peaks[i].residual,
                  result.peaks[i].listedwavelength - result.peaks[i].wavelengthcalc);
    }
}

// The statuses of frames without a valid result, and of frames whose result cannot be told clear,
// each with the values it keeps.
TEST(FrameStatuses, EachSaysWhatWentWrong) {
    const Peaks exact = dropletpeaks();
    std::vector<wp> first; // the peaks of frame 1
    for (std::size_t i = 0; i < exact.list.frame.size(); ++i)
        if (exact.list.frame[i] == 1) first.push_back(exact.list.wavelength[i]);
    ASSERT_GE(first.size(), 4u);

    // No more peaks than parameters: fitted, but neither uncertainties nor a margin.
    {
        const FrameResult two = analyseall(dropletsettings(), peaklist({1, 1}, {first[0], first[1]}))[0];
        EXPECT_EQ(two.status, FrameStatus::ambiguous);
        EXPECT_TRUE(std::isfinite(two.p[0]));
        EXPECT_TRUE(std::isnan(two.sd[0]) && std::isnan(two.margin) && std::isnan(two.radiusm0correlation));
    }
    // All peaks at one wavelength with a dispersion term about their mean: the fit's dispersion
    // equation is empty, and the radius and RI come out as NaN.
    {
        Settings s = dropletsettings();
        s.k = 1;
        const FrameResult flat = analyseall(s, peaklist({1, 1, 1}, {first[0], first[0], first[0]}))[0];
        EXPECT_EQ(flat.status, FrameStatus::fit_failed);
        EXPECT_FALSE(std::isfinite(flat.p[0]) && std::isfinite(flat.p[1]) && std::isfinite(flat.p[2]));
        EXPECT_EQ(flat.peaks.size(), 3u);
    }
    // Given modes three mode numbers too high: the fit follows them to a radius about a tenth larger,
    // far outside the range of 1990..2010 nm widened by its width of 20 nm on each side.
    {
        Settings s = dropletsettings();
        s.adv = 1;
        s.fknown = 1;
        std::vector<ModeAssignment> shifted = exact.modes;
        for (ModeAssignment& mode : shifted) mode[0] += 3;
        const std::vector<int> frames(first.size(), 1);
        const FrameResult far = analyseall(s, peaklist(frames, first, shifted))[0];
        EXPECT_EQ(far.status, FrameStatus::out_of_range);
        EXPECT_GT(far.p[0], 2030);
    }
    // The grid search alone reports a grid point, without uncertainties but with a margin.
    {
        Settings s = dropletsettings();
        s.adv = 1;
        s.grdsearch = 1;
        const std::vector<int> frames(first.size(), 1);
        const FrameResult grid = analyseall(s, peaklist(frames, first))[0];
        EXPECT_EQ(grid.status, FrameStatus::ok);
        EXPECT_TRUE(std::isnan(grid.sd[0]) && std::isnan(grid.riabsolutesd));
        EXPECT_GE(grid.margin, 1);
    }
}

// With a medium RI that varies with the wavenumber (a water-like linear polynomial, ks 1) the peak
// list's conversion v = w * ris(w) is inverted exactly: the observed columns give the listed
// wavelengths back, among them 783.97 nm (which the medium RI taken at the medium-scale wavenumber
// turned into about 786.22 nm), and the calculated ones of exact peaks agree with them; the RI and
// the linewidths use the medium RI at the observed vacuum wavenumber.
TEST(FittedFrame, DispersiveMediumGivesTheListedWavelengthsBack) {
    const DielectricSphere model;
    SearchPlan plan;
    plan.rif = RIFunction{0, RIForm::series, -1};
    plan.model = spheremodel(Medium{{1.3174, 9.08}});
    const auto medium = [&](long double w) { return 1.3174L + 9.08L * w; };
    const wp m = 1.12, twopi = 6.283185307179586;
    const std::vector<ModeAssignment> modeset = {{40, 1, 0}, {40, 1, 1}, {39, 1, 0}, {35, 2, 0}};
    // The radius that puts the first peak at 783.97 nm.
    const long double first = 1 / 783.97L;
    const wp radius = static_cast<wp>(model.peak({40, 1, 0}, m) / (twopi * first * medium(first)));
    std::vector<wp> listed, stored;
    for (const ModeAssignment& mode : modeset) {
        // The vacuum wavenumber of the exact peak, by bisection of w * ris(w) = x / (2 pi a).
        const long double v = model.peak(mode, m) / (twopi * radius);
        long double low = v / 2, high = v;
        for (int i = 0; i < 200; ++i) {
            const long double middle = (low + high) / 2;
            (middle * medium(middle) < v ? low : high) = middle;
        }
        listed.push_back(static_cast<wp>(1 / low));
        const wp w = 1 / listed.back();
        stored.push_back(w * plan.medium().ri(w)); // as the peak list stores it
    }
    FramePeaks peaks;
    peaks.frame = 1;
    peaks.vexp = stored;
    const FrameResult result = fittedframe(plan, peaks, modeset, {radius, m});
    EXPECT_NEAR(listed[0], 783.97, 1e-9);
    for (std::size_t i = 0; i < modeset.size(); ++i) {
        SCOPED_TRACE(i);
        const PeakResult& row = result.peaks[i];
        EXPECT_NEAR(row.wavelengthobs, listed[i], 2e-15 * listed[i]);
        EXPECT_NEAR(row.wavenumberobs, 1 / listed[i], 2e-15 / listed[i]);
        EXPECT_NEAR(row.wavelengthcalc, listed[i], 1e-13 * listed[i]);
        EXPECT_LT(row.wavelengtherror, 1e-13 * listed[i]);
        const wp ns = plan.medium().ri(1 / listed[i]);
        EXPECT_NEAR(row.ri, m * ns, 1e-15);
        const cwp z = model.resonance(modeset[i], m);
        const wp d = twopi * radius;
        const wp vm = (z.real() + z.imag()) / d, vp = (z.real() - z.imag()) / d;
        EXPECT_NEAR(row.linewidthwavelength, (1 / vm - 1 / vp) * ns, 1e-9 * row.linewidthwavelength);
    }
}

} // namespace
} // namespace velmora

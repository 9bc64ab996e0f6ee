// The analysis of one frame as a call: from arrays in memory, with no file, and safe to run for
// several frames at once.
#include "analysis/frame.hpp"

#include "resonances/medium.hpp"
#include "resonances/mieres.hpp"
#include "run/driver.hpp"
#include "support/airytable.hpp"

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
    const AiryZeros airy = testing::airytable();
    Peaks peaks;
    for (int frame : {1, 2}) {
        const wp radius = frame == 1 ? 2000 : 2003;
        for (int n = 15; n <= 40; ++n)
            for (int t = 0; t <= 1; ++t) {
                const wp x = mieres(n, airy[1], 1.33, t).real();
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
        : airy(testing::airytable()), peaks(dropletpeaks()),
          setup(resolvesetup(dropletsettings(), peaks.list, airy)),
          table(preparemodetable(setup, airy, 2, console)) {}

    AiryZeros airy;
    Peaks peaks;
    SearchSetup setup;
    std::ostringstream console;
    ModeTable table;
};

TEST_F(FrameAnalysis, FitsAFrameFromArraysInMemory) {
    ASSERT_GE(peaks.modes.size(), 4u);
    const FrameResult first = analyseframe(setup, table, airy, framepeaks(setup, 1));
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
    EXPECT_NEAR(analyseframe(setup, table, airy, framepeaks(setup, 2)).p[0], 2003, 1e-6);

    const FrameResult single = analyseframe(setup, table, airy, framepeaks(setup, 3));
    EXPECT_EQ(single.status, FrameStatus::too_few_peaks);
    EXPECT_TRUE(single.p.empty());
}

TEST_F(FrameAnalysis, FramesAnalysedConcurrentlyEqualOneAfterTheOther) {
    const FrameResult one = analyseframe(setup, table, airy, framepeaks(setup, 1));
    const FrameResult two = analyseframe(setup, table, airy, framepeaks(setup, 2));
    std::vector<FrameResult> concurrent(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < concurrent.size(); ++i)
        threads.emplace_back([&, i] {
            concurrent[i] = analyseframe(setup, table, airy, framepeaks(setup, i % 2 == 0 ? 1 : 2));
        });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < concurrent.size(); ++i)
        EXPECT_TRUE(same(concurrent[i], i % 2 == 0 ? one : two)) << i;
}

TEST_F(FrameAnalysis, NoGridPointWithAFiniteScoreIsNoAssignment) {
    // Peaks far from every tabulated mode still find a nearest one; only non-finite predictions (a
    // sphere that confines no light) leave a frame without an assignment.
    ModeTable nopositions = table;
    for (int m = 0; m <= setup.ri.count + 1; ++m)
        for (int n = setup.modes.lowest(1); n <= setup.modes.highest(1); ++n)
            for (int t = 0; t <= 1; ++t) nopositions(m, n, 1, t, 1) = std::nan("");
    const FrameResult result = analyseframe(setup, nopositions, airy, framepeaks(setup, 1));
    EXPECT_EQ(result.status, FrameStatus::no_assignment);
}

// With a medium RI that varies with the wavenumber the two scales part: the observed wavenumber,
// the calculated one and the RI use the medium RI at the stored wavenumber, the linewidths the one
// at the converted wavenumber.
TEST(FittedFrame, MediumScalesOfThePerPeakValues) {
    const AiryZeros airy = testing::airytable();
    SearchSetup setup;
    setup.k = 1;
    setup.v0 = 0.0021;
    setup.ks = 1;
    setup.medri = {1.0, 200.0}; // 1.32 at 0.0016 per nm
    const std::vector<ModeAssignment> modeset = {{60, 1, 0}, {59, 1, 1}};
    const std::vector<wp> stored = {0.0021, 0.00209};
    FramePeaks peaks;
    peaks.frame = 1;
    peaks.vexp = stored;
    const FrameResult result = fittedframe(setup, airy, peaks, modeset, {3700, 1.12, 0.0});
    for (int i = 0; i < 2; ++i) {
        const PeakResult& row = result.peaks[static_cast<std::size_t>(i)];
        const wp ns1 = 1.0 + 200.0 * stored[i];
        const wp converted = stored[i] / ns1;
        const wp ns2 = 1.0 + 200.0 * converted;
        const cwp z = mieres(modeset[i][0], airy[modeset[i][1]], 1.12, modeset[i][2]);
        const wp d = 6.283185307179586 * 3700;
        EXPECT_EQ(row.wavenumberobs, converted);
        EXPECT_EQ(row.wavenumbercalc, z.real() / d / ns1);
        EXPECT_EQ(row.ri, 1.12 * ns1);
        // The half-width points (x + y) / d and (x - y) / d, y < 0.
        const wp vm = (z.real() + z.imag()) / d, vp = (z.real() - z.imag()) / d;
        EXPECT_NEAR(row.linewidthwavenumber, (vp - vm) / ns2, 1e-12 * row.linewidthwavenumber);
        EXPECT_NEAR(row.linewidthwavelength, (1 / vm - 1 / vp) * ns2, 1e-12 * row.linewidthwavelength);
    }
}

} // namespace
} // namespace velmora

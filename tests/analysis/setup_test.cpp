// Resolving the settings as read, with the peak list, into the plans of the run: the consistency rules
// and their notices, the peaks on the medium scale grouped by frame, the relative RI range, the
// frame loop and the results-file names.
#include "analysis/setup.hpp"

#include "core/errors.hpp"
#include "resonances/medium.hpp"
#include "run/plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

// A small valid run: one mode order, a narrow radius range, a medium of RI 1.
Settings validsettings() {
    Settings s;
    s.peaklistname = "peaks.txt";
    s.basename = "results";
    s.sframe = 1, s.fframe = -1, s.iframe = 1;
    s.minrad = 1000, s.maxrad = 1002, s.irad = 2;
    s.minri = 1.4, s.maxri = 1.6, s.iri = 0.01;
    s.mindis = -20, s.maxdis = 20, s.idis = 2;
    s.minl = 1, s.maxl = 1;
    s.k = 1;
    s.lambda0 = 600;
    s.ks = 0;
    s.medri = {1.0};
    s.adv = 1;
    s.namewidth = 100;
    s.origin["fframe"] = {"parameters.in", 6, "fframe"};
    s.origin["sframe"] = {"parameters.in", 6, "sframe"};
    return s;
}

PeakList peaklist(const std::vector<int>& frames, const std::vector<wp>& wavelengths) {
    PeakList list;
    list.source = "peaks.txt";
    list.frame = frames;
    list.wavelength = wavelengths;
    for (std::size_t i = 0; i < frames.size(); ++i) list.line.push_back(static_cast<int>(i) + 1);
    return list;
}

Plans resolved(const Settings& settings, const PeakList& peaks) {
    return resolveplans(settings, peaks);
}

TEST(Reconcile, ReferenceWavenumber) {
    const struct { wp lambda0, v0; } cases[] = {{-1, -1}, {0, 0}, {500, 0.002}, {-2, -0.5}};
    Settings settings = validsettings();
    for (const auto& c : cases) {
        settings.lambda0 = c.lambda0;
        EXPECT_EQ(reconcile(settings).v0, c.v0) << c.lambda0;
    }
}

TEST(Reconcile, ConsistencyRulesAndNotices) {
    const std::string degree = "k>3 is currently not implemented, will instead use k=3.";
    const std::vector<std::string> grid = {
        "Using a simple grid search. Options such 'Modes are known' and 'Reduced Search' are turned off.",
        "For the grid search k is always equal to one and the RI function is simply m0 + m1*(v-v0)."};

    Settings settings = validsettings();
    settings.k = 5;
    settings.fred = 1;
    Reconciled r = reconcile(settings);
    EXPECT_EQ(r.k, 3);
    EXPECT_EQ(r.fred, 1);
    EXPECT_EQ(r.notices, std::vector<std::string>{degree});

    // The degree notice comes first; the grid search then sets k to 1 and turns the other options
    // off, and keeps v0 although the Cauchy form is asked for.
    settings.fcau = 1;
    settings.fknown = 1;
    settings.grdsearch = 1;
    r = reconcile(settings);
    EXPECT_EQ(r.notices, (std::vector<std::string>{degree, grid[0], grid[1]}));
    EXPECT_EQ(r.k, 1);
    EXPECT_EQ(r.fred, 0);
    EXPECT_EQ(r.fknown, 0);
    EXPECT_EQ(r.fcau, 0);
    EXPECT_EQ(r.v0, 1 / 600.0);

    // k 0 collapses the dispersion range and turns the reduced search off, even when the grid
    // search then sets k to 1.
    settings.k = 0;
    r = reconcile(settings);
    EXPECT_EQ(r.notices, grid);
    EXPECT_EQ(r.k, 1);
    EXPECT_EQ(r.mindis, 0);
    EXPECT_EQ(r.maxdis, 0);
    EXPECT_EQ(r.idis, 1);

    settings.grdsearch = 0;
    r = reconcile(settings);
    EXPECT_EQ(r.v0, 0); // the Cauchy form expands about zero
    EXPECT_EQ(r.fred, 0);
    EXPECT_EQ(r.k, 0);
    EXPECT_TRUE(r.notices.empty());

    // Without the advanced settings every advanced switch is off.
    settings.adv = 0;
    settings.jsw = 2;
    r = reconcile(settings);
    EXPECT_EQ(r.fcau + r.fknown + r.jsw + r.grdsearch + r.fred, 0);
}

TEST(Resolvesetup, GroupsThePeaksByFrameOnTheMediumScale) {
    Settings settings = validsettings();
    Plans setup = resolved(settings, peaklist({1, 1, 1, 3, 3}, {500, 400, 250, 800, 1000}));
    EXPECT_EQ(setup.run.frames.last, 3);
    // Only the frames that have peaks are indexed.
    ASSERT_EQ(setup.search.peaks.index.size(), 2u);
    EXPECT_EQ(setup.search.peaks.index[0].frame, 1);
    EXPECT_EQ(setup.search.peaks.index[0].count, 3);
    EXPECT_EQ(setup.search.peaks.index[0].start, 1);
    EXPECT_EQ(setup.search.peaks.index[1].frame, 3);
    EXPECT_EQ(setup.search.peaks.index[1].count, 2);
    EXPECT_EQ(setup.search.peaks.index[1].start, 4);
    EXPECT_EQ(setup.search.peaks.vexp,
              (std::vector<wp>{1 / 500.0, 1 / 400.0, 1 / 250.0, 1 / 800.0, 1 / 1000.0}));
    EXPECT_EQ(setup.search.peaks.of(3).vexp.size(), 2u);
    EXPECT_EQ(setup.search.peaks.of(3).vexp[0], 1 / 800.0);
    EXPECT_TRUE(setup.search.peaks.of(2).vexp.empty());

    settings.medri = {1.33};
    setup = resolved(settings, peaklist({1, 1}, {500, 600}));
    EXPECT_EQ(setup.search.peaks.vexp[0], (1 / 500.0) * 1.33);
    EXPECT_NEAR(setup.search.ri.min, 1.0526315789473684, 1e-15);
    EXPECT_NEAR(setup.search.ri.max, 1.2030075187969924, 1e-15);
    EXPECT_EQ(setup.search.ri.step, (setup.search.ri.max - setup.search.ri.min) / 20);
    EXPECT_EQ(setup.search.ri.count, 21);

    // A dispersive medium: the lower end is divided by the larger RI, the upper end by the smaller.
    settings.ks = 1;
    settings.medri = {1.0, 100.0};
    setup = resolved(settings, peaklist({1, 1}, {500, 250}));
    const wp v1 = 0.002 * (1 + 100 * 0.002), v2 = 0.004 * (1 + 100 * 0.004);
    EXPECT_EQ(setup.search.ri.min, 1.4 / ris(settings.medri, 1, v2));
    EXPECT_EQ(setup.search.ri.max, 1.6 / ris(settings.medri, 1, v1));

    // A single RI point keeps the step as read.
    settings.ks = 0;
    settings.medri = {1.25};
    settings.minri = settings.maxri = 1.5;
    setup = resolved(settings, peaklist({1}, {500}));
    EXPECT_EQ(setup.search.ri.min, 1.2);
    EXPECT_EQ(setup.search.ri.step, 0.01);
    EXPECT_EQ(setup.search.ri.count, 1);
}

TEST(Resolvesetup, StoredTableRangeOnTheMediumScale) {
    Settings settings = validsettings();
    settings.ks = 1;
    settings.medri = {1.33, 1e-3};
    settings.jsw = 1;
    settings.tableshort = 550;
    settings.tablelong = 650;
    const Plans setup = resolved(settings, peaklist({1}, {600}));
    // The medium RI multiplies the vacuum wavenumbers of the stored table's range, as it does the
    // peaks': the table holds the modes of peaks in that range.
    const wp shorter = 1 / 550.0, longer = 1 / 650.0;
    EXPECT_EQ(setup.search.vhigh, shorter * (1.33 + 1e-3 * shorter));
    EXPECT_EQ(setup.search.vlow, longer * (1.33 + 1e-3 * longer));
}

// A stored table's grid belongs to its wavelength range, not to the peak list it was stored with:
// steps given as "auto" are chosen over that range, so that the table serves every peak list
// within it; a live run, which has no peak list yet, resolves the same grid.
TEST(Resolvesetup, AutomaticStepsOfAStoredTableComeFromItsRange) {
    Settings settings = validsettings();
    settings.autoirad = settings.autoiri = settings.autoidis = true;
    settings.tableshort = 595;
    settings.tablelong = 655;
    const PeakList wide = peaklist({1, 1, 1}, {600, 620, 650}), narrow = peaklist({1, 1}, {630, 640});
    const auto axes = [](const Plans& plans) {
        const SearchPlan& plan = plans.search;
        return std::vector<wp>{plan.radius.step,
                               static_cast<wp>(plan.radius.count),
                               plan.ri.min,
                               plan.ri.step,
                               static_cast<wp>(plan.ri.count),
                               plan.dispersion.step,
                               static_cast<wp>(plan.dispersion.count)};
    };
    EXPECT_NE(axes(resolved(settings, wide)), axes(resolved(settings, narrow)));
    settings.jsw = 1;
    EXPECT_EQ(axes(resolved(settings, wide)), axes(resolved(settings, narrow)));
    EXPECT_EQ(axes(resolveliveplans(settings)), axes(resolved(settings, narrow)));
}

// A live run's plan: no peaks, the frame loop without an end, the mode ranges of the table's range.
TEST(Resolvesetup, LiveRunsResolveWithoutAPeakList) {
    Settings settings = validsettings();
    settings.sframe = 3, settings.iframe = 2;
    settings.tableshort = 595;
    settings.tablelong = 655;
    const Plans live = resolveliveplans(settings);
    EXPECT_TRUE(live.search.peaks.vexp.empty());
    EXPECT_EQ(live.run.frames.first, 3);
    EXPECT_EQ(live.run.frames.step, 2);
    settings.jsw = 1;
    const Plans stored = resolved(settings, peaklist({1, 1}, {600, 650}));
    EXPECT_EQ(live.search.modes.lowest(1), stored.search.modes.lowest(1));
    EXPECT_EQ(live.search.modes.highest(1), stored.search.modes.highest(1));
    EXPECT_EQ(live.search.ri.min, stored.search.ri.min);

    settings.tablelong = 0;
    EXPECT_THROW(resolveliveplans(settings), InputOutputError);
    settings.tablelong = 655;
    settings.iframe = -1;
    EXPECT_THROW(resolveliveplans(settings), InputOutputError);
}

TEST(Resolvesetup, ResultsFileNamesCutTo100And115Characters) {
    Settings settings = validsettings();
    settings.basename = std::string(96, 'a');
    Plans setup = resolved(settings, peaklist({1}, {600}));
    EXPECT_EQ(setup.run.results.main, std::string(96, 'a') + ".txt");
    EXPECT_EQ(setup.run.results.index, std::string(96, 'a') + "-IndexAndRadius.txt");
    settings.basename = std::string(97, 'b');
    setup = resolved(settings, peaklist({1}, {600}));
    EXPECT_EQ(setup.run.results.main, std::string(97, 'b') + ".tx");
    EXPECT_EQ(setup.run.results.index, std::string(97, 'b') + "-IndexAndRadius.tx");
}

TEST(Resolvesetup, FrameLoopMustStayInsideThePeakList) {
    struct Case {
        int sframe, fframe, iframe, passes; // passes -1: refused
    } cases[] = {
        {1, -1, 1, 10}, {2, 10, 3, 3},  {10, 1, -1, 10},  {10, -1, -1, 1},  {5, 3, 1, 0},    {4, 1, 2, 0},
        {11, 10, 1, 0}, {1, 11, 1, -1}, {11, -1, -1, -1}, {12, 11, -1, -1}, {3, -5, -2, -1}, {3, 0, -1, -1},
    };
    const PeakList peaks =
        peaklist({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {600, 600, 600, 600, 600, 600, 600, 600, 600, 600});
    for (const Case& c : cases) {
        Settings settings = validsettings();
        settings.sframe = c.sframe, settings.fframe = c.fframe, settings.iframe = c.iframe;
        const std::string what =
            std::to_string(c.sframe) + " " + std::to_string(c.fframe) + " " + std::to_string(c.iframe);
        if (c.passes >= 0) {
            EXPECT_EQ(resolved(settings, peaks).run.frames.passes, c.passes) << what;
        } else {
            EXPECT_THROW(resolved(settings, peaks), InputOutputError) << what;
        }
    }
    Settings settings = validsettings();
    settings.fframe = 12;
    try {
        resolved(settings, peaks);
        ADD_FAILURE() << "fframe beyond the last frame accepted";
    } catch (const InputOutputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "parameters.in: line 6: fframe is 12, but the peak list peaks.txt ends with frame 10");
    }
}

// The frame index follows the peaks, not the largest frame number, and a loop over more than ten
// million frame numbers is refused with the peak-list line of the last frame.
TEST(Resolvesetup, MemoryFollowsThePeaksNotTheFrameNumbers) {
    PeakList peaks = peaklist({1, 2000000000}, {600, 610});
    peaks.line = {1, 7};
    Settings settings = validsettings();
    settings.sframe = 1999999990;
    const Plans setup = resolved(settings, peaks);
    EXPECT_EQ(setup.run.frames.passes, 11);
    EXPECT_EQ(setup.search.peaks.index.size(), 2u);
    EXPECT_EQ(setup.search.peaks.of(2000000000).vexp.size(), 1u);
    EXPECT_EQ(setup.search.peaks.of(2000000000).vexp[0], 1 / 610.0);
    EXPECT_TRUE(setup.search.peaks.of(1999999999).vexp.empty());
    EXPECT_EQ(setup.search.peaks.of(1).vexp.size(), 1u);

    settings.sframe = 1;
    try {
        resolved(settings, peaks);
        ADD_FAILURE() << "two thousand million frame numbers accepted";
    } catch (const InputOutputError& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "peaks.txt: line 7: frame 2000000000 ends the peak list, but the frame loop from frame 1 to "
            "frame 2000000000 in steps of 1 would visit 2000000000 frame numbers, more than the "
            "10000000 a run may visit");
    }
    // A final frame of the settings is named as the setting.
    settings.fframe = 1999999999;
    try {
        resolved(settings, peaks);
        ADD_FAILURE() << "two thousand million frame numbers accepted";
    } catch (const InputOutputError& error) {
        EXPECT_EQ(std::string(error.what())
                      .rfind("parameters.in: line 6: fframe is 1999999999, but the frame "
                             "loop from frame 1 to frame 1999999999",
                             0),
                  0u)
            << error.what();
    }
}

} // namespace
} // namespace velmora

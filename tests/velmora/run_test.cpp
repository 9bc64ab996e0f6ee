// The velmora binary run in a fresh working directory: exit statuses, diagnostics and notices.
#include "support/command.hpp"
#include "support/parameterfiles.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace velmora {
namespace {

using testing::Outcome;

// Each test sets up the input files in memory, and run() puts them on disk and starts the binary.
// GoogleTest builds a new fixture for each TEST_F, so no setting passes from one test to another.
// Within a test the changes to files and peaks stay in force for later runs until the test resets
// them.
class VelmoraRun : public ::testing::Test {
  protected:
    // Writes the three inputs afresh and returns the exit status and both output streams. The text
    // in limits goes to runcommand along with the command; the memory test passes a ulimit there,
    // and the empty default sets no limit.
    Outcome run(const std::string& limits = "") {
        // A test may call run() several times in one directory. What an earlier run left has to go
        // first, or workfiles() would count it and a file meant to be missing would still be
        // there.
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            std::filesystem::remove_all(entry.path());
        // Element n of the vector holds line n of the file, so element 0 is no line. A vector of
        // size 0 or 1 therefore has no lines, and the file is left out; clear() is how a test gets
        // a missing parameters.in.
        if (files.parameters.size() > 1)
            work.write("parameters.in", testing::ParameterFiles::text(files.parameters));
        if (files.advanced.size() > 1)
            work.write("advanced.in", testing::ParameterFiles::text(files.advanced));
        // An empty peaks means no peaks.txt at all, not an empty one.
        if (!peaks.empty()) work.write("peaks.txt", peaks);
        // The single quotes keep a binary path with spaces one word for the shell.
        return testing::runcommand("'" VELMORA_BINARY "'", work.path().string(), "", limits);
    }

    // The names in the working directory: a failed configuration must not leave any new file.
    std::set<std::string> workfiles() const {
        // Directory iteration has no fixed order; a set lets the names be compared with an
        // expected set directly.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A run that gets past its configuration: a one-peak frame (too few for any RI function) and a
    // small search box, so that the mode table is built quickly.
    void smallrun() {
        // A peak line holds the frame number and the wavelength: frame 1, wavelength 620.
        peaks = "1 620\n";
        // The values are sframe, the last frame and iframe. With -1 as the last frame the loop
        // runs to the last frame of the peak list, here frame 1.
        files.parameters[6] = std::string("1 -1 1");
        // The range 5000 .. 5002 in steps of 2 gives two radii, and the RI line below gives two
        // RIs, 1.33 and 1.332.
        files.parameters[9] = std::string("5000 5002 2");
        files.parameters[10] = std::string("1.33 1.332 0.002");
        // This makes the medium's RI 1 at every wavelength. Both sphere RIs then lie above it, so
        // the run prints no notice about an RI range that reaches down to the medium.
        files.parameters[20] = std::string("1.0 0");
    }

    // A newly built object holds a complete set of default lines; tests replace single lines by
    // their number in the file.
    testing::ParameterFiles files;
    std::string peaks;
    testing::TempDir work;
};

// The one frame of the small run has too few peaks, so the run ends with the summary line and
// exit status 3: it ran, but gave no valid result.
TEST_F(VelmoraRun, ValidConfigurationRunsToTheSummary) {
    smallrun();
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.out,
              "Using reduced search.\r\nConstructing table of modes.\r\nTable of modes is built.\r\n"
              "Frame: 1 of 1 had too few modes for the chosen RI function.\r\n"
              "Statuses: 1 too_few_peaks.\r\n"
              "1 of 1 frames have no valid result.\r\n");
    EXPECT_EQ(outcome.err, "");

    // (std::string temporaries here avoid a false -Wrestrict warning of GCC 12 on short literals.)
    // With k 0 the dispersion range is replaced before the checks, so its values do not matter.
    files.parameters[15] = std::string("0");
    files.parameters[11] = "NaN 5 -1";
    outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
}

TEST_F(VelmoraRun, NoticesInOrderWithCrLf) {
    smallrun();
    files.parameters[15] = std::string("7");
    files.advanced[20] = std::string("1");
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(outcome.out,
              "k>3 is currently not implemented, will instead use k=3.\r\n"
              "Using a simple grid search. Options such 'Modes are known' and 'Reduced Search' are "
              "turned off.\r\n"
              "For the grid search k is always equal to one and the RI function is simply "
              "m0 + m1*(v-v0).\r\n"
              "Constructing table of modes.\r\nTable of modes is built.\r\n"
              "Frame: 1 of 1 had too few modes for the chosen RI function.\r\n"
              "Statuses: 1 too_few_peaks.\r\n"
              "1 of 1 frames have no valid result.\r\n");
}

// Every setting the run cannot work with is refused before any file is created, with one line that
// names the file, the line, the setting and its value. Cases without a peak list are refused before
// it is read; the others when the settings are resolved with it.
TEST_F(VelmoraRun, SettingsRejectedAtStartUp) {
    struct Line {
        bool advanced;
        int line;
        const char* text;
    };
    const struct {
        std::vector<Line> lines;
        const char* peaks;
        const char* message;
    } cases[] = {
        {{{false, 6, "0 9 1"}}, "", "parameters.in: line 6: sframe is 0, but frames are numbered from 1"},
        {{{false, 6, "2 9 0"}}, "", "parameters.in: line 6: iframe is 0, but the frame step must not be 0"},
        {{{false, 9, "3000 4000 0"}},
         "",
         "parameters.in: line 9: irad is 0, but a grid step must be positive"},
        {{{false, 10, "1.4 1.5 -0.001"}},
         "",
         "parameters.in: line 10: iri is -0.001, but a grid step must be positive"},
        {{{false, 11, "-20 20 0"}},
         "",
         "parameters.in: line 11: idis is 0, but a grid step must be positive"},
        {{{false, 9, "4000 3000 2"}},
         "",
         "parameters.in: line 9: maxrad is 3000, but it must not be below minrad (4000)"},
        {{{false, 10, "1.5 1.4 0.001"}},
         "",
         "parameters.in: line 10: maxri is 1.4, but it must not be below minri (1.5)"},
        {{{false, 11, "20 -20 2"}},
         "",
         "parameters.in: line 11: maxdis is -20, but it must not be below mindis (20)"},
        {{{false, 9, "nan 4000 2"}},
         "",
         "parameters.in: line 9: minrad is NaN, but a range limit must be a finite number"},
        {{{false, 10, "1.4 Inf 0.001"}},
         "",
         "parameters.in: line 10: maxri is Infinity, but a range limit must be a finite number"},
        {{{false, 11, "-20 20 -Infinity"}},
         "",
         "parameters.in: line 11: idis is -Infinity, but a grid step must be a finite number"},
        // Grid counts are taken in reals: a count beyond the int range does not wrap.
        {{{false, 10, "1.323, 1.343, 9.3132257548e-12"}},
         "",
         "parameters.in: line 10: iri is 9.3132257548e-12, but it makes 2147483647 RI grid points over "
         "minri .. maxri, more than the 10000000 a search axis may have; use a coarser step"},
        {{{false, 9, "4900, 5100, 4.6566128719e-8"}},
         "",
         "parameters.in: line 9: irad is 4.6566128719e-08, but it makes 4294967298 radius grid points over "
         "minrad .. maxrad, more than the 10000000 a search axis may have; use a coarser step"},
        {{{false, 9, "-100 0 2"}}, "", "parameters.in: line 9: minrad is -100, but radii must be above 0"},
        {{{false, 9, "0 4000 2"}}, "", "parameters.in: line 9: minrad is 0, but radii must be above 0"},
        {{{false, 10, "-1.343, -1.323, 0.002"}},
         "",
         "parameters.in: line 10: minri is -1.343, but the sphere's RI must be above 0"},
        {{{false, 13, "0 3"}},
         "",
         "parameters.in: line 13: minl is 0, but mode orders must lie within 1..100"},
        {{{false, 13, "1 101"}},
         "",
         "parameters.in: line 13: maxl is 101, but mode orders must lie within 1..100"},
        {{{false, 13, "5 3"}}, "", "parameters.in: line 13: minl is 5, but it must not exceed maxl (3)"},
        {{{false, 15, "-1"}},
         "",
         "parameters.in: line 15: k is -1, but the degree of the RI function must not be negative"},
        {{{false, 16, "NaN"}},
         "",
         "parameters.in: line 16: lambda0 is NaN, but the reference wavelength must be a finite number"},
        {{{false, 19, "-1"}},
         "",
         "parameters.in: line 19: ks is -1, but the degree of the medium RI polynomial must not be negative"},
        {{{false, 20, "1.33 -inf"}},
         "",
         "parameters.in: line 20: medri(1) is -Infinity, but a medium RI coefficient must be a finite "
         "number"},
        {{{true, 7, "-1"}},
         "",
         "advanced.in: line 7: radfact is -1, but the relative half-width of the narrowed radius range must "
         "be a finite number above 0"},
        {{{true, 8, "NaN"}},
         "",
         "advanced.in: line 8: rifact is NaN, but the relative half-width of the narrowed RI range must be a "
         "finite number above 0"},
        {{{true, 14, "3, 550, 650"}}, "", "advanced.in: line 14: jsw is 3, but it must be 0, 1 or 2"},
        {{{true, 14, "-1, 550, 650"}}, "", "advanced.in: line 14: jsw is -1, but it must be 0, 1 or 2"},
        {{{true, 14, "1, 0, 650"}},
         "",
         "advanced.in: line 14: shorter wavelength of the stored table is 0, but a wavelength must be a "
         "finite number above 0"},
        {{{true, 14, "2, 550, NaN"}},
         "",
         "advanced.in: line 14: longer wavelength of the stored table is NaN, but a wavelength must be a "
         "finite number above 0"},
        {{{true, 17, "2"}}, "", "advanced.in: line 17: fknown is 2, but it must be 0 or 1"},

        // Checks against the peak list.
        {{},
         "1 620\n20000000 620\n",
         "peaks.txt: line 2: frame 20000000 ends the peak list, but the frame loop from frame 1 to frame "
         "20000000 in steps of 1 would visit 20000000 frame numbers, more than the 10000000 a run may visit"},
        {{{false, 6, "2 -1 1"}},
         "1 620\n1 0.00062\n1 640\n",
         "peaks.txt: line 2: wavelength 0.00062 is far from the other peaks: it lies more than a factor of "
         "10 "
         "from the median wavelength of the peak list (620 in peaks.txt); written in a unit 10^6 times "
         "smaller "
         "(nanometres in place of millimetres), this wavelength would be 620"},
        {{{true, 14, "1, 0.55, 0.65"}},
         "1 620\n",
         "advanced.in: line 14: shorter wavelength of the stored table is 0.55, but it lies more than a "
         "factor "
         "of 10 from the median wavelength of the peak list (620 in peaks.txt); written in a unit 1000 times "
         "smaller (nanometres in place of micrometres), this wavelength would be 550"},
        {{{false, 19, "0"}, {false, 20, "0"}},
         "1 620\n",
         "parameters.in: line 20: medri(0) is 0, but the medium RI must be above 0"},
        {{{false, 20, "-1 1e-3"}},
         "1 620\n",
         "parameters.in: line 20: the medium RI polynomial gives -0.9999983870967742 at the wavelength 620 "
         "of peaks.txt line 1, but the medium RI must be above 0"},
        {{{false, 10, "1.0 1.3 0.001"}},
         "1 620\n",
         "parameters.in: line 10: maxri is 1.3, but the sphere's RI range lies wholly at or below the "
         "medium's RI (1.33 over the peak list): no mode is confined in the sphere"},
        // A medium polynomial whose RI is tiny but positive makes the relative RI huge.
        {{{false, 20, "0 0.00027"}},
         "1 620\n",
         "parameters.in: line 10: maxri is 1.5, but relative to the medium's RI (1.89646e-13 over the peak "
         "list) the sphere's RI reaches 7.909e+12, beyond the 10 the resonance model is made for; check the "
         "medium's RI coefficients"},
        {{{false, 16, "1e-300"}},
         "1 620\n1 640\n",
         "parameters.in: line 16: lambda0 is 1e-300, but the reference wavelength must lie within a factor "
         "of 10 of the peak list's wavelengths (620 .. 640 in peaks.txt)"},
        // A peak list in metres, and one in nanometres with the radii in micrometres.
        {{{true, 14, "0, 550, 650"}},
         "1 6.2e-7\n1 6.4e-7\n",
         "peaks.txt: line 1: wavelength 6.2e-07 gives a size parameter of 6.544e+13 at maxrad 4000, where "
         "the modes reach mode number 6.544e+13, beyond the 1.5e+05 the resonance model handles in a "
         "reasonable time; the wavelengths and the radius range "
         "must be in one length "
         "unit: written in a unit 10^9 times smaller (nanometres in place of metres), this wavelength would "
         "be 620, a size parameter of 53.91"},
        {{{false, 9, "3 4 0.002"}},
         "1 620\n",
         "peaks.txt: line 1: wavelength 620 gives a size parameter of only 0.05391 at maxrad 4, below 2.217, "
         "under which no mode of mode number 2 or more lies (2.5 / the largest relative RI); the wavelengths "
         "and the radius range must be in one length unit: written in a unit 1000 times larger (micrometres "
         "in place of nanometres), this wavelength would be 0.62, a size parameter of 53.98"},
        {{{false, 9, "3000 4000 0.001"}},
         "1 620\n",
         "parameters.in: line 9: irad is 0.001, but the search grid of 1000001 radii x 101 RIs x 21 "
         "dispersion values, for frames of up to 1 peaks, needs 2121002121 evaluations per frame, more than "
         "the 1e+09 (a few seconds) a frame may take; use coarser steps or narrower ranges"},
        {{{false, 9, "3000 3000 1"}, {false, 10, "1.40 1.50 2e-8"}, {false, 15, "0"}},
         "1 620\n",
         "parameters.in: line 10: iri is 2e-08, but the mode table for 5000003 RI points, mode numbers 26 .. "
         "47 and 3 mode orders would hold 1980001188 values, more than the 2^27 (1 GiB) a table may take; "
         "use a coarser RI step"},
        {{{false, 9, "7000000 7000000 1"}, {false, 10, "1.4 1.7 0.003"}},
         "1 620\n",
         "parameters.in: line 9: maxrad is 7e+06, but building the mode table for 103 RI points, mode "
         "numbers "
         "94530 .. 135851 and 3 mode orders would take about 5.8 hours of processor time, more than the hour "
         "a "
         "table build may take; narrow the radius, RI or wavelength range, or the mode orders"},
    };
    for (const auto& c : cases) {
        files = testing::ParameterFiles();
        if (*c.peaks) files.parameters[6] = std::string("1 -1 1");
        std::string what;
        for (const Line& line : c.lines) {
            (line.advanced ? files.advanced : files.parameters)[static_cast<std::size_t>(line.line)] =
                line.text;
            what += std::string(line.text) + "; ";
        }
        peaks = c.peaks;
        Outcome outcome = run();
        EXPECT_EQ(outcome.status, 2) << what << c.peaks;
        EXPECT_EQ(outcome.err, std::string(c.message) + "\n") << what << c.peaks;
        std::set<std::string> expected{"parameters.in", "advanced.in"};
        if (!peaks.empty()) expected.insert("peaks.txt");
        EXPECT_EQ(workfiles(), expected) << what << c.peaks;
    }
}

// A sphere RI range only partly above the medium's is accepted with a notice.
TEST_F(VelmoraRun, RiRangePartlyBelowTheMediumGetsANotice) {
    // The small run sets the medium's RI to 1, so the grid points 0.90, 0.92 .. 1.00 have no
    // confined mode while those up to 1.34 do. A range wholly at or below the medium's RI is
    // refused instead, as in the case with maxri 1.3 above.
    smallrun();
    files.parameters[10] = std::string("0.9 1.34 0.02");
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.err; // its one frame has too few peaks
    EXPECT_EQ(outcome.err, "");
    // Takes the first line with its CR LF. Without a CR LF in the output, npos + 2 wraps round to
    // 1, so one character at most is compared and the check fails without an exception.
    EXPECT_EQ(outcome.out.substr(0, outcome.out.find("\r\n") + 2),
              "The sphere's RI range 0.9 .. 1.34 reaches down to the medium's RI (1): RI grid points at or "
              "below it have no confined mode.\r\n");
}

TEST_F(VelmoraRun, ReadErrorsEndWithStatusTwo) {
    files.parameters.clear();
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "parameters.in: cannot open: No such file or directory\n");

    files = testing::ParameterFiles();
    files.parameters.resize(18);
    outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "parameters.in: line 18: end of file while reading a label line\n");

    // A short group takes its missing value from the next line and shifts every later value
    // until a caption that is not a number stops the run.
    files = testing::ParameterFiles();
    files.parameters[9] = "3000, 4000";
    outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "parameters.in: line 12: mindis: 'mode' is not a real number\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(workfiles(), (std::set<std::string>{"parameters.in", "advanced.in"}));
}

TEST_F(VelmoraRun, MemoryExhaustionEndsWithStatusOne) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer cannot run under a limit of the address space";
#endif
    // The medium coefficients of the largest degree need 16 GiB, far beyond a 1 GiB address space.
    files.parameters[19] = std::string("2147483647");
    Outcome outcome = run("ulimit -v 1000000 && ");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "velmora: out of memory\n");
}

} // namespace
} // namespace velmora

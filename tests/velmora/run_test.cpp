// The velmora binary run in a fresh working directory: exit statuses, diagnostics and notices.
#include "support/command.hpp"
#include "support/parameterfiles.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <sys/wait.h>

namespace velmora {
namespace {

using testing::Outcome;

class VelmoraRun : public ::testing::Test {
  protected:
    Outcome run(const std::string& limits = "") {
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            std::filesystem::remove_all(entry.path());
        if (files.parameters.size() > 1)
            work.write("parameters.in", testing::ParameterFiles::text(files.parameters));
        if (files.advanced.size() > 1)
            work.write("advanced.in", testing::ParameterFiles::text(files.advanced));
        if (!peaks.empty()) work.write("peaks.txt", peaks);
        return testing::runcommand("'" VELMORA_BINARY "'", work.path().string(), "", limits);
    }

    // The names in the working directory: a failed configuration must not leave any new file.
    std::set<std::string> workfiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A run that gets past its configuration: a one-peak frame (too few for any RI function) and a
    // small search box, so that the mode table is built quickly.
    void smallrun() {
        peaks = "1 620\n";
        files.parameters[6] = std::string("1 -1 1");
        files.parameters[9] = std::string("5000 5002 2");
        files.parameters[10] = std::string("1.33 1.332 0.002");
        files.parameters[20] = std::string("1.0 0");
    }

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
              "1 of 1 frames have no valid result.\r\n");
}

TEST_F(VelmoraRun, SettingsRejectedAtStartUp) {
    const struct {
        bool advanced;
        int line;
        const char* text;
        const char* message;
    } cases[] = {
        {false, 6, "0 9 1", "parameters.in: line 6: sframe is 0, but frames are numbered from 1"},
        {false, 6, "2 9 0", "parameters.in: line 6: iframe is 0, but the frame step must not be 0"},
        {false, 9, "3000 4000 0", "parameters.in: line 9: irad is 0, but a grid step must be positive"},
        {false, 10, "1.4 1.5 -0.001",
         "parameters.in: line 10: iri is -0.001, but a grid step must be positive"},
        {false, 11, "-20 20 0", "parameters.in: line 11: idis is 0, but a grid step must be positive"},
        {false, 9, "4000 3000 2",
         "parameters.in: line 9: maxrad is 3000, but it must not be below minrad (4000)"},
        {false, 10, "1.5 1.4 0.001",
         "parameters.in: line 10: maxri is 1.4, but it must not be below minri (1.5)"},
        {false, 11, "20 -20 2",
         "parameters.in: line 11: maxdis is -20, but it must not be below mindis (20)"},
        {false, 9, "nan 4000 2",
         "parameters.in: line 9: minrad is NaN, but a range limit must be a finite number"},
        {false, 10, "1.4 Inf 0.001",
         "parameters.in: line 10: maxri is Infinity, but a range limit must be a finite number"},
        {false, 11, "-20 20 -Infinity",
         "parameters.in: line 11: idis is -Infinity, but a grid step must be a finite number"},
        {false, 13, "0 3", "parameters.in: line 13: minl is 0, but mode orders must lie within 1..100"},
        {false, 13, "1 101", "parameters.in: line 13: maxl is 101, but mode orders must lie within 1..100"},
        {false, 13, "5 3", "parameters.in: line 13: minl is 5, but it must not exceed maxl (3)"},
        {false, 15, "-1",
         "parameters.in: line 15: k is -1, but the degree of the RI function must not be negative"},
        {false, 16, "NaN",
         "parameters.in: line 16: lambda0 is NaN, but the reference wavelength must be a finite number"},
        {false, 19, "-1",
         "parameters.in: line 19: ks is -1, but the degree of the medium RI polynomial must not be negative"},
        {false, 20, "1.33 -inf",
         "parameters.in: line 20: medri(1) is -Infinity, but a medium RI coefficient must be a finite "
         "number"},
        {true, 14, "3, 550, 650", "advanced.in: line 14: jsw is 3, but it must be 0, 1 or 2"},
        {true, 14, "-1, 550, 650", "advanced.in: line 14: jsw is -1, but it must be 0, 1 or 2"},
        {true, 17, "2", "advanced.in: line 17: fknown is 2, but it must be 0 or 1"},
    };
    for (const auto& c : cases) {
        files = testing::ParameterFiles();
        (c.advanced ? files.advanced : files.parameters)[c.line] = c.text;
        Outcome outcome = run();
        EXPECT_EQ(outcome.status, 2) << c.text;
        EXPECT_EQ(outcome.err, std::string(c.message) + "\r\n");
        EXPECT_EQ(workfiles(), (std::set<std::string>{"parameters.in", "advanced.in"})) << c.text;
    }
}

TEST_F(VelmoraRun, ReadErrorsEndWithStatusTwo) {
    files.parameters.clear();
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "parameters.in: cannot open: No such file or directory\r\n");

    files = testing::ParameterFiles();
    files.parameters.resize(18);
    outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "parameters.in: line 18: end of file while reading a label line\r\n");

    // A short group takes its missing value from the next line and shifts every later value
    // until a caption that is not a number stops the run.
    files = testing::ParameterFiles();
    files.parameters[9] = "3000, 4000";
    outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "parameters.in: line 12: mindis: 'mode' is not a real number\r\n");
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
    EXPECT_EQ(outcome.err, "velmora: out of memory\r\n");
}

} // namespace
} // namespace velmora

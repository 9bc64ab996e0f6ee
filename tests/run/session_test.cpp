// A session in memory: the run of a folder collects the frames the command writes, and writes
// nothing unless asked; the same peaks and settings given in code give the same frames.
#include "analysis/modelist.hpp"
#include "core/errors.hpp"
#include "readandwrite/columns.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/keywordfile.hpp"
#include "readandwrite/readinput.hpp"
#include "run/session.hpp"

#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path example = fs::path(VELMORA_SOURCE_DIR) / "examples" / "droplet";

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"parameters.in", "advanced.in", "peaks.txt"})
            fs::copy_file(example / name, work.path() / name);
    }
    RunOptions options() const {
        RunOptions options;
        options.folder = work.path().string();
        return options;
    }
    Settings folder() const { return readconfiguration(options()); }
    testing::TempDir work;
};

TEST_F(SessionTest, RunCollectsEveryFrameAndWritesOnlyWhenAsked) {
    std::ostringstream out;
    const Session quiet = runsession(folder(), SessionOptions{{2, true}, false, {}}, out);
    EXPECT_EQ(out.str(), "Constructing table of modes.\r\nTable of modes is built.\r\n");
    EXPECT_FALSE(fs::exists(work.path() / "droplet.txt"));
    ASSERT_EQ(quiet.frames.size(), 30u);

    const Session written = runsession(folder(), SessionOptions{{1, true}, true, {}}, out);
    EXPECT_TRUE(fs::exists(work.path() / "droplet.txt"));
    for (std::size_t i = 0; i < quiet.frames.size(); ++i) {
        EXPECT_EQ(quiet.frames[i].frame, static_cast<int>(i) + 1);
        EXPECT_EQ(quiet.frames[i].p, written.frames[i].p) << "frame " << i + 1;
    }
}

TEST_F(SessionTest, SettingsAndPeaksInCodeGiveTheRunsFrames) {
    std::ostringstream out;
    const Session run = runsession(folder(), SessionOptions{}, out);
    const PeakList peaks = formatinput((work.path() / "peaks.txt").string(), false, out);
    const Session code = analysesession(
        readinput((work.path() / "parameters.in").string(), (work.path() / "advanced.in").string()), peaks,
        SessionOptions{{3, true}, false, {}}, out);
    ASSERT_EQ(code.frames.size(), run.frames.size());
    for (std::size_t i = 0; i < run.frames.size(); ++i) EXPECT_EQ(code.frames[i].p, run.frames[i].p);

    // The tables' rows: the fitted terms with their uncertainties, NaN beyond k, and the signed
    // residuals.
    const std::span<const FrameResult> first(run.frames.data(), 1);
    const Table frames = framestable(first);
    const auto value = [&](const char* name) { return frames.column(name)->numbers.at(0); };
    EXPECT_EQ(frames.column("status")->texts.at(0), "ok");
    EXPECT_EQ(value("orders"), 2);
    EXPECT_EQ(value("radius"), run.frames[0].p[0]);
    EXPECT_EQ(value("m1"), run.frames[0].p[2]);
    EXPECT_TRUE(std::isnan(value("m2")) && std::isnan(value("m2_sd")));
    EXPECT_EQ(value("radius_sd"), run.frames[0].sd[0]);
    EXPECT_GT(value("radius_sd"), 0);
    // The reference wavenumber 1/625 is on the medium scale: in a medium of RI 1.00027 it is the
    // vacuum wavelength 625 * 1.00027, and the absolute RI there m0 times 1.00027.
    EXPECT_DOUBLE_EQ(value("lambda_ref"), 625 * 1.00027);
    EXPECT_DOUBLE_EQ(value("ri_absolute"), run.frames[0].p[1] * 1.00027);
    const Table peakrows = peakstable(first);
    ASSERT_EQ(peakrows.rows, static_cast<std::size_t>(std::count(peaks.frame.begin(), peaks.frame.end(), 1)));
    for (std::size_t i = 0; i < peakrows.rows; ++i)
        EXPECT_EQ(peakrows.column("residual_nm")->numbers[i],
                  peakrows.column("wavelength_obs")->numbers[i] -
                      peakrows.column("wavelength_calc")->numbers[i]);
}

// A session prints what the command prints before its frames, the notices of the set-up included.
TEST_F(SessionTest, ConsoleIsTheCommandsBeforeTheFrames) {
    std::string parameters = work.read("parameters.in");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\n1, -1, 1", "\n1, 1, 1"},
                                   {"\n1.323, 1.343, 0.0009", "\n0.9, 1.343, 0.0009"}})
        parameters.replace(parameters.find(from), from.size(), to);
    work.write("parameters.in", parameters);
    RunOptions command = options();
    command.quiet = true;
    std::ostringstream commandout, commanderr, sessionout;
    runconfiguration(command, commandout, commanderr);
    EXPECT_EQ(commanderr.str(), "");
    runsession(folder(), SessionOptions{{2, true}, false, {}}, sessionout);
    EXPECT_EQ(sessionout.str(), commandout.str());
    EXPECT_EQ(sessionout.str().rfind("The sphere's RI range 0.9 .. 1.343 reaches down to the medium's RI "
                                     "(1.00027): RI grid points at or below it have no confined mode.\r\n",
                                     0),
              0u)
        << sessionout.str();
}

// Known assignments asked for of a peak list that holds no modes are refused, naming the list and
// the setting that asks, for the settings of either format.
TEST_F(SessionTest, KnownAssignmentsNeedThePeaksModes) {
    std::ostringstream out;
    PeakList peaks = formatinput((work.path() / "peaks.txt").string(), false, out);
    peaks.source = "velmora.analyse";
    Settings settings =
        readinput((work.path() / "parameters.in").string(), (work.path() / "advanced.in").string());
    settings.fknown = 1;
    for (const char* name : {"fknown", "known_assignments"}) {
        settings.origin["fknown"].name = name;
        try {
            analysesession(settings, peaks, SessionOptions{}, out);
            ADD_FAILURE() << "no modes accepted";
        } catch (const InputOutputError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("velmora.analyse: ") + name +
                          " asks for known mode assignments, but the peak list holds no modes");
        }
    }
}

// A polystyrene bead of 3000 nm radius in water, its RI 1.59 + 34.3 (w - 1/600) against the vacuum
// wavenumber w (dn/dlambda about -9.5e-5 per nm at 600 nm), its resonances between 570 and 630 nm.
// The sphere's RI is reported at the vacuum wavelength reference_vacuum_wavelength gives; the older
// reference_wavelength is a wavelength in the medium, 1.333 times shorter than the vacuum one. The
// fitted m1 is the literature dn/dw over the medium's RI squared, whatever the reference.
TEST(ReferenceWavelength, TheSphereRIIsReportedWhereTheKeySays) {
    const wp water = 1.333, n0 = 1.59, dndw = 34.3;
    const std::vector<ListedMode> modes =
        modelist({.radius = 3000, .sphere = {n0, dndw}, .lambda0 = 600, .medium = {water}}, 570, 630, 2);
    PeakList peaks;
    peaks.source = "code";
    for (const ListedMode& mode : modes) {
        peaks.frame.push_back(1);
        peaks.wavelength.push_back(mode.wavelength);
    }
    ASSERT_GE(peaks.wavelength.size(), 8u);
    const auto absolute = [&](wp wavelength) { return n0 + dndw * (1 / wavelength - 1.0 / 600); };
    const struct {
        const char* key;
        wp value, lambdaref;
    } cases[] = {
        {"reference_vacuum_wavelength", 600, 600},
        {"reference_wavelength", 600, 600 * water},
        {"reference_wavelength", 600 / water, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
        std::map<std::string, KeywordValue> values = {
            {"radius_min", 2950.0},   {"radius_max", 3050.0},   {"radius_step", std::string("auto")},
            {"ri_min", 1.57},         {"ri_max", 1.61},         {"ri_step", std::string("auto")},
            {"dispersion_min", 10.0}, {"dispersion_max", 30.0}, {"dispersion_step", std::string("auto")},
            {"mode_order_min", 1LL},  {"mode_order_max", 2LL},  {"ri_degree", 1LL},
            {"medium_ri", water},     {c.key, c.value}};
        std::ostringstream out;
        const Session session =
            analysesession(readkeywordvalues(values, "code"), peaks, SessionOptions{}, out);
        ASSERT_EQ(session.frames.size(), 1u);
        const FrameResult& frame = session.frames[0];
        EXPECT_EQ(frame.status, FrameStatus::ok);
        EXPECT_NEAR(frame.p[0], 3000, 1e-6);
        EXPECT_NEAR(frame.p[2], dndw / (water * water), 1e-6);
        EXPECT_NEAR(frame.lambdaref, c.lambdaref, 1e-9);
        EXPECT_NEAR(frame.riabsolute, absolute(c.lambdaref), 1e-9);
        // Only the older key's run names the newer one.
        EXPECT_EQ(out.str().find("write reference_vacuum_wavelength = ") != std::string::npos,
                  std::string(c.key) == "reference_wavelength");
    }
}

} // namespace
} // namespace velmora

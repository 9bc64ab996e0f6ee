// The peak model of a run: a polystyrene bead in water whose peaks are the maxima of its modes' own
// scattering coefficients, or their resonance positions (tests/data/scattering_set,
// tools/make_scattering_set.py), analysed with each model; and a stored mode table that holds the
// peaks of one model only.
#include "core/errors.hpp"
#include "run/session.hpp"

#include "support/runfolder.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;

const std::string folder = std::string(VELMORA_TEST_DATA) + "/scattering_set";

// The set's configuration with the peak list `peaks` and the peak model `model` (0 pole, 1 scattering).
Settings bead(const std::string& dir, const char* peaks, int model) {
    RunOptions run;
    run.folder = dir;
    Settings settings = readconfiguration(run);
    settings.peaklistname = peaks;
    settings.peakmodel = model;
    return settings;
}

Session analysed(const Settings& settings, bool write = false) {
    SessionOptions options;
    options.threads = 2;
    options.quiet = true;
    options.write = write;
    std::ostringstream console;
    return runsession(settings, options, console);
}

// Each frame's radius error is one draw of the fit's noise: with the model of the peaks, the rms of
// error / radius_sd over the six frames must lie within 2 (and no frame beyond 3); the pole model on
// scattering peaks is off by more than 2 of its own standard deviations in every frame (about
// 17 nm, 4 to 6 sd, some 25 sd of the scattering fit), the case the peak model is for.
TEST(PeakModel, TheModelOfThePeaksFindsTheRadius) {
    const auto truth = testing::truthtable(folder);
    const struct {
        const char* peaks;
        int model;
        bool right;
    } cases[] = {{"scattering.txt", 1, true}, {"scattering.txt", 0, false}, {"emission.txt", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.peaks) + (c.model == 1 ? " scattering" : " pole"));
        const Session run = analysed(bead(folder, c.peaks, c.model));
        ASSERT_EQ(run.frames.size(), truth.size());
        wp squares = 0;
        for (const FrameResult& frame : run.frames) {
            SCOPED_TRACE(frame.frame);
            EXPECT_EQ(frame.status, FrameStatus::ok);
            const wp error = (frame.p[0] - truth.at(frame.frame)[0]) / frame.sd[0];
            squares += error * error;
            if (c.right) {
                EXPECT_LE(std::fabs(error), 3);
            } else {
                EXPECT_GT(std::fabs(error), 2);
            }
        }
        if (c.right) {
            EXPECT_LE(std::sqrt(squares / run.frames.size()), 2);
        }
    }
}

// A table stored for one peak model is refused by a run of the other, with both models named; one
// of an earlier velmora (no description) holds the peaks of "pole". A table loads into a run of its
// own model.
TEST(PeakModel, AStoredTableHoldsThePeaksOfOneModel) {
    testing::TempDir work;
    for (const char* name : {"velmora.toml", "scattering.txt"})
        fs::copy_file(folder + "/" + name, work.file(name));
    const auto stored = [&](int model, int jsw) {
        Settings settings = bead(work.path().string(), "scattering.txt", model);
        settings.jsw = jsw;
        // The stored table covers the peaks' 555 .. 705 nm.
        settings.tableshort = 555;
        settings.tablelong = 705;
        return settings;
    };
    const auto refusal = [&](int model) {
        try {
            analysed(stored(model, 2));
        } catch (const InputOutputError& error) {
            return std::string(error.what());
        }
        return std::string("no refusal");
    };

    analysed(stored(0, 1), true);
    const std::string info = work.read("mode-table.dat.info");
    EXPECT_NE(info.find("\npeak_model pole\n"), std::string::npos) << info;
    EXPECT_EQ(refusal(1), work.file("mode-table.dat.info") +
                              ": line 11: the stored table holds the peaks of the peak model \"pole\", but "
                              "this run's is \"scattering\": store a table with this run's peak model, or "
                              "load it with \"pole\"");
    fs::remove(work.file("mode-table.dat.info"));
    EXPECT_EQ(
        refusal(1).rfind(work.file("mode-table.dat") +
                             ": the stored table, written by an earlier velmora, holds the peaks of the "
                             "peak model \"pole\", but this run's is \"scattering\"",
                         0),
        0u);

    const Session scattering = analysed(stored(1, 1), true);
    EXPECT_NE(work.read("mode-table.dat.info").find("\npeak_model scattering\n"), std::string::npos);
    EXPECT_NE(refusal(0).find("holds the peaks of the peak model \"scattering\", but this run's is \"pole\""),
              std::string::npos);
    const Session loaded = analysed(stored(1, 2));
    ASSERT_EQ(loaded.frames.size(), scattering.frames.size());
    for (std::size_t i = 0; i < loaded.frames.size(); ++i) {
        EXPECT_TRUE(std::isfinite(loaded.frames[i].p[0]));
        EXPECT_EQ(loaded.frames[i].p, scattering.frames[i].p);
    }
}

} // namespace
} // namespace velmora

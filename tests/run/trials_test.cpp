// Runs of cases whose truth is known and was not shaped to fit the program (tools/make_trials.py): a
// polystyrene bead in water on the coarse grid a first run tends to take, with and without the
// reduced search, and on a fine one; a droplet whose peaks are the maxima of a Lorenz-Mie series'
// scattering (total, and at 90 degrees with the maxima that are no mode) and one with spurious
// peaks. No frame may be wrong and ok; on the bead, whose peaks are resonance positions with noise,
// right frames are ok but for one in ten at most.
#include "run/driver.hpp"

#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The rows of a CSV table by column name.
std::vector<std::map<std::string, std::string>> table(const std::string& text) {
    const std::vector<std::vector<std::string>> fields = testing::csvrows(text);
    std::vector<std::map<std::string, std::string>> rows;
    for (std::size_t r = 1; r < fields.size(); ++r) {
        std::map<std::string, std::string>& row = rows.emplace_back();
        for (std::size_t i = 0; i < fields[0].size() && i < fields[r].size(); ++i)
            row[fields[0][i]] = fields[r][i];
    }
    return rows;
}

// The whitespace-separated fields of every line of a truth file that is not a comment.
std::vector<std::vector<std::string>> truthlines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) row.push_back(field);
        if (!row.empty()) lines.push_back(row);
    }
    return lines;
}

struct Score {
    int frames = 0, wrong = 0, wrongok = 0, right = 0, falsealarms = 0;
};

// A frame is wrong when a peak has another mode than its truth, an unflagged peak has a mode where
// the truth has none, or the radius lies farther than 4 radius_sd + 0.1 nm from the truth; a peak
// left out (flagged) is no mode. Frames with no peak assigned are not scored.
Score score(const fs::path& truth, const testing::TempDir& run) {
    std::map<int, std::vector<std::vector<std::string>>> modes;
    for (const auto& line : truthlines(truth / "modes.txt")) modes[std::stoi(line[0])].push_back(line);
    std::map<int, double> radius;
    for (const auto& line : truthlines(truth / "truth.txt")) radius[std::stoi(line[0])] = std::stod(line[1]);
    std::map<int, std::vector<std::map<std::string, std::string>>> peaks;
    for (const auto& row : table(run.read("results-peaks.csv")))
        peaks[std::stoi(row.at("frame"))].push_back(row);

    Score s;
    for (const auto& frame : table(run.read("results-frames.csv"))) {
        const int f = std::stoi(frame.at("frame"));
        if (peaks[f].empty()) continue;
        ++s.frames;
        bool wrong = false;
        const auto& truemodes = modes.at(f);
        for (std::size_t i = 0; i < peaks[f].size(); ++i) {
            const auto& peak = peaks[f][i];
            const auto& want = truemodes.at(i);
            EXPECT_NEAR(std::stod(peak.at("wavelength_obs")), std::stod(want[1]), 1e-6);
            if (!peak.at("flag").empty()) continue;
            wrong = wrong || want[2] == "-" || peak.at("n") != want[2] || peak.at("l") != want[3] ||
                    peak.at("pol") != want[4];
        }
        const double sd = frame.at("radius_sd").empty() ? 0 : std::stod(frame.at("radius_sd"));
        const double error = std::fabs(std::stod(frame.at("radius")) - radius.at(f));
        wrong = wrong || !(error <= 4 * sd + 0.1);
        const bool ok = frame.at("status") == "ok";
        s.wrong += wrong;
        s.wrongok += wrong && ok;
        s.right += !wrong;
        s.falsealarms += !wrong && !ok;
    }
    return s;
}

TEST(Trials, NoWrongFrameIsOk) {
    const fs::path trials = fs::path(VELMORA_TEST_DATA) / "trials";
    const struct {
        const char* name;
        bool resonances; // the peaks are resonance positions: right frames must be ok
    } cases[] = {{"bead-coarse", true},   {"bead-coarse-reduced", true}, {"bead-fine", true},
                 {"droplet-qsca", false}, {"droplet-90deg", false},      {"droplet-spurious", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir run;
        for (const char* file : {"velmora.toml", "peaks.txt"})
            fs::copy_file(trials / c.name / file, run.path() / file);
        RunOptions options;
        options.folder = run.path().string();
        options.threads = 2;
        options.quiet = true;
        std::ostringstream out, err;
        const int status = runconfiguration(options, out, err);
        ASSERT_TRUE(status == 0 || status == 3) << err.str();
        const Score s = score(trials / c.name, run);
        EXPECT_GT(s.frames, 0);
        EXPECT_EQ(s.wrongok, 0) << s.wrong << " wrong of " << s.frames;
        if (c.resonances) {
            EXPECT_EQ(s.wrong, 0);
            EXPECT_LE(s.falsealarms * 10, s.right)
                << s.falsealarms << " of " << s.right << " right frames not ok";
        }
    }
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// A stored table of a bead in water, its range the peaks' vacuum wavelengths, holds the modes those
// peaks have: the run that stores it, and the run that loads it, give the modes and statuses of the
// run that builds its table for the peak list, and its spheres within the fit's tolerance.
TEST(Trials, AStoredTableInWaterHoldsThePeaksModes) {
    const fs::path bead = fs::path(VELMORA_TEST_DATA) / "trials" / "bead-fine";
    const auto run = [&](const std::string& table) {
        testing::TempDir dir;
        fs::copy_file(bead / "peaks.txt", dir.path() / "peaks.txt");
        dir.write("velmora.toml", testing::readfile(bead / "velmora.toml") + table);
        RunOptions options;
        options.folder = dir.path().string();
        options.threads = 2;
        options.quiet = true;
        std::ostringstream out, err;
        EXPECT_EQ(runconfiguration(options, out, err), 0) << err.str();
        if (table.find("store") != std::string::npos) {
            options.jsw = 2;
            std::ostringstream again, againerr;
            EXPECT_EQ(runconfiguration(options, again, againerr), 0) << againerr.str();
        }
        return testing::csvrows(dir.read("results-frames.csv"));
    };
    const auto built = run("");
    const auto stored = run("\n[mode_table]\nmode_table = \"store\"\nmode_table_wavelength_min = 575.0\n"
                            "mode_table_wavelength_max = 645.0\n");
    ASSERT_EQ(built.size(), stored.size());
    for (std::size_t f = 1; f < built.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(stored[f][1], "ok");
        EXPECT_EQ(stored[f][1], built[f][1]);
        EXPECT_NEAR(std::stod(stored[f][4]), std::stod(built[f][4]), 1e-6 * std::stod(built[f][4]));
    }
}

} // namespace
} // namespace velmora

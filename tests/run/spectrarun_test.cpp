// A run that starts from spectra ([spectra] in velmora.toml): the peaks it finds and writes, the
// results they give, its frame selection, its refusals, and the accuracy of the radius over a run
// of emission-like spectra with instrument blur and noise.
#include "run/driver.hpp"

#include "core/numbers.hpp"
#include "resonances/spheremodel.hpp"
#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path spectradata = fs::path(VELMORA_TEST_DATA) / "spectra";

// The configuration of a droplet of about 5 um in air, its peaks found in `spectra` with an
// instrument of FWHM `instrument`; `more` is added to the [spectra] section, `files` to [files].
std::string configuration(const std::string& spectra, const std::string& more = "",
                          const std::string& files = "", const std::string& instrument = "0.03") {
    return "[files]\nresults = \"results\"\n" + files + "\n[spectra]\nspectra_file = \"" + spectra +
           "\"\ninstrument_fwhm = " + instrument + "\n" + more +
           "\n[search]\nradius_min = 4960.0\nradius_max = 5020.0\nradius_step = \"auto\"\n"
           "ri_min = 1.323\nri_max = 1.343\nri_step = \"auto\"\nmode_order_min = 1\nmode_order_max = 2\n"
           "\n[ri_function]\nri_degree = 0\nreference_vacuum_wavelength = 625.0\n\n[medium]\nmedium_ri = "
           "[1.00027]\n";
}

struct Ran {
    int status = 0;
    std::string out, err;
};

Ran run(const testing::TempDir& dir, std::optional<FrameSelection> frames = std::nullopt) {
    RunOptions options;
    options.folder = dir.path().string();
    options.threads = 2;
    options.frames = frames;
    std::ostringstream out, err;
    Ran ran;
    ran.status = runconfiguration(options, out, err);
    ran.out = out.str();
    ran.err = err.str();
    return ran;
}

// The run finds the peaks velmora peaks finds, writes them, and analyses them as it analyses the
// same list given as a peak list (the same modes and statuses; the grid and the mode table come from
// the spectra's window, not the peaks' extremes, so the fits agree within their tolerance). A frame
// selection finds the peaks of the selected frames only, and frame 2 analysed alone is frame 2 of
// the whole run.
TEST(SpectraRun, FindsThePeaksAndAnalysesThemAsAPeakList) {
    testing::TempDir spectra, list;
    fs::copy_file(spectradata / "emission-fine.txt", spectra.path() / "emission-fine.txt");
    spectra.write("velmora.toml", configuration("emission-fine.txt"));
    const Ran a = run(spectra);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_NE(
        a.out.find("Found 60 peaks in 3 frames; wrote " + spectra.file("results-found-peaks.csv") + ".\r\n"),
        std::string::npos)
        << a.out;
    const testing::Outcome command = testing::runcommand(
        "'" VELMORA_BINARY "' peaks emission-fine.txt --instrument-fwhm 0.03", spectra.path().string());
    EXPECT_EQ(spectra.read("results-found-peaks.csv"), command.out);

    list.write("found.csv", spectra.read("results-found-peaks.csv"));
    std::string config = configuration("x");
    config.erase(config.find("[spectra]"), config.find("[search]") - config.find("[spectra]"));
    config.insert(config.find("results ="), "peak_list = \"found.csv\"\n");
    list.write("velmora.toml", config);
    const Ran b = run(list);
    ASSERT_EQ(b.status, 0) << b.err;
    const auto table = testing::csvrows;
    const auto fa = table(spectra.read("results-frames.csv")), fb = table(list.read("results-frames.csv"));
    ASSERT_EQ(fa.size(), 4u);
    ASSERT_EQ(fb.size(), 4u);
    for (std::size_t f = 1; f < fa.size(); ++f) {
        EXPECT_EQ(fa[f][1], "ok");
        EXPECT_EQ(fb[f][1], fa[f][1]);
        EXPECT_NEAR(std::stod(fb[f][4]), std::stod(fa[f][4]), 1e-5);
    }
    const auto pa = table(spectra.read("results-peaks.csv")), pb = table(list.read("results-peaks.csv"));
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i)
        EXPECT_EQ(std::vector<std::string>(pb[i].begin(), pb[i].begin() + 6),
                  std::vector<std::string>(pa[i].begin(), pa[i].begin() + 6));

    const std::string whole = spectra.read("results-frames.csv");
    const Ran second = run(spectra, FrameSelection{2, 2, 1});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("Found 20 peaks in 1 frame;"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("Frame: 2 of 3 was completed"), std::string::npos) << second.out;
    for (const std::string& row : testing::split(spectra.read("results-found-peaks.csv"), "\n")) {
        if (!row.empty() && row[0] != 'f') {
            EXPECT_EQ(row.substr(0, 2), "2,");
        }
    }
    EXPECT_EQ(testing::split(spectra.read("results-frames.csv"), "\n")[1], testing::split(whole, "\n")[2]);
}

// Settings a spectra run cannot work with end it before anything is written, naming the file, the
// line and the key.
TEST(SpectraRun, RefusesWhatItCannotWorkWith) {
    // Results whose base name makes BASE.txt the spectra themselves.
    std::string renamed = configuration("emission-fine.txt");
    renamed.replace(renamed.find("results = \"results\""), 19, "results = \"emission-fine\"");
    const struct {
        std::string config, message;
    } cases[] = {
        {configuration("emission-fine.txt", "", "peak_list = \"peaks.txt\"\n"),
         "velmora.toml: line 3: give either peak_list or spectra_file, not both"},
        {configuration("emission-fine.txt", "min_snr = 0\n"),
         "velmora.toml: line 7: min_snr is 0, but the least signal-to-noise ratio must be a finite number "
         "above 0"},
        {configuration("emission-fine.txt", "window_min = 640\nwindow_max = 620\n"),
         "velmora.toml: line 8: window_max is 620, but it must lie above window_min (640)"},
        {configuration("emission-fine.txt", "min_separation = 0.5\n"),
         "velmora.toml: line 7: min_separation is 0.5, but the least separation must be a finite number of "
         "pixels, at least 1"},
        {configuration("emission-fine.txt") + "\n[options]\nknown_assignments = true\n",
         "velmora.toml: line 26: known_assignments is true, but the peaks found in spectra carry no mode "
         "assignments"},
        {configuration("emission-fine.txt") + "\n[frames]\nfirst_frame = 2\nlast_frame = 4\n",
         "velmora.toml: line 27: last_frame is 4, but the spectra emission-fine.txt ends with frame 3"},
        {configuration("emission-fine.txt") + "\n[frames]\nfirst_frame = 5\n",
         "emission-fine.txt: the frame selection holds none of its frames, which end with frame 3"},
        {configuration("missing.txt"), "missing.txt"},
        {renamed, "emission-fine.txt is the spectra "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        testing::TempDir dir;
        fs::copy_file(spectradata / "emission-fine.txt", dir.path() / "emission-fine.txt");
        dir.write("velmora.toml", c.config);
        const Ran ran = run(dir);
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
        EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << ran.err;
        EXPECT_FALSE(fs::exists(dir.path() / "results-found-peaks.csv"));
        EXPECT_FALSE(fs::exists(dir.path() / "results.txt"));
    }
    // Without either, the peak list is missing.
    testing::TempDir dir;
    std::string config = configuration("x");
    config.erase(config.find("[spectra]"), config.find("[search]") - config.find("[spectra]"));
    dir.write("velmora.toml", config);
    EXPECT_NE(
        run(dir).err.find("missing key peak_list in section [files]; it is needed unless [spectra] gives "
                          "spectra_file"),
        std::string::npos);
}

// A live run follows a folder of spectra as its files arrive, and ends with the results (and the
// peaks found) that a run of the whole folder with its mode table stored gives; a text matrix is
// not followed.
TEST(SpectraRun, LiveRunFollowsAFolderOfSpectra) {
    testing::TempDir live, batch;
    const std::string table = "\n[mode_table]\nmode_table = \"store\"\nmode_table_wavelength_min = 598.0\n"
                              "mode_table_wavelength_max = 652.0\n";
    for (const testing::TempDir* dir : {&live, &batch}) {
        fs::copy(spectradata / "emission-coarse10", dir->path() / "frames");
        dir->write("velmora.toml", configuration("frames", "", "", "0.25") + table);
    }
    const testing::Outcome followed = testing::runcommand(
        "'" VELMORA_BINARY "' run . --follow --until 3 --quiet-time 0.2", live.path().string());
    ASSERT_EQ(followed.status, 0) << followed.err;
    EXPECT_NE(followed.out.find("Frame: 3 was completed"), std::string::npos) << followed.out;
    const testing::Outcome whole = testing::runcommand("'" VELMORA_BINARY "' run .", batch.path().string());
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* name : {"results.txt", "results-IndexAndRadius.txt", "results-frames.csv",
                             "results-peaks.csv", "results-found-peaks.csv"})
        EXPECT_EQ(live.read(name), batch.read(name)) << name;

    fs::copy_file(spectradata / "emission-fine.txt", live.path() / "matrix.txt");
    live.write("velmora.toml", configuration("matrix.txt") + table);
    const testing::Outcome refused =
        testing::runcommand("'" VELMORA_BINARY "' run . --follow --until 3", live.path().string());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("matrix.txt: a live run follows spectra written as a folder"),
              std::string::npos)
        << refused.err;
}

// Emission-like spectra of an evaporating droplet: each resonance of orders 1 and 2 a Lorentzian of
// its own width (radiative and absorption losses) convolved numerically with a Gaussian instrument
// function of 0.03 nm FWHM, on a fluorescence band, with Gaussian read noise, 0.01 nm pixels. The
// peaks found carry their uncertainties, the fit weighs them, and the radius lies within 3 of its
// standard deviations of the truth in at least 90 % of the frames.
TEST(SpectraRun, RadiusWithinItsUncertaintyOverAnEmissionRun) {
    const DielectricSphere sphere;
    const wp medium = 1.00027, relative = 1.333 / medium, noise = 20, instrument = 0.03;
    const wp gaussian = instrument / (2 * std::sqrt(2 * std::log(2.0)));
    constexpr int frames = 30, pixels = 5001;
    std::mt19937 random(5);
    std::normal_distribution<wp> normal(0, 1);
    std::uniform_real_distribution<wp> uniform(0, 1);
    std::vector<wp> wavelength(pixels);
    for (int i = 0; i < pixels; ++i) wavelength[static_cast<std::size_t>(i)] = 600 + 0.01 * i;
    std::vector<std::vector<wp>> intensity(frames, std::vector<wp>(pixels));
    std::vector<wp> radius(frames);
    for (int f = 0; f < frames; ++f) {
        radius[static_cast<std::size_t>(f)] = 5000 - 0.37 * f;
        std::vector<wp>& y = intensity[static_cast<std::size_t>(f)];
        for (int i = 0; i < pixels; ++i) {
            const wp w = wavelength[static_cast<std::size_t>(i)];
            y[static_cast<std::size_t>(i)] =
                800 * std::exp(-std::pow((w - 620) / 40, 2)) + 2 * (w - 600) + noise * normal(random);
        }
        for (int l = 1; l <= 2; ++l)
            for (int t = 0; t <= 1; ++t)
                for (int n = 40; n <= 80; ++n) {
                    const cwp z = sphere.resonance({n, l, t}, relative);
                    const wp centre = twopi * radius[static_cast<std::size_t>(f)] * medium / z.real();
                    if (centre < 602 || centre > 648) continue;
                    const wp q = 1 / (-2 * z.imag() / z.real() + 1 / 2e4), width = centre / q;
                    const wp height = noise * 10 * std::pow(15.0, uniform(random));
                    // The Voigt profile by quadrature of the Lorentzian over the Gaussian, its peak
                    // height set after.
                    const auto voigt = [&](wp d) {
                        if (std::fabs(d) > 12 * gaussian) return 1 / (1 + std::pow(2 * d / width, 2));
                        wp sum = 0, norm = 0;
                        for (int k = -60; k <= 60; ++k) {
                            const wp s = k * gaussian / 10, g = std::exp(-0.5 * std::pow(s / gaussian, 2));
                            sum += g / (1 + std::pow(2 * (d - s) / width, 2));
                            norm += g;
                        }
                        return sum / norm;
                    };
                    const wp top = voigt(0);
                    for (int i = 0; i < pixels; ++i) {
                        const wp d = wavelength[static_cast<std::size_t>(i)] - centre;
                        if (std::fabs(d) < 200 * width + 1)
                            intensity[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)] +=
                                height * voigt(d) / top;
                    }
                }
    }
    testing::TempDir dir;
    std::string matrix = "wavelength";
    for (int f = 1; f <= frames; ++f) matrix.append("\t").append(std::to_string(f));
    matrix += "\n";
    char cell[64];
    for (int i = 0; i < pixels; ++i) {
        std::snprintf(cell, sizeof cell, "%.10g", wavelength[static_cast<std::size_t>(i)]);
        matrix += cell;
        for (int f = 0; f < frames; ++f) {
            std::snprintf(cell, sizeof cell, "\t%.3f",
                          intensity[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)]);
            matrix += cell;
        }
        matrix += "\n";
    }
    dir.write("spectra.txt", matrix);
    dir.write("velmora.toml", configuration("spectra.txt"));
    const Ran ran = run(dir);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::vector<std::string> rows = testing::split(dir.read("results-frames.csv"), "\n");
    int within = 0, ok = 0;
    for (int f = 1; f <= frames; ++f) {
        const std::vector<std::string> fields = testing::split(rows[static_cast<std::size_t>(f)], ",");
        ok += fields[1] == "ok";
        const wp error = std::stod(fields[4]) - radius[static_cast<std::size_t>(f - 1)];
        within += std::fabs(error) <= 3 * std::stod(fields[5]);
    }
    EXPECT_GE(within, 27) << dir.read("results-frames.csv");
    EXPECT_GE(ok, 27);
}

} // namespace
} // namespace velmora

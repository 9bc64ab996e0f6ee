// velmora peaks as a user runs it: the CSV peak list on standard output or in a file, its refusals,
// and velmora run reading the list it writes.
#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using testing::Outcome;

const std::string data = std::string(VELMORA_TEST_DATA) + "/spectra/";

Outcome peaks(const std::string& arguments, const std::string& workdir) {
    return testing::runcommand("'" VELMORA_BINARY "' peaks " + arguments, workdir);
}

// The frame and wavelength of each row of a CSV peak list after its header.
std::vector<std::pair<int, double>> centres(const std::string& csv) {
    std::vector<std::pair<int, double>> rows;
    for (const std::string& row : testing::split(csv, "\n"))
        if (!row.empty() && row[0] != 'f')
            rows.emplace_back(std::stoi(row), std::stod(row.substr(row.find(',') + 1)));
    return rows;
}

TEST(VelmoraPeaks, WritesTheCsvPeakList) {
    testing::TempDir work;
    const Outcome out = peaks("'" + data + "small.txt'", work.path().string());
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(out.out.rfind("frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr,instrument_fwhm\n", 0), 0u);
    EXPECT_EQ(out.out.find('\r'), std::string::npos);
    // Two lines in each of the frames 4, 7 and 9 (the fixture's truth: 620.7 + 0.01 k and 621.4).
    const std::vector<std::pair<int, double>> rows = centres(out.out);
    const std::vector<std::pair<int, double>> expected = {{4, 620.7}, {4, 621.4},  {7, 620.71},
                                                          {7, 621.4}, {9, 620.72}, {9, 621.4}};
    ASSERT_EQ(rows.size(), expected.size()) << out.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, expected[i].first);
        EXPECT_NEAR(rows[i].second, expected[i].second, 0.001);
    }

    // The same list from the folder and the HDF5 file of the same frames, in a file with a summary;
    // and the same bytes whatever the thread count.
    const Outcome folder = peaks("'" + data + "small' --output folder.csv --threads 3", work.path().string());
    ASSERT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.out, "Found 6 peaks in 3 frames; wrote folder.csv.\n");
    EXPECT_EQ(work.read("folder.csv"), out.out);
    const Outcome hdf5 = peaks("'" + data + "small.h5' --threads 1", work.path().string());
    EXPECT_EQ(centres(hdf5.out).size(), rows.size());

    // The options: a window around the first line, the frames 7 and 9, a fixed instrument width.
    const Outcome some = peaks("'" + data +
                                   "small.txt' --window 620.5:621 --frames 5:-1:2 --instrument-fwhm 0.02 "
                                   "--min-snr 8 --min-separation 2 --baseline-width 40",
                               work.path().string());
    ASSERT_EQ(some.status, 0) << some.err;
    const std::vector<std::pair<int, double>> picked = centres(some.out);
    ASSERT_EQ(picked.size(), 2u) << some.out;
    EXPECT_EQ(picked[0].first, 7);
    EXPECT_NEAR(picked[0].second, 620.71, 0.001);
    EXPECT_EQ(picked[1].first, 9);
    EXPECT_NEAR(picked[1].second, 620.72, 0.001);
}

TEST(VelmoraPeaks, RefusalsEndWithStatusTwoAndOneLine) {
    testing::TempDir work;
    work.write("bad.txt", "600,1\n601,x\n");
    const struct {
        std::string arguments, err;
    } cases[] = {
        {"missing.txt", "missing.txt: cannot be read: No such file or directory\n"},
        {"bad.txt", "bad.txt: line 2, column 2: \"x\" is not a number\n"},
        {"'" + data + "small.h5' --intensity-dataset /counts",
         data + "small.h5: has no dataset /counts (the intensities, frames x pixels)\n"},
        {"'" + data + "small.txt' --output nofolder/peaks.csv",
         "nofolder/peaks.csv: cannot open for writing: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const Outcome out = peaks(c.arguments, work.path().string());
        EXPECT_EQ(out.status, 2) << c.arguments;
        EXPECT_EQ(out.err, c.err) << c.arguments;
    }
    for (const std::string option :
         {"--min-snr 0", "--min-snr x", "--instrument-fwhm -1", "--min-separation 0.5", "--baseline-width 0",
          "--window 630:620", "--window 620", "--frames 0:5", "--frames 1:5:0", "--threads 0", "--unknown"}) {
        const Outcome out = peaks("bad.txt " + option, work.path().string());
        EXPECT_EQ(out.status, 2) << option;
        EXPECT_NE(out.err.find("Run \"velmora peaks --help\" for its usage."), std::string::npos)
            << option << out.err;
        EXPECT_EQ(out.out, "") << option;
    }
}

TEST(VelmoraPeaks, RunReadsTheCsvPeakListAsTheLegacyOne) {
    // The bundled example's peaks as a CSV peak list under the same name, every peak stated to 0.002
    // nm: velmora run recognises it by its header and weighs the peaks by it (in wavenumber, by
    // their squared wavelength ratios, some 20 % over the window), so that it finds the same modes and
    // statuses as from the legacy list, and spheres within a fraction of their uncertainty; the frames
    // table says how well the stated uncertainty fits the residuals.
    const std::filesystem::path example = std::filesystem::path(VELMORA_SOURCE_DIR) / "examples" / "droplet";
    testing::TempDir legacy, csv;
    for (const char* name : {"parameters.in", "advanced.in", "peaks.txt"}) {
        std::filesystem::copy_file(example / name, legacy.path() / name);
        if (std::string(name) != "peaks.txt") std::filesystem::copy_file(example / name, csv.path() / name);
    }
    std::ifstream in(example / "peaks.txt");
    std::ostringstream list;
    list << "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr\n";
    int frame;
    std::string wavelength;
    while (in >> frame >> wavelength) list << frame << "," << wavelength << ",0.002,0.05,0.001,100,50\n";
    csv.write("peaks.txt", list.str());

    const Outcome a = testing::runcommand("'" VELMORA_BINARY "'", legacy.path().string());
    const Outcome b = testing::runcommand("'" VELMORA_BINARY "'", csv.path().string());
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(testing::maskedtimes(b.out), testing::maskedtimes(a.out));
    const auto rows = testing::csvrows;
    const auto fa = rows(legacy.read("droplet-frames.csv")), fb = rows(csv.read("droplet-frames.csv"));
    ASSERT_EQ(fa.size(), fb.size());
    for (std::size_t f = 1; f < fa.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(fb[f][1], fa[f][1]);                                                    // status
        EXPECT_NEAR(std::stod(fb[f][4]), std::stod(fa[f][4]), 0.2 * std::stod(fa[f][5])); // radius
        EXPECT_EQ(fa[f].back(), ""); // no chi2 without sigma
        EXPECT_GT(std::stod(fb[f].back()), 0);
    }
    const auto pa = rows(legacy.read("droplet-peaks.csv")), pb = rows(csv.read("droplet-peaks.csv"));
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i)
        EXPECT_EQ(std::vector<std::string>(pb[i].begin(), pb[i].begin() + 6),
                  std::vector<std::string>(pa[i].begin(), pa[i].begin() + 6));

    // A bad row of it stops the run before any result, naming the file, line and column.
    csv.write("peaks.txt", "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr\n1,600,-1,1,0,1,9\n");
    const Outcome c = testing::runcommand("'" VELMORA_BINARY "'", csv.path().string());
    EXPECT_EQ(c.status, 2);
    EXPECT_EQ(c.err, "peaks.txt: line 2, column 3 (sigma): -1 is not a positive finite number\n");
}

} // namespace
} // namespace velmora

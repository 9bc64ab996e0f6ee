// Whole runs of the velmora binary on the bundled example, an evaporating droplet of about 5 um
// radius in air whose peaks were made from the exact resonance condition (tools/make_example.py):
// every frame's radius and every assignment are known.
#include "readandwrite/freeform.hpp"
#include "support/command.hpp"
#include "working_precision/working_precision.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path example = fs::path(VELMORA_SOURCE_DIR) / "examples" / "droplet";
const fs::path golden = fs::path(VELMORA_TEST_DATA) / "golden_run";

using testing::maskedtimes;
using testing::Outcome;
using testing::readfile;
using testing::split;

struct Truth {
    wp radius, m0, m1;
};

struct Mode {
    int n, l, t;
    bool operator==(const Mode&) const = default;
};

// One fitted frame as the results files show it.
struct FrameResult {
    std::vector<wp> p;
    std::vector<Mode> modes;
};

class EndToEnd : public ::testing::Test {
  protected:
    // A working directory holding only the example's input files.
    void SetUp() override {
        for (const auto& entry : fs::directory_iterator(work.path())) fs::remove_all(entry.path());
        for (const char* name : {"parameters.in", "advanced.in", "peaks.txt", "peaks-exact.txt"})
            fs::copy_file(example / name, work.path() / name, fs::copy_options::overwrite_existing);
        parameters = split(readfile(example / "parameters.in"), "\n");
        advanced = split(readfile(example / "advanced.in"), "\n");
    }

    // Replaces line `number` (from 1) of a parameter file.
    static void setline(std::vector<std::string>& lines, int number, const std::string& text) {
        lines[static_cast<std::size_t>(number) - 1] = text;
    }

    // Writes the two parameter files with the given line end and runs velmora.
    // `wrapper` goes before the binary on its command line, for instance "env VELMORA_THREADS=2 ".
    Outcome run(const std::string& lineend = "\n", const std::string& wrapper = "") {
        std::string params, adv;
        for (std::size_t i = 0; i < parameters.size(); ++i)
            params += parameters[i] + (i + 1 < parameters.size() ? lineend : "");
        for (std::size_t i = 0; i < advanced.size(); ++i)
            adv += advanced[i] + (i + 1 < advanced.size() ? lineend : "");
        work.write("parameters.in", params);
        work.write("advanced.in", adv);
        return testing::runcommand(wrapper + "'" VELMORA_BINARY "'", work.path().string());
    }

    // The fitted parameters from the index-and-radius file and the assignments from the main file,
    // by frame.
    std::map<int, FrameResult> results(const std::string& base = "droplet") const {
        std::map<int, FrameResult> frames;
        const std::vector<std::string> rows = split(work.read(base + "-IndexAndRadius.txt"), "\r\n");
        for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
            const std::vector<std::string> fields = split(rows[i], "\t");
            FrameResult& frame = frames[std::stoi(fields[0])];
            for (std::size_t j = 1; j + 5 < fields.size(); ++j) frame.p.push_back(std::stod(fields[j]));
        }
        int current = 0;
        for (const std::string& line : split(work.read(base + ".txt"), "\r\n")) {
            const std::vector<std::string> fields = split(line, "\t");
            if (fields[0] == " Frame:") current = std::stoi(fields[1]);
            if (fields.size() == 14 && (fields[2] == "TE" || fields[2] == "TM"))
                frames[current].modes.push_back(
                    {std::stoi(fields[0]), std::stoi(fields[1]), fields[2] == "TM"});
        }
        return frames;
    }

    static std::map<int, Truth> truth() {
        std::map<int, Truth> frames;
        std::istringstream in(readfile(example / "truth.txt"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            int frame;
            Truth t;
            fields >> frame >> t.radius >> t.m0 >> t.m1;
            frames[frame] = t;
        }
        return frames;
    }

    // The true assignment of every peak, by frame, in peak-list order.
    static std::map<int, std::vector<Mode>> truemodes() {
        std::map<int, std::vector<Mode>> frames;
        std::istringstream in(readfile(example / "peaks-exact.txt"));
        int frame;
        double wavelength;
        Mode mode;
        while (in >> frame >> wavelength >> mode.n >> mode.l >> mode.t) frames[frame].push_back(mode);
        return frames;
    }

    // Checks every frame of `from`..`to` against the truth.
    void expecttruth(const std::map<int, FrameResult>& frames, int from, int to, wp radiustolerance) const {
        const std::map<int, Truth> exact = truth();
        const std::map<int, std::vector<Mode>> modes = truemodes();
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(to - from + 1));
        for (int f = from; f <= to; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            ASSERT_EQ(frames.count(f), 1u);
            const FrameResult& result = frames.at(f);
            EXPECT_NEAR(result.p[0], exact.at(f).radius, radiustolerance);
            EXPECT_TRUE(result.modes == modes.at(f));
        }
    }

    std::vector<std::string> parameters, advanced;
    testing::TempDir work;
};

TEST_F(EndToEnd, ExactPeaksGiveTheTruth) {
    setline(parameters, 3, "peaks-exact.txt");
    const Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    expecttruth(results(), 1, 30, 0.01);
    const std::map<int, Truth> exact = truth();
    for (const auto& [f, result] : results()) {
        EXPECT_NEAR(result.p[1], exact.at(f).m0, 1e-8) << f;
        EXPECT_NEAR(result.p[2], exact.at(f).m1, 1e-3) << f;
    }
    std::string expected = "Constructing table of modes.\r\nTable of modes is built.\r\n";
    for (int f = 1; f <= 30; ++f)
        expected += "Frame: " + std::to_string(f) + " of 30 was completed in T seconds.\r\n";
    EXPECT_EQ(maskedtimes(outcome.out), expected);
    EXPECT_EQ(outcome.err, "");
}

TEST_F(EndToEnd, NoisyPeaksAreAssignedRight) {
    const Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    expecttruth(results(), 1, 30, 0.5);
}

// A small run compared byte for byte with files checked once against the truth: the header, frame
// 1, frame 2 with too few peaks for k 1, and frame 3. The files follow the last bits of the
// resonance positions; after a deliberate change there, run the test with VELMORA_UPDATE_GOLDEN=1
// set to write the new files into tests/data/golden_run, and check them before committing. A
// failing comparison also leaves the new files in the test's temporary directory.
TEST_F(EndToEnd, GoldenResultsFiles) {
    std::string peaks;
    int frametwo = 0;
    for (const std::string& line : split(readfile(example / "peaks-exact.txt"), "\n"))
        if (line.rfind("1\t", 0) == 0 || line.rfind("3\t", 0) == 0 ||
            (line.rfind("2\t", 0) == 0 && frametwo++ < 2))
            peaks += line + "\n";
    work.write("small-list.txt", peaks);
    setline(parameters, 3, "small-list.txt");
    setline(parameters, 4, "small");
    const Outcome outcome = run();
    // Frame 2 has no valid result, which the run's end and its exit status say.
    ASSERT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_EQ(maskedtimes(outcome.out), "Constructing table of modes.\r\nTable of modes is built.\r\n"
                                        "Frame: 1 of 3 was completed in T seconds.\r\n"
                                        "Frame: 2 of 3 had too few modes for the chosen RI function.\r\n"
                                        "Frame: 3 of 3 was completed in T seconds.\r\n"
                                        "Statuses: 2 ok, 1 too_few_peaks.\r\n"
                                        "1 of 3 frames have no valid result.\r\n");
    for (const char* name : {"small.txt", "small-IndexAndRadius.txt"}) {
        const std::string actual = work.read(name);
        if (std::getenv("VELMORA_UPDATE_GOLDEN")) std::ofstream(golden / name, std::ios::binary) << actual;
        EXPECT_EQ(actual, readfile(golden / name)) << name;
        if (actual != readfile(golden / name))
            std::ofstream(fs::path(::testing::TempDir()) / name, std::ios::binary) << actual;
    }
}

// Other RI functions on the same peaks, which have a linear dispersion: a higher degree still fits
// them exactly, the Cauchy form (expanded about 0) closely, and no dispersion term at all only
// roughly, but every assignment stays right.
TEST_F(EndToEnd, OtherRIFunctions) {
    setline(parameters, 3, "peaks-exact.txt");
    setline(parameters, 6, "1, 4, 1");
    struct Case {
        const char* k;
        const char* fcau;
        wp radiustolerance;
        const char* midpoint;
    };
    const Case cases[] = {
        {"3", "0", 0.01, "\t1.6000000000000001E-003\t625.00000000000000\t"},
        {"1", "1", 0.1, "\t0.0000000000000000\tInfinity\t"},
        {"0", "0", 10, "\t1.6000000000000001E-003\t625.00000000000000\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("k ") + c.k + " fcau " + c.fcau);
        setline(parameters, 15, c.k);
        setline(advanced, 11, c.fcau);
        const Outcome outcome = run();
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::map<int, FrameResult> frames = results();
        expecttruth(frames, 1, 4, c.radiustolerance);
        EXPECT_EQ(frames.at(1).p.size(), static_cast<std::size_t>(std::stoi(c.k)) + 2);
        EXPECT_NE(work.read("droplet-IndexAndRadius.txt").find(c.midpoint), std::string::npos);
    }
}

// Input files whose lines end with a lone CR, as some older spectrometer software writes them, give
// the same run as the LF files, results byte for byte.
TEST_F(EndToEnd, LoneCarriageReturnLineEnds) {
    setline(parameters, 6, "1, 4, 1");
    const Outcome lf = run();
    ASSERT_EQ(lf.status, 0) << lf.err;
    const std::string main = work.read("droplet.txt"), alt = work.read("droplet-IndexAndRadius.txt");
    std::string peaks = readfile(example / "peaks.txt");
    std::replace(peaks.begin(), peaks.end(), '\n', '\r');
    work.write("peaks.txt", peaks);
    const Outcome cr = run("\r");
    ASSERT_EQ(cr.status, 0) << cr.err;
    EXPECT_EQ(maskedtimes(cr.out), maskedtimes(lf.out));
    EXPECT_EQ(cr.err, "");
    EXPECT_EQ(work.read("droplet.txt"), main);
    EXPECT_EQ(work.read("droplet-IndexAndRadius.txt"), alt);
}

TEST_F(EndToEnd, GridSearchAloneReportsTheGridPoint) {
    setline(parameters, 3, "peaks-exact.txt");
    setline(parameters, 6, "1, 4, 1");
    setline(advanced, 20, "1");
    const Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("Using a simple grid search."), 0u);
    const std::map<int, FrameResult> frames = results();
    // Without the fit the radius is a grid point of the valley the radius and the RI share (their
    // correlation is -0.9996): right modes, a radius within a few steps.
    expecttruth(frames, 1, 4, 8.0);
    for (const auto& [f, result] : frames) {
        // Radius, m0 and m1 are grid values: 4900 + 2i nm, and 0 + 2j for m1.
        EXPECT_NEAR(std::remainder(result.p[0] - 4900, 2.0), 0, 1e-9) << f;
        EXPECT_NEAR(std::remainder(result.p[2], 2.0), 0, 1e-9) << f;
    }
}

TEST_F(EndToEnd, ReducedSearchAndKnownAssignmentsAgreeWithTheFullSearch) {
    setline(parameters, 3, "peaks-exact.txt");
    setline(parameters, 6, "1, 5, 1");
    ASSERT_EQ(run().status, 0);
    const std::map<int, FrameResult> full = results();

    setline(advanced, 6, "1");
    setline(advanced, 7, "0.004");
    setline(advanced, 8, "0.003");
    Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("Using reduced search.\r\nConstructing table of modes.\r\n"), 0u);
    const std::map<int, FrameResult> reduced = results();
    expecttruth(reduced, 1, 5, 0.01);

    // Given assignments, with the reduced search switched on as well: its notice is printed, but
    // no search runs and the fit starts from the middle of the ranges.
    setline(advanced, 17, "1");
    outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("The mode assignments are being read from the input file.\r\n"
                               "Using reduced search.\r\nConstructing table of modes.\r\n"),
              0u);
    const std::map<int, FrameResult> known = results();
    expecttruth(known, 1, 5, 0.01);
    for (int f = 1; f <= 5; ++f)
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(reduced.at(f).p[i], full.at(f).p[i], 1e-6 * std::fabs(full.at(f).p[i])) << f;
            EXPECT_NEAR(known.at(f).p[i], full.at(f).p[i], 1e-6 * std::fabs(full.at(f).p[i])) << f;
        }
}

TEST_F(EndToEnd, StoredModeTable) {
    setline(parameters, 3, "peaks-exact.txt");
    setline(parameters, 6, "1, 3, 1");
    setline(advanced, 14, "1, 600, 650");
    Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string table = work.read("mode-table.dat");
    const std::string written = work.read("droplet.txt");
    EXPECT_EQ(table.size() % 28, 0u);

    // Loading gives the same results byte for byte and prints neither table notice.
    setline(advanced, 14, "2, 600, 650");
    outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("Frame: 1 of 3 was completed in "), 0u) << outcome.out;
    EXPECT_EQ(work.read("droplet.txt"), written);
    EXPECT_EQ(work.read("mode-table.dat"), table);

    const std::string header = split(written, " Frame:\t1\r\n")[0];
    struct Case {
        const char* name;
        std::string file;
        int riline;
        const char* ri;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated", table.substr(0, table.size() - 28 * 10), 10, nullptr,
         "written for a smaller table or cut short"},
        {"surplus lines", table + table.substr(0, 28 * 2), 10, nullptr, "written for a larger table"},
        // The same number of RI points on a grid shifted by one step: same length, other values.
        {"another grid", table, 10, "1.3239, 1.3439, 0.0009", "does not belong to this run"},
        // Another step: another number of points, and so another length.
        {"another step", table, 10, "1.323, 1.343, 0.004", "written for a larger table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setline(parameters, 3, "peaks-exact.txt");
        setline(advanced, 14, "2, 600, 650");
        if (c.ri) setline(parameters, c.riline, c.ri);
        work.write("mode-table.dat", c.file);
        work.write("droplet.txt", written);
        work.write("droplet-IndexAndRadius.txt", "previous rows\r\n");
        outcome = run();
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind("mode-table.dat: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
        // Nothing but the settings' notices: no table, no frame.
        EXPECT_EQ(outcome.out.find("Constructing"), std::string::npos) << outcome.out;
        // A refused table leaves the previous run's results as they were.
        EXPECT_EQ(work.read("droplet.txt"), written);
        EXPECT_EQ(work.read("droplet-IndexAndRadius.txt"), "previous rows\r\n");
        fs::remove(work.path() / "mode-table.dat");
    }

    // A missing file is a read error and is not created.
    outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "mode-table.dat: cannot open: No such file or directory\n");
    EXPECT_FALSE(fs::exists(work.path() / "mode-table.dat"));
}

// The layout of a stored table, from its description: the line of every entry in the table file.
struct StoredLayout {
    int nri = 0;
    std::map<int, std::pair<int, int>> modes; // l -> (minn, maxn)

    explicit StoredLayout(const std::string& info) {
        std::istringstream in(info);
        std::string key;
        while (in >> key) {
            if (key == "ri_points") in >> nri;
            if (key == "mode_numbers") {
                int l, low, high;
                in >> l >> low >> high;
                modes[l] = {low, high};
            }
            std::getline(in, key);
        }
    }
    int count() const {
        int s = 0;
        for (const auto& [l, range] : modes) s += range.second - range.first + 1;
        return s;
    }
    // Index (from 0) of the line holding component c of (m, n, l, t).
    std::size_t line(int m, int n, int l, int t, int c) const {
        std::size_t within = 0;
        for (const auto& [order, range] : modes) {
            if (order == l) break;
            within += 2 * static_cast<std::size_t>(range.second - range.first + 1);
        }
        within += 2 * static_cast<std::size_t>(n - modes.at(l).first) + static_cast<std::size_t>(t);
        const std::size_t s = static_cast<std::size_t>(count());
        if (c == 1) return static_cast<std::size_t>(m) * 2 * s + within;
        return 2 * s * static_cast<std::size_t>(nri + 2) + static_cast<std::size_t>(m - 1) * 4 * s +
               2 * within + static_cast<std::size_t>(c - 2);
    }
};

std::string tableline(const std::string& table, std::size_t line) {
    return table.substr(line * 28, 28);
}
std::string withline(std::string table, std::size_t line, const std::string& text) {
    return table.replace(line * 28, 28, text);
}

// Peaks outside a stored table's wavelength range are never fitted against a table that holds none
// of their modes: a notice says how many, each frame is analysed without them, as a peak list that
// lacks them is, and they keep their rows in the peaks table with the flag outside_table.
TEST_F(EndToEnd, PeaksOutsideTheStoredTableAreLeftOut) {
    setline(parameters, 3, "peaks-exact.txt");
    setline(parameters, 6, "1, 3, 1");
    std::string inside;
    for (const std::string& line : split(readfile(example / "peaks-exact.txt"), "\n"))
        if (!line.empty() && std::stod(split(line, "\t")[1]) <= 640) inside += line + "\n";
    work.write("inside.txt", inside);
    const struct {
        const char* table;
        int status;
        const char* notice;
    } cases[] = {
        {"1, 600, 640", 0, "114 of the 606 peaks lie outside"},
        {"1, 600, 601", 3, "597 of the 606 peaks lie outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        setline(advanced, 14, c.table);
        setline(parameters, 3, "inside.txt");
        ASSERT_EQ(run().status, c.status);
        const std::string index = work.read("droplet-IndexAndRadius.txt");
        setline(parameters, 3, "peaks-exact.txt");
        const Outcome outcome = run();
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(
            outcome.out.rfind(std::string(c.notice) + " the stored mode table's wavelengths " +
                                  split(c.table, ", ")[1] + " .. " + split(c.table, ", ")[2] +
                                  ": the table holds none of their modes, so they are left out of every "
                                  "frame's search and fit, flagged outside_table in the peaks table.\r\n",
                              0),
            0u)
            << outcome.out;
        EXPECT_EQ(work.read("droplet-IndexAndRadius.txt"), index);
        const std::string peaks = work.read("droplet-peaks.csv");
        std::size_t flagged = 0;
        for (const std::string& row : split(peaks, "\n"))
            if (row.ends_with(",,,,,,,,outside_table")) ++flagged;
        // The 12 of the three frames above 640 (with 600 .. 601, no frame has an assignment).
        EXPECT_EQ(flagged, c.status == 0 ? 12u : 0u) << peaks;
    }
}

// jsw 2 proves the stored table before using it, and a refused table leaves the previous results as
// they were: with its description, by the description and the digest of the values; without one (a
// table of an earlier velmora), by the structure of the values and a recomputed sample.
TEST_F(EndToEnd, StoredModeTableProvesItself) {
    setline(parameters, 3, "peaks-exact.txt");
    setline(parameters, 6, "1, 3, 1");
    setline(advanced, 14, "1, 600, 650");
    Outcome outcome = run();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::string table = work.read("mode-table.dat"), info = work.read("mode-table.dat.info");
    const std::string written = work.read("droplet.txt"), rows = work.read("droplet-IndexAndRadius.txt");
    ASSERT_EQ(info.find("velmora mode table\nformat 2\nprogram "), 0u) << info;
    EXPECT_EQ(info.find('\r'), std::string::npos);
    const StoredLayout layout(info);
    ASSERT_GT(layout.nri, 2);
    const int l = layout.modes.begin()->first, n = layout.modes.begin()->second.first + 3;

    // Mode n + 1 copied into mode n at the inner RI points: the same length, wrong values.
    std::string copied = table;
    for (int m = 1; m <= layout.nri; ++m)
        for (int t = 0; t <= 1; ++t)
            copied = withline(copied, layout.line(m, n, l, t, 1),
                              tableline(table, layout.line(m, n + 1, l, t, 1)));
    // Every slope tripled, each written as velmora writes values.
    std::string tripled = table;
    for (int m = 1; m <= layout.nri; ++m)
        for (const auto& [order, range] : layout.modes)
            for (int mode = range.first; mode <= range.second; ++mode)
                for (int t = 0; t <= 1; ++t) {
                    const std::size_t at = layout.line(m, mode, order, t, 2);
                    tripled = withline(tripled, at,
                                       FreeFormRecord().field(3 * std::stod(tableline(table, at))).line());
                }
    // The last value cut mid-number.
    const std::string cut =
        table.substr(0, table.size() - 28) + tableline(table, table.size() / 28 - 1).substr(0, 12);
    // The first position moved in its tenth digit: still increasing, but not what the model gives.
    const std::size_t first = layout.line(0, layout.modes.begin()->second.first, l, 0, 1);
    const std::string moved = withline(
        table, first, FreeFormRecord().field(std::stod(tableline(table, first)) * (1 + 1e-9 * 3)).line());

    struct Case {
        const char* name;
        std::string file, description;
        const char* radius; // the radius range of the loading run, when it differs
        std::string message;
    };
    const Case cases[] = {
        {"copied with its description", copied, info, nullptr,
         "mode-table.dat: the values do not match the digest of their description mode-table.dat.info: the "
         "file was changed or damaged after it was written (write it anew with jsw 1)"},
        {"cut with its description", cut, info, nullptr,
         "mode-table.dat: the values do not match the digest"},
        {"description of another run", table, info, "4900, 5102, 2",
         "mode-table.dat.info: line 8: the radius range is 4900 5100 in the description but 4900 5102 for "
         "this run: the stored table was written for another run (write it anew with jsw 1)"},
        {"description of another format", table, "velmora mode table\nformat 3\n", nullptr,
         "mode-table.dat.info: line 2: format 3 is not one of the formats 1 and 2 this velmora reads"},
        {"copied", copied, "", nullptr,
         "mode-table.dat: the stored table is damaged: the position of mode n "},
        {"cut", cut, "", nullptr,
         "' is not a whole value as velmora writes them (17 significant digits): the file was cut short or "
         "changed (write it anew with jsw 1)"},
        {"slopes tripled", tripled, "", nullptr,
         "mode-table.dat: the stored table is damaged: the slope of "},
        {"a bad sample", moved, "", nullptr, "mode-table.dat: the stored table does not belong to this run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setline(parameters, 3, "peaks-exact.txt");
        setline(advanced, 14, "2, 600, 650");
        if (c.radius) setline(parameters, 9, c.radius);
        work.write("mode-table.dat", c.file);
        if (!c.description.empty()) work.write("mode-table.dat.info", c.description);
        work.write("droplet.txt", written);
        work.write("droplet-IndexAndRadius.txt", rows);
        outcome = run();
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind("mode-table.dat", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(work.read("droplet.txt"), written);
        EXPECT_EQ(work.read("droplet-IndexAndRadius.txt"), rows);
    }

    // The intact table loads with and without its description, and with the description an earlier
    // velmora wrote (format 1, without the peak model, whose tables hold the peaks of "pole").
    std::string earlier = info;
    earlier.replace(earlier.find("format 2"), 8, "format 1");
    const std::size_t model = earlier.find("peak_model pole\n");
    ASSERT_NE(model, std::string::npos) << info;
    earlier.erase(model, 16);
    for (const std::string& description : {info, std::string(), earlier}) {
        SCOPED_TRACE(description.substr(0, 28));
        SetUp();
        setline(parameters, 3, "peaks-exact.txt");
        setline(parameters, 6, "1, 3, 1");
        setline(advanced, 14, "2, 600, 650");
        work.write("mode-table.dat", table);
        if (!description.empty()) work.write("mode-table.dat.info", description);
        outcome = run();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(work.read("droplet.txt"), written);
    }
}

TEST_F(EndToEnd, FrameSelectionAndProgressLines) {
    setline(parameters, 3, "peaks-exact.txt");
    struct Case {
        const char* frames;
        std::vector<int> visited;
        int total;
    };
    const Case cases[] = {
        {"5, 2, -1", {5, 4, 3, 2}, 2}, // downward
        {"2, 8, 3", {2, 5, 8}, 8},     // the final frame is the "of" figure
        {"4, 3, 1", {}, 3},            // nothing to do: headers only
        // A step longer than the distance the wrong way is no pass either.
        {"5, 1, 10", {}, 1},
        {"30, 1, 1000", {}, 1},
        {"1, 30, -100", {}, 30},
        {"30, -1, 7", {30}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        setline(parameters, 6, c.frames);
        const Outcome outcome = run();
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        std::string expected = "Constructing table of modes.\r\nTable of modes is built.\r\n";
        for (int f : c.visited)
            expected += "Frame: " + std::to_string(f) + " of " + std::to_string(c.total) +
                        " was completed in T seconds.\r\n";
        if (c.visited.empty())
            expected += "The frame selection holds no frame: the results files have their headers only.\r\n";
        EXPECT_EQ(maskedtimes(outcome.out), expected);
        EXPECT_EQ(results().size(), c.visited.size());
        EXPECT_EQ(split(work.read("droplet-IndexAndRadius.txt"), "\r\n").size(), c.visited.size() + 2);
    }
}

TEST_F(EndToEnd, FramesWithoutAnyAssignmentAndFailures) {
    // A sphere whose RI lies below the medium's has no resonances: refused before any work.
    setline(parameters, 6, "1, 2, 1");
    setline(parameters, 10, "0.80, 0.90, 0.01");
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err,
              "parameters.in: line 10: maxri is 0.9, but the sphere's RI range lies wholly at or "
              "below the medium's RI (1.00027 over the peak list): no mode is confined in the "
              "sphere\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fs::exists(work.path() / "droplet.txt"));

    // A results directory that does not exist: found by the lock of the results, before the table
    // is built.
    SetUp();
    setline(parameters, 4, "'missing/droplet'");
    outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("missing/droplet.lock: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");

    // A loop that would reach beyond the peak list.
    SetUp();
    setline(parameters, 6, "25, 31, 1");
    outcome = run();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("parameters.in: ", 0), 0u) << outcome.err;
    EXPECT_FALSE(fs::exists(work.path() / "droplet.txt"));
}

// Fits without a valid result are said on the console, keep their legacy rows, and end the run with
// the summary line and exit status 3: the Cauchy form with a dispersion grid given in Cauchy units
// (3000..5000 nm^2, where the search's linear slope makes the RI meaningless) gives no finite fit,
// and given modes shifted by four mode numbers a radius far outside the search range.
TEST_F(EndToEnd, FramesWithoutAValidResultAreSaidOutLoud) {
    setline(parameters, 3, "peaks-exact.txt");
    setline(parameters, 6, "1, 3, 1");
    setline(parameters, 11, "3000, 5000, 500");
    setline(advanced, 11, "1");
    Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    // The dispersion grid's notice first: its step moves the predictions by far more than the modes'
    // gaps.
    const std::string grid = outcome.out.substr(0, outcome.out.find("\r\n") + 2);
    EXPECT_EQ(grid.rfind("idis is 500, coarser than this particle allows", 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.out.substr(grid.size()), "Constructing table of modes.\r\nTable of modes is built.\r\n"
                                               "Frame: 1 of 3 gave no finite radius and RI.\r\n"
                                               "Frame: 2 of 3 gave no finite radius and RI.\r\n"
                                               "Frame: 3 of 3 gave no finite radius and RI.\r\n"
                                               "Statuses: 3 fit_failed.\r\n"
                                               "3 of 3 frames have no valid result.\r\n");
    const std::string main = work.read("droplet.txt");
    EXPECT_NE(main.find(" Frame:\t3\r\n Parameters (radius, m0, m1, ...)\r\n NaN\tNaN\tNaN\t\r\n"),
              std::string::npos);
    EXPECT_EQ(split(work.read("droplet-IndexAndRadius.txt"), "\r\n").size(), 3u + 2);

    SetUp();
    std::string shifted;
    for (const std::string& line : split(readfile(example / "peaks-exact.txt"), "\n")) {
        const std::vector<std::string> fields = split(line, "\t");
        if (fields.size() == 5 && fields[0] == "1")
            shifted += fields[0] + "\t" + fields[1] + "\t" + std::to_string(std::stoi(fields[2]) + 4) + "\t" +
                       fields[3] + "\t" + fields[4] + "\n";
    }
    work.write("shifted.txt", shifted);
    setline(parameters, 3, "shifted.txt");
    setline(advanced, 17, "1");
    outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_NE(outcome.out.find("Frame: 1 of 1 gave a radius or RI outside the search ranges.\r\n"
                               "Statuses: 1 out_of_range.\r\n"
                               "1 of 1 frames have no valid result.\r\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(results().size(), 1u);
}

// The two tables, read back field by field: the frame table agrees with the index-and-radius file
// (its numbers read back as the same doubles), the peak table with the main file and the peak
// list; and Python's csv module reads both.
TEST_F(EndToEnd, TablesReadBack) {
    // Frames 1 to 4 of the example, and a frame 5 with a single peak.
    std::string peaks;
    for (const std::string& line : split(readfile(example / "peaks.txt"), "\n")) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && std::stoi(line.substr(0, tab)) <= 4) peaks += line + "\n";
    }
    peaks += "5\t612.5\n";
    work.write("peaks.txt", peaks);
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    const std::string frames = work.read("droplet-frames.csv"), peaktable = work.read("droplet-peaks.csv");
    EXPECT_EQ(frames.find('\r'), std::string::npos);
    EXPECT_EQ(peaktable.find('\r'), std::string::npos);

    const std::vector<std::string> rows = split(frames, "\n");
    ASSERT_EQ(rows.size(), 1u + 5 + 1);
    EXPECT_EQ(rows[0], "frame,status,peaks,orders,radius,radius_sd,m0,m0_sd,m1,m1_sd,m2,m2_sd,m3,m3_sd,"
                       "ri_absolute,ri_absolute_sd,lambda_ref,radius_m0_corr,rms_residual_nm,margin,reason,"
                       "peaks_left_out,chi2_reduced");
    EXPECT_EQ(rows.back(), "");
    const std::map<int, FrameResult> legacy = results();
    for (int f = 1; f <= 4; ++f) {
        SCOPED_TRACE(f);
        const std::vector<std::string> fields = split(rows[static_cast<std::size_t>(f)], ",");
        ASSERT_EQ(fields.size(), 23u);
        EXPECT_EQ(fields[0], std::to_string(f));
        EXPECT_EQ(fields[1], "ok");
        EXPECT_EQ(fields[2], "20");
        EXPECT_EQ(fields[3], "2");
        // The shortest texts read back as the legacy file's 17-digit values do.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(std::stod(fields[4 + 2 * i]), legacy.at(f).p[i]);
        for (std::size_t i = 10; i < 14; ++i) EXPECT_EQ(fields[i], "");
        for (std::size_t i : {5u, 7u, 9u, 14u, 15u, 16u, 17u, 18u, 19u}) EXPECT_FALSE(fields[i].empty()) << i;
        EXPECT_GT(std::stod(fields[5]), 0);
        EXPECT_LT(std::stod(fields[5]), 1); // the radius is known to well under a nanometre
    }
    EXPECT_EQ(rows[5], "5,too_few_peaks,1,,,,,,,,,,,,,,,,,,too_few_peaks,,");
    for (int f = 1; f <= 4; ++f) EXPECT_EQ(split(rows[static_cast<std::size_t>(f)], ",")[20], "");

    const std::vector<std::string> peakrows = split(peaktable, "\n");
    ASSERT_EQ(peakrows.size(), 1u + 80 + 1);
    EXPECT_EQ(peakrows[0],
              "frame,peak,wavelength_obs,n,l,pol,wavelength_calc,residual_nm,linewidth_nm,q,flag");
    const std::vector<std::string> listed = split(peaks, "\n");
    for (std::size_t i = 1; i <= 80; ++i) {
        const std::vector<std::string> fields = split(peakrows[i], ",");
        ASSERT_EQ(fields.size(), 11u) << peakrows[i];
        const int f = std::stoi(fields[0]);
        const std::size_t peak = static_cast<std::size_t>(std::stoi(fields[1])) - 1;
        // The observed wavelength as listed, the modes as in the main file.
        EXPECT_EQ(std::stod(fields[2]), std::stod(split(listed[i - 1], "\t")[1]));
        const Mode& mode = legacy.at(f).modes[peak];
        EXPECT_EQ(fields[3], std::to_string(mode.n));
        EXPECT_EQ(fields[4], std::to_string(mode.l));
        EXPECT_EQ(fields[5], mode.t ? "TM" : "TE");
        EXPECT_NEAR(std::stod(fields[2]) - std::stod(fields[6]), std::stod(fields[7]), 1e-12);
        EXPECT_LT(std::fabs(std::stod(fields[7])), 0.02);
    }

    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3 to read the tables with";
    const std::string script =
        "import csv, math\n"
        "frames = list(csv.DictReader(open('droplet-frames.csv', newline='')))\n"
        "peaks = list(csv.DictReader(open('droplet-peaks.csv', newline='')))\n"
        "assert [r['status'] for r in frames] == ['ok'] * 4 + ['too_few_peaks'], frames\n"
        "assert all(len(r) == 23 and None not in r for r in frames)\n"
        "assert all(len(r) == 11 and None not in r for r in peaks) and len(peaks) == 80\n"
        "for r in frames[:4]:\n"
        "    assert 4900 < float(r['radius']) < 5100 and 0 < float(r['radius_sd']) < 1\n"
        "    assert r['m2'] == r['m3'] == '' and -1 <= float(r['radius_m0_corr']) <= 1\n"
        "    assert float(r['margin']) >= 1 and abs(float(r['lambda_ref']) - 625 * 1.00027) < 1e-9\n"
        "for r in peaks:\n"
        "    assert r['pol'] in ('TE', 'TM') and int(r['l']) in (1, 2)\n"
        "    assert abs(float(r['wavelength_obs']) - float(r['wavelength_calc']) - float(r['residual_nm'])) "
        "< 1e-9\n"
        "print(len(frames), len(peaks))\n";
    work.write("check.py", script);
    const Outcome python = testing::runcommand("/usr/bin/python3 check.py", work.path().string());
    EXPECT_EQ(python.status, 0) << python.err;
    EXPECT_EQ(python.out, "5 80\n");
}

// Frames run on several threads reach the files, the tables and the console in frame order, byte for
// byte as on one thread, with a negative frame step and frames without results among them.
TEST_F(EndToEnd, SeveralThreadsWriteWhatOneThreadWrites) {
    for (const char* frames : {"1, -1, 1", "30, 1, -3"}) {
        SCOPED_TRACE(frames);
        setline(parameters, 6, frames);
        const Outcome one = run("\n", "env VELMORA_THREADS=1 ");
        ASSERT_EQ(one.status, 0) << one.err;
        const std::string main = work.read("droplet.txt"), index = work.read("droplet-IndexAndRadius.txt");
        const std::string frames = work.read("droplet-frames.csv"), peaks = work.read("droplet-peaks.csv");
        for (const char* threads : {"2", "5"}) {
            const Outcome several = run("\n", std::string("env VELMORA_THREADS=") + threads + " ");
            ASSERT_EQ(several.status, 0) << several.err;
            EXPECT_EQ(maskedtimes(several.out), maskedtimes(one.out));
            EXPECT_EQ(work.read("droplet.txt"), main);
            EXPECT_EQ(work.read("droplet-IndexAndRadius.txt"), index);
            EXPECT_EQ(work.read("droplet-frames.csv"), frames);
            EXPECT_EQ(work.read("droplet-peaks.csv"), peaks);
        }
    }
    const Outcome refused = run("\n", "env VELMORA_THREADS=many ");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "VELMORA_THREADS: 'many' is not a thread count; it must be a positive integer\n");
}

// Both results files end at a frame boundary: the header and whole frame blocks, whole rows, and
// at most one block more than rows (a run ended between the two files of a frame).
void expectwholeframes(const std::string& main, const std::string& index) {
    if (main.empty()) return; // ended before the headers
    const std::string header = main.substr(0, main.find(" Frame:\t"));
    const std::size_t blocks = split(main, " Frame:\t").size() - 1;
    EXPECT_TRUE(main.size() == header.size() || (main.compare(main.size() - 4, 4, "\r\n\r\n") == 0 &&
                                                 main.rfind(" Mean error squared") > main.rfind(" Frame:\t")))
        << main.substr(main.size() > 300 ? main.size() - 300 : 0);
    ASSERT_TRUE(index.size() >= 2 && index.compare(index.size() - 2, 2, "\r\n") == 0);
    const std::size_t rows = split(index, "\r\n").size() - 2;
    EXPECT_TRUE(rows == blocks || rows + 1 == blocks) << rows << " rows, " << blocks << " blocks";
}

// The example's peaks `copies` times over, as 30 * copies frames. The runs that are interrupted or
// killed take 200 copies, about half a second on four threads, so that every moment they are
// stopped at lies inside the frame loop.
std::string manyframes(int copies) {
    std::string peaks;
    const std::vector<std::string> lines = split(readfile(example / "peaks.txt"), "\n");
    for (int copy = 0; copy < copies; ++copy)
        for (const std::string& line : lines) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            const std::size_t tab = line.find_first_of(" \t");
            peaks += std::to_string(copy * 30 + std::stoi(line.substr(0, tab))) + line.substr(tab) + "\n";
        }
    return peaks;
}

// A run killed outright at any moment leaves each results file as a beginning of the whole run's: its
// frames in order and unchanged, the last one possibly cut, as the kernel may end a write short when
// the process is killed.
TEST_F(EndToEnd, KilledRunLeavesTheBeginningOfTheWholeRun) {
    work.write("peaks.txt", manyframes(200));
    const char* files[] = {"droplet.txt", "droplet-IndexAndRadius.txt", "droplet-frames.csv",
                           "droplet-peaks.csv"};
    ASSERT_EQ(run("\n", "env VELMORA_THREADS=4 ").status, 0);
    std::map<std::string, std::string> whole;
    for (const char* file : files) whole[file] = work.read(file);
    for (const char* after : {"0.05", "0.15", "0.4"}) {
        SCOPED_TRACE(after);
        for (const char* file : files) fs::remove(work.path() / file);
        run("\n", std::string("env VELMORA_THREADS=4 timeout -s KILL ") + after + " ");
        for (const char* file : files) {
            const std::string written = fs::exists(work.path() / file) ? work.read(file) : "";
            const std::string& all = whole[file];
            const auto differs = std::mismatch(written.begin(), written.end(), all.begin(), all.end());
            EXPECT_TRUE(differs.first == written.end())
                << file << " differs from the whole run's at byte " << (differs.first - written.begin());
        }
    }
}

// An interrupt, a results file that cannot grow, a console that cannot be written and a console pipe
// closed early each end the run at a frame boundary, with one line on standard error.
TEST_F(EndToEnd, FailuresAndInterruptsLeaveWholeFrames) {
    work.write("peaks.txt", manyframes(200));
    struct Case {
        const char* name;
        std::string wrapper, redirect;
        int status;
        const char* message;
    } cases[] = {
        {"SIGINT", "env VELMORA_THREADS=4 timeout --preserve-status -s INT 0.3 ", "", 128 + 2,
         "velmora: ended by signal 2"},
        {"SIGTERM", "env VELMORA_THREADS=4 timeout --preserve-status -s TERM 0.3 ", "", 128 + 15,
         "velmora: ended by signal 15"},
        // 24 blocks of 512 bytes: the file-size limit is reached within the first frames.
        {"file-size limit", "trap '' XFSZ; ulimit -f 24; ", "", 2,
         "droplet.txt: cannot write: File too large"},
        {"full console", "", " > /dev/full", 2, "standard output: cannot write: No space left on device"},
        {"closed pipe", "", " | head -c 200 > /dev/null", 2, "standard output: cannot write: Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string command = c.wrapper + "'" VELMORA_BINARY "'" + c.redirect;
        const testing::Outcome outcome =
            testing::runcommand("bash -c \"" + command + "; exit \\${PIPESTATUS[0]}\"", work.path().string());
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
        // One line, LF-ended as every line on standard error.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_EQ(outcome.err.find('\r'), std::string::npos) << outcome.err;
        expectwholeframes(work.read("droplet.txt"), work.read("droplet-IndexAndRadius.txt"));
        std::filesystem::remove(work.path() / "droplet.txt");
        std::filesystem::remove(work.path() / "droplet-IndexAndRadius.txt");
    }
}

// The contents of every file in a folder, by name.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] =
            fs::is_directory(entry.path()) ? "(a folder)" : readfile(entry.path());
    return files;
}

// A run whose files would overwrite its inputs or each other, or that names its results where they
// cannot be written, is refused before anything is written (links followed; a results file that
// cannot be opened is found before any is cut), and the files of the folder stay as they were.
TEST_F(EndToEnd, RefusedRunsLeaveEveryFileAsItWas) {
    ASSERT_EQ(run().status, 0);
    fs::create_hard_link(work.path() / "peaks.txt", work.path() / "hard.txt");
    fs::create_symlink("peaks.txt", work.path() / "soft.txt");
    fs::create_directory(work.path() / "busy-peaks.csv");
    const std::string inputs = ", but the results file ";
    const struct {
        const char* name;
        std::string base, options, err; // the base name on line 4, the command's options, the message
    } cases[] = {
        {"the peak list", "peaks", "",
         "parameters.in: line 4: base name of the results files is \"peaks\", but the results file peaks.txt "
         "is "
         "the peak list peaks.txt of this run, which it would overwrite; give it a name of its own"},
        {"--output", "droplet", " run --output peaks",
         "--output: the base name is \"peaks\", but the results file "},
        {"a hard link", "hard", "",
         "parameters.in: line 4: base name of the results files is \"hard\"" + inputs},
        {"a symbolic link", "soft", "",
         "parameters.in: line 4: base name of the results files is \"soft\"" + inputs},
        {"a folder", "droplet", " run --output .", "--output: the base name is \".\", but it names a folder"},
        {"no name", "droplet", " run --output ''",
         "velmora run: --output is '', but it must be the base name of the results files"},
        {"a control character", "'a\tb'", "",
         "parameters.in: line 4: base name of the results files is \"a\\x09b\", but a file name must not "
         "hold "
         "control characters"},
        {"a results file that cannot be opened", "busy", "", "busy-peaks.csv: cannot open for writing: "},
    };
    // A previous run's results under the base name whose peaks table cannot be opened.
    for (const std::string suffix : {".txt", "-IndexAndRadius.txt", "-frames.csv"})
        fs::copy_file(work.path() / ("droplet" + suffix), work.path() / ("busy" + suffix));
    setline(parameters, 6, "1, 1, 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setline(parameters, 4, c.base);
        run(); // the parameter files as the case has them
        const std::map<std::string, std::string> before = contents(work.path());
        const Outcome outcome = testing::runcommand("'" VELMORA_BINARY "'" + c.options, work.path().string());
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind(c.err, 0), 0u) << outcome.err;
        // One line, or a command-line mistake's two.
        EXPECT_EQ(outcome.err.find('\n'), c.options.find("''") == std::string::npos
                                              ? outcome.err.size() - 1
                                              : outcome.err.find("\nRun "))
            << outcome.err;
        std::map<std::string, std::string> after = contents(work.path());
        // A refusal after the lock was taken leaves its file, empty.
        if (!before.count("busy.lock") && after.count("busy.lock") && after["busy.lock"].empty())
            after.erase("busy.lock");
        EXPECT_TRUE(after == before);
    }
}

// One run at a time writes a results set: a second run is refused, naming the first's process, while
// the first holds the lock, which the kernel releases however the first ends (here by SIGKILL).
TEST_F(EndToEnd, OneRunPerResultsSet) {
    ASSERT_EQ(run().status, 0);
    const std::string results = work.read("droplet.txt");
    EXPECT_EQ(work.read("droplet.lock"), ""); // left in place, without a process id
    const std::string binary = "'" VELMORA_BINARY "'";
    // The first run builds a table of seconds; the second starts once the first has taken the lock.
    const Outcome outcome = testing::runcommand(
        "{ sed -i '10s/.*/1.323, 1.343, 0.000002/' parameters.in && (" + binary +
            " > /dev/null 2>&1 & echo $! > first); until [ -s droplet.lock ]; do sleep 0.02; done; "
            "sed -i '10s/.*/1.323, 1.343, 0.0009/' parameters.in; " +
            binary +
            "; echo \"second $?\"; kill -KILL $(cat first); while kill -0 $(cat first) 2> /dev/null; "
            "do sleep 0.02; done; " +
            binary + " > /dev/null; echo \"third $?\"; }",
        work.path().string());
    const std::string first = split(work.read("first"), "\n").front();
    EXPECT_EQ(outcome.err, "droplet.lock: another velmora run, process " + first +
                               ", is writing these results; wait until it ends, or give this run results of "
                               "their own (--output)\n");
    EXPECT_EQ(outcome.out, "second 2\nthird 0\n");
    EXPECT_EQ(work.read("droplet.txt"), results);
}

// The peak list is opened once and read as a stream: a FIFO serves as a file does, an interrupt
// while its writer is silent ends the run as an interrupt, and a file without line ends (/dev/zero,
// NUL bytes) is refused at its first line in bounded memory.
TEST_F(EndToEnd, PeakListsAreReadOnceAsAStream) {
    ASSERT_EQ(run().status, 0);
    const std::string results = work.read("droplet.txt");
    ASSERT_EQ(::mkfifo((work.path() / "fifo").c_str(), 0600), 0);
    work.write("zeros", std::string(1 << 20, '\0'));
#ifdef __SANITIZE_ADDRESS__
    const std::string bounded; // the address sanitizer cannot run under a limit of the address space
#else
    const std::string bounded = "ulimit -v 1000000 && ";
#endif
    const struct {
        const char* name;
        std::string peaks, wrapper;
        int status;
        std::string err; // its beginning
    } cases[] = {
        {"fed FIFO", "fifo", "(cat peaks.txt > fifo &) && ", 0, ""},
        {"silent FIFO", "fifo", "(sleep 3 > fifo &) && timeout --preserve-status -s TERM 0.3 ", 128 + 15,
         "velmora: ended by signal 15"},
        {"/dev/zero", "'/dev/zero'", bounded, 2, "/dev/zero: line 1: longer than 65536 bytes"},
        {"NUL bytes", "zeros", bounded, 2, "zeros: line 1: longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(work.path() / "droplet.txt");
        setline(parameters, 3, c.peaks);
        const Outcome outcome = run("\n", c.wrapper);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(outcome.err.rfind(c.err, 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), c.err.empty() ? std::string::npos : outcome.err.size() - 1);
        EXPECT_EQ(work.read("droplet.txt"), c.status == 0 ? results : "");
    }
}

// An interrupt while the table is built ends the build at once: no second pass, no closing notice,
// nothing stored over the table and results a finished run left, and the exit of an interrupted run.
TEST_F(EndToEnd, InterruptedTableBuildStoresNothing) {
    setline(parameters, 6, "1, 1, 1");
    setline(advanced, 14, "1, 595, 655");
    ASSERT_EQ(run().status, 0);
    const std::string table = work.read("mode-table.dat"), info = work.read("mode-table.dat.info"),
                      results = work.read("droplet.txt");
    // An RI step 1000 times finer: a build of seconds, interrupted after a fraction of one.
    setline(parameters, 10, "1.323, 1.343, 0.000002");
    const Outcome outcome = run("\n", "env VELMORA_THREADS=2 timeout --preserve-status -s INT 0.3 ");
    EXPECT_EQ(outcome.status, 128 + 2) << outcome.err;
    EXPECT_EQ(outcome.out, "Constructing table of modes.\r\n");
    EXPECT_EQ(outcome.err.rfind("velmora: ended by signal 2", 0), 0u) << outcome.err;
    // Compared whole, not shown: a table stored over the good one is tens of megabytes.
    EXPECT_TRUE(work.read("mode-table.dat") == table);
    EXPECT_EQ(work.read("mode-table.dat.info"), info);
    EXPECT_EQ(work.read("droplet.txt"), results);
}

} // namespace
} // namespace velmora

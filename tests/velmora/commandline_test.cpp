// The command lines of velmora and velmora-calc as a user types them: help and version that never
// run, refused command lines, a run of a folder from elsewhere, init and convert with the runs of
// the files they write, and pieces of a run joined by merge, compared byte for byte with the whole
// run of the bundled example.
#include "core/threads.hpp"
#include "core/version.hpp"
#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::maskedtimes;
using testing::Outcome;
using testing::readfile;
using testing::split;

const fs::path example = fs::path(VELMORA_SOURCE_DIR) / "examples" / "droplet";

void writefile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
}

class CommandLine : public ::testing::Test {
  protected:
    // `folder` (under the test's directory) with the example's input files, the parameter files
    // with line `number` (from 1) replaced as given.
    fs::path example(const std::string& folder,
                     const std::vector<std::pair<int, std::string>>& parameters = {},
                     const std::vector<std::pair<int, std::string>>& advanced = {}) const {
        const fs::path path = work.path() / folder;
        fs::create_directories(path);
        fs::copy_file(velmora::example / "peaks.txt", path / "peaks.txt",
                      fs::copy_options::overwrite_existing);
        for (const auto& [name, edits] :
             {std::pair{"parameters.in", parameters}, std::pair{"advanced.in", advanced}}) {
            std::vector<std::string> lines = split(readfile(velmora::example / name), "\n");
            for (const auto& [number, text] : edits) lines[static_cast<std::size_t>(number) - 1] = text;
            std::string all;
            for (std::size_t i = 0; i < lines.size(); ++i)
                all += lines[i] + (i + 1 < lines.size() ? "\n" : "");
            writefile(path / name, all);
        }
        return path;
    }

    Outcome velmora(const std::string& arguments, const std::string& folder = "") const {
        return testing::runcommand("'" VELMORA_BINARY "' " + arguments, (work.path() / folder).string());
    }

    testing::TempDir work;
};

// Help, version and refused command lines: each answers at once, starts no run and writes nothing.
TEST_F(CommandLine, AnswersWithoutRunning) {
    const std::string usage = "\nRun \"velmora --help\" for its usage.\n";
    const std::string runusage = "\nRun \"velmora run --help\" for its usage.\n";
    const struct {
        const char* program; // "calc" for velmora-calc
        const char* arguments;
        int status;
        const char* out; // the beginning of standard output
        std::string err; // standard error, whole
    } cases[] = {
        {"", "--help", 0, "velmora assigns whispering-gallery modes", ""},
        {"", "-h", 0, "velmora assigns whispering-gallery modes", ""},
        {"", "--version", 0, "velmora " VELMORA_VERSION "\n", ""},
        {"", "run --help", 0, "Run the configuration of a folder", ""},
        {"", "init --help", 0, "Write a commented velmora.toml", ""},
        {"", "convert --help", 0, "Write the velmora.toml equivalent", ""},
        {"", "merge --help", 0, "Join the results of pieces", ""},
        {"", "frob", 2, "", "velmora: unknown subcommand frob" + usage},
        {"", "--frob", 2, "", "velmora: unknown option --frob" + usage},
        {"", "--quiet", 2, "",
         "velmora: unknown option --quiet (an option of velmora run: velmora run --quiet ...)" + usage},
        {"", "run --frob", 2, "", "velmora run: unknown option --frob" + runusage},
        {"", "run . extra", 2, "", "velmora run: unexpected argument extra" + runusage},
        {"", "run missing", 2, "", "velmora run: missing is not a folder" + runusage},
        {"", "run --frames 1-5", 2, "",
         "velmora run: --frames is 1-5, but it must be FIRST:LAST or FIRST:LAST:STEP, integers (LAST -1: the "
         "last "
         "frame of the peak list)" +
             runusage},
        {"", "run --frames 1:2:3:4", 2, "",
         "velmora run: --frames is 1:2:3:4, but it must be FIRST:LAST or FIRST:LAST:STEP, integers (LAST -1: "
         "the "
         "last frame of the peak list)" +
             runusage},
        {"", "run --threads 0", 2, "",
         "velmora run: --threads is 0, but it must be a positive integer" + runusage},
        {"", "merge out", 2, "",
         "velmora merge: PIECEBASE is required\nRun \"velmora merge --help\" for its usage.\n"},
        {"calc", "--help", 0, "velmora-calc evaluates", ""},
        {"calc", "--version", 0, "velmora-calc " VELMORA_VERSION "\n", ""},
        {"calc", "modes --help", 0, "Every resonance of a sphere", ""},
        {"calc", "", 2, "",
         "velmora-calc: no subcommand given; use one of: besselj hankel airy mieres modes\nRun "
         "\"velmora-calc "
         "--help\" for its usage.\n"},
        {"calc", "frob", 2, "",
         "velmora-calc: unknown subcommand frob\nRun \"velmora-calc --help\" for its usage.\n"},
    };
    const fs::path data = example("data");
    const std::set<std::string> before = names(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        const std::string binary = std::string(c.program) == "calc" ? VELMORA_CALC_BINARY : VELMORA_BINARY;
        const Outcome o = testing::runcommand("'" + binary + "' " + c.arguments, data.string());
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out.rfind(c.out, 0), 0u) << o.out;
        EXPECT_EQ(o.err, c.err);
        // Help and usage text end their lines with LF alone.
        EXPECT_EQ((o.out + o.err).find('\r'), std::string::npos);
        EXPECT_EQ(names(data), before);
    }
}

// A thread count beyond 4 x the cores the process may use (and beyond 1024) is refused before
// anything is written, from the command line and from VELMORA_THREADS; threads that cannot be
// started (their stacks beyond the address space) leave their share to the others.
TEST_F(CommandLine, ThreadCountsAreBoundedByTheCores) {
    const std::string runusage = "\nRun \"velmora run --help\" for its usage.\n";
    const std::string beyond = "a run takes at most 4 threads (4 x the 1 core this process may use)";
    const struct {
        const char* prefix;
        const char* arguments;
        std::string err; // the beginning of standard error
    } cases[] = {
        {"taskset -c 0 ", "run --threads 5", "velmora run: --threads is 5, but " + beyond + runusage},
        {"taskset -c 0 env VELMORA_THREADS=5 ", "run", "VELMORA_THREADS is 5, but " + beyond + "\n"},
        {"taskset -c 0 env VELMORA_THREADS=1000000 ", "run --list-frames",
         "VELMORA_THREADS is 1000000, but " + beyond + "\n"},
        {"", "run --threads 100000", "velmora run: --threads is 100000, but a run takes at most "},
        {"taskset -c 0 ", "peaks spectra.txt --threads 5",
         "velmora peaks: --threads is 5, but " + beyond + "\nRun \"velmora peaks --help\" for its usage.\n"},
    };
    const fs::path data = example("data");
    const std::set<std::string> before = names(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + c.arguments);
        const Outcome o =
            testing::runcommand(std::string(c.prefix) + "'" VELMORA_BINARY "' " + c.arguments, data.string());
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(names(data), before);
    }

#ifndef __SANITIZE_ADDRESS__
    // Stacks of 300 MB in 2 GB of address space: a handful of the threads start.
    const Outcome one = velmora("run --threads 1", "data");
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string results = readfile(data / "droplet.txt");
    const Outcome starved =
        testing::runcommand("ulimit -s 300000 && ulimit -v 2000000 && '" VELMORA_BINARY "' run --threads " +
                                std::to_string(threadlimit()),
                            data.string());
    EXPECT_EQ(starved.status, 0) << starved.err;
    EXPECT_EQ(maskedtimes(starved.out), maskedtimes(one.out));
    EXPECT_EQ(readfile(data / "droplet.txt"), results);
#endif
}

// "velmora-calc COMMAND --help" explains every input field and output column of the command, one
// line each, and its example is a line the command answers.
TEST_F(CommandLine, CalcHelpExplainsTheFields) {
    const struct {
        const char* command;
        std::vector<const char*> input, output; // the fields, as the help lists them
    } cases[] = {
        {"besselj", {"re_z im_z", "fnu", "kode", "n"}, {"nz", "ierr", "re im"}},
        {"hankel", {"re_z im_z", "fnu", "kode", "m", "n"}, {"nz", "ierr", "re im"}},
        {"airy", {"re_z im_z", "id", "kode"}, {"nz", "ierr", "re im"}},
        {"mieres", {"n", "l", "m", "t"}, {"re", "im", "steps"}},
        {"modes",
         {"radius", "relri", "medri", "lambdamin lambdamax", "lmax"},
         {"n l pol", "wavelength", "linewidth", "Q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome help = testing::runcommand(
            "'" VELMORA_CALC_BINARY "' " + std::string(c.command) + " --help", work.path().string());
        ASSERT_EQ(help.status, 0);
        const std::size_t input = help.out.find("\nInput line: "), output = help.out.find("\nOutput");
        ASSERT_TRUE(input < output && output != std::string::npos) << help.out;
        for (const auto& [fields, from, to] :
             {std::tuple{c.input, input, output}, std::tuple{c.output, output, help.out.size()}})
            for (const char* field : fields) {
                // "  FIELD  its meaning" between the heading and the next one.
                const std::size_t at = help.out.find("\n  " + std::string(field) + " ", from);
                EXPECT_TRUE(at < to) << field;
                EXPECT_NE(help.out.find_first_not_of(' ', at + 3 + std::string(field).size()),
                          help.out.find('\n', at + 1))
                    << field;
            }
        const std::size_t example = help.out.find("Example: ");
        ASSERT_NE(example, std::string::npos);
        // echo "INPUT" | velmora-calc COMMAND
        const std::string line = help.out.substr(example, help.out.find('\n', example) - example);
        const std::vector<std::string> parts = split(line, "\"");
        ASSERT_EQ(parts.size(), 3u) << line;
        EXPECT_EQ(parts[2], " | velmora-calc " + std::string(c.command));
        const Outcome answer = testing::runcommand("'" VELMORA_CALC_BINARY "' " + std::string(c.command),
                                                   work.path().string(), parts[1] + "\n");
        EXPECT_EQ(answer.status, 0) << line << answer.err;
        EXPECT_FALSE(answer.out.empty());
    }
}

// The closing line of velmora run: the results files it wrote, as it opened them.
std::string wrote(const std::string& base, const std::string& more = "") {
    return "Wrote " + base + ".txt, " + base + "-IndexAndRadius.txt, " + base + "-frames.csv and " + base +
           "-peaks.csv" + more + ".\r\n";
}

// A run of a folder from elsewhere reads its files and writes its results there, as the legacy run
// started in that folder does, and names them in its closing line; the legacy run without
// arguments keeps its console as it always was.
TEST_F(CommandLine, RunsAFolderFromElsewhere) {
    const fs::path legacy = example("legacy");
    const Outcome reference = velmora("", "legacy");
    ASSERT_EQ(reference.status, 0) << reference.err;
    EXPECT_EQ(reference.out.find("Wrote "), std::string::npos);
    const std::string main = readfile(legacy / "droplet.txt"),
                      index = readfile(legacy / "droplet-IndexAndRadius.txt");

    const struct {
        const char* arguments;
        const char* results; // the base name written, from the test's directory
    } cases[] = {
        {"run data", "data/droplet"},
        {"run --config data/parameters.in --threads 3", "data/droplet"},
        {"run data --config parameters.in --output out/whole", "out/whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove_all(work.path() / "data");
        example("data");
        fs::create_directories(work.path() / "out");
        const Outcome o = velmora(c.arguments);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(maskedtimes(o.out), maskedtimes(reference.out) + wrote(c.results));
        EXPECT_EQ(readfile(work.path() / (std::string(c.results) + ".txt")), main);
        EXPECT_EQ(readfile(work.path() / (std::string(c.results) + "-IndexAndRadius.txt")), index);
    }

    // --quiet keeps the notices and the closing line, and drops the frames' lines.
    const Outcome quiet = velmora("run data --quiet --mode-table store");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "Constructing table of modes.\r\nTable of modes is built.\r\n" +
                             wrote("data/droplet", "; the mode table is stored in data/mode-table.dat"));
}

TEST_F(CommandLine, ChoosingTheFormat) {
    const fs::path data = example("data");
    ASSERT_EQ(velmora("init data").status, 0);
    std::set<std::string> before = names(data);

    // Both formats: a run must be told which.
    Outcome o = velmora("run data");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err,
              "data: holds both velmora.toml and parameters.in; choose one with --config velmora.toml or "
              "--config parameters.in\n");
    EXPECT_EQ(names(data), before);
    o = velmora("run data --config velmora.toml --quiet");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(data / "results.txt"));
    // Without arguments velmora runs the legacy files alone, whatever else is there.
    o = velmora("", "data");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(data / "droplet.txt"));

    // The keyword file alone is the folder's configuration for velmora run, but not for velmora.
    fs::remove(data / "parameters.in");
    fs::remove(data / "results.txt");
    before = names(data);
    o = velmora("", "data");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "velmora: without arguments velmora runs parameters.in, which is not here; run this "
                     "folder's velmora.toml with:\n    velmora run\n");
    EXPECT_EQ(names(data), before);
    o = velmora("run", "data");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(data / "results.txt"));

    // Neither format.
    fs::create_directories(work.path() / "empty");
    o = velmora("run empty");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err,
              "empty holds neither velmora.toml nor parameters.in; write a velmora.toml to edit with:\n"
              "    velmora init empty\n");
}

// The template of velmora init holds the bundled example's settings with steps "auto": beside the
// example's peaks it gives the example's fits (its own grid ends the fit at the same point, within
// the fit's tolerance), every frame ok.
TEST_F(CommandLine, InitWritesTheTemplateOnce) {
    Outcome o = velmora("init new/project");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "Wrote new/project/velmora.toml: every setting, with its unit and an example value.\n"
              "Put your peak list beside it (peak_list), set the search ranges for your particle, and run:\n"
              "    velmora run new/project\n");
    const fs::path project = work.path() / "new" / "project";
    const std::string written = readfile(project / "velmora.toml");
    EXPECT_EQ(written.find('\r'), std::string::npos);

    writefile(project / "velmora.toml", "# edited\n" + written);
    o = velmora("init new/project");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err,
              "new/project/velmora.toml: already exists; velmora init does not replace it (remove it first "
              "to write a new one)\n");
    EXPECT_EQ(readfile(project / "velmora.toml"), "# edited\n" + written);

    fs::copy_file(velmora::example / "peaks.txt", project / "peaks.txt");
    o = velmora("run new/project");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("radius_step \"auto\": "), std::string::npos) << o.out;
    const fs::path legacy = example("legacy");
    ASSERT_EQ(velmora("", "legacy").status, 0);
    const std::vector<std::string> rows = split(readfile(project / "results-frames.csv"), "\n"),
                                   expected = split(readfile(legacy / "droplet-frames.csv"), "\n");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
        const std::vector<std::string> row = split(rows[i], ","), want = split(expected[i], ",");
        EXPECT_EQ(row[1], "ok") << rows[i];
        EXPECT_NEAR(std::stod(row[4]), std::stod(want[4]), 1e-5) << rows[i];
    }
}

// A folder name the system refuses ends init and convert with one line naming it, exit status 2.
TEST_F(CommandLine, InitAndConvertRefuseNamesTheSystemRefuses) {
    fs::create_symlink("loop", work.path() / "loop");
    const std::string longname(300, 'x');
    const struct {
        std::string arguments, err;
    } cases[] = {
        {"init " + longname, longname + ": File name too long\n"},
        {"init loop/sub", "loop/sub: Too many levels of symbolic links\n"},
        {"convert " + longname, longname + "/parameters.in: cannot open: File name too long\n"},
        {"convert loop", "loop/parameters.in: cannot open: Too many levels of symbolic links\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.substr(0, 20));
        const Outcome o = velmora(c.arguments);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(names(work.path()), std::set<std::string>{"loop"});
}

// Whether two results files hold the same words and numbers, the numbers within `tolerance` of each
// other relative to their size.
::testing::AssertionResult samenumbers(const std::string& a, const std::string& b, double tolerance) {
    std::istringstream ina(a), inb(b);
    std::string x, y;
    for (int word = 1;; ++word) {
        const bool more = static_cast<bool>(ina >> x);
        if (more != static_cast<bool>(inb >> y)) return ::testing::AssertionFailure() << "lengths differ";
        if (!more) return ::testing::AssertionSuccess();
        if (x == y) continue;
        char *endx = nullptr, *endy = nullptr;
        const double u = std::strtod(x.c_str(), &endx), v = std::strtod(y.c_str(), &endy);
        if (*endx != '\0' || *endy != '\0' ||
            !(std::fabs(u - v) <= tolerance * std::fmax(std::fabs(u), std::fabs(v))))
            return ::testing::AssertionFailure() << "word " << word << ": " << x << " and " << y;
    }
}

// The run of a converted file gives the legacy run's console records and files: byte for byte, and
// within 1e-12 where the reference wavelength, a wavelength in the medium in the legacy files, is
// written as the vacuum wavelength reference_vacuum_wavelength, by the inverse of the conversion
// the run makes (17 significant digits).
TEST_F(CommandLine, ConvertedFilesRunAsTheLegacyFiles) {
    const struct {
        const char* name;
        std::vector<std::pair<int, std::string>> parameters, advanced;
        std::vector<const char*> files; // the results compared
        const char* note;               // in the output of convert, or ""
        bool bytes;                     // byte for byte; else within 1e-12
    } cases[] = {
        {"the bundled example", {}, {}, {"droplet.txt", "droplet-IndexAndRadius.txt"}, "", false},
        // A dispersive medium, k 2 about each frame's mean, the reduced search and a stored table.
        {"dispersive medium",
         {{3, "'peaks.txt'"},
          {4, "'dispersive run'"},
          {6, "3, 14, 1"},
          {15, "2"},
          {16, "-1"},
          {19, "2"},
          {20, "1.00027, 0.2, 30"}},
         {{6, "1"}, {7, "0.004"}, {8, "0.003"}, {14, "1, 595, 655"}},
         {"dispersive run.txt", "dispersive run-IndexAndRadius.txt", "mode-table.dat"},
         "",
         true},
        // The same medium about a fixed reference wavelength, and one that reads as -1.
        {"dispersive medium, fixed reference",
         {{6, "3, 14, 1"}, {15, "2"}, {16, "610"}, {19, "2"}, {20, "1.00027, 0.2, 30"}},
         {},
         {"droplet.txt", "droplet-IndexAndRadius.txt"},
         "",
         false},
        {"a negative reference wavelength",
         {{16, "-0.5"}},
         {},
         {"droplet.txt", "droplet-IndexAndRadius.txt"},
         "Note: lambda0 -0.5 takes the mean wavenumber of each frame, as -1 does: "
         "reference_vacuum_wavelength = "
         "-1.\n",
         true},
        // k above 3 and the grid search, with their notices, and a backward frame loop.
        {"grid search",
         {{6, "12, 3, -3"}, {15, "7"}},
         {{20, "1"}},
         {"droplet.txt", "droplet-IndexAndRadius.txt"},
         "",
         false},
        // adv 0: advanced.in is there but not read (it would turn the grid search on).
        {"advanced.in unread",
         {{23, "0"}},
         {{20, "1"}},
         {"droplet.txt", "droplet-IndexAndRadius.txt"},
         "Note: The last value of parameters.in is 0, not 1: advanced.in was not read and every option is "
         "off, "
         "as in the legacy run.\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work.path() / "data");
        const fs::path data = example("data", c.parameters, c.advanced);
        const Outcome legacy = velmora("", "data");
        ASSERT_EQ(legacy.status, 0) << legacy.err;
        std::vector<std::string> expected;
        for (const char* name : c.files) {
            expected.push_back(readfile(data / name));
            fs::remove(data / name);
        }

        Outcome o = velmora("convert data");
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out,
                  std::string("Wrote data/velmora.toml with the settings of the legacy files beside it.\n") +
                      c.note +
                      "The folder now holds both formats. Run the keyword file with:\n"
                      "    velmora run data --config velmora.toml\n"
                      "or move parameters.in and advanced.in away, and velmora run data reads velmora.toml "
                      "alone.\n");
        const std::string converted = readfile(data / "velmora.toml");
        o = velmora("convert", "data");
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err,
                  "velmora.toml: already exists; velmora convert does not replace it (remove it first to "
                  "write a new one)\n");
        EXPECT_EQ(readfile(data / "velmora.toml"), converted);

        o = velmora("run data --config velmora.toml");
        ASSERT_EQ(o.status, 0) << o.err;
        const std::string results = std::string("data/") + c.files[0];
        EXPECT_EQ(maskedtimes(o.out),
                  maskedtimes(legacy.out) +
                      wrote(results.substr(0, results.size() - 4),
                            c.files.size() > 2 ? "; the mode table is stored in data/mode-table.dat" : ""));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (c.bytes)
                EXPECT_EQ(readfile(data / c.files[i]), expected[i]) << c.files[i];
            else
                EXPECT_TRUE(samenumbers(readfile(data / c.files[i]), expected[i], 1e-12)) << c.files[i];
        }
    }
}

TEST_F(CommandLine, ConvertRefusesWhatTheRunWouldRefuse) {
    example("data", {{13, "1, 101"}});
    const Outcome o = velmora("convert data");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "data/parameters.in: line 13: maxl is 101, but mode orders must lie within 1..100\n");
    EXPECT_FALSE(fs::exists(work.path() / "data" / "velmora.toml"));
}

// The questions a job script asks a configuration (the frames of the run, how it gets its mode
// table) answer alone, with LF lines, and write nothing; --mode-table replaces the configuration's
// table mode in either format, and storing or loading needs the stored table's wavelength range.
TEST_F(CommandLine, QuestionsAndTheTableMode) {
    const struct {
        const char* format; // "toml": the legacy files converted, and removed
        std::vector<std::pair<int, std::string>> parameters, advanced;
        const char* arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {"", {{6, "30, 1, -3"}}, {}, "--list-frames", 0, "30\n27\n24\n21\n18\n15\n12\n9\n6\n3\n", ""},
        {"toml", {}, {}, "--list-frames --frames 5:11:3", 0, "5\n8\n11\n", ""},
        {"", {{6, "3, 2, 1"}}, {}, "--list-frames", 0, "", ""},
        {"", {}, {}, "--show mode-table", 0, "build\n", ""},
        {"", {}, {{14, "2, 595, 655"}}, "--show mode-table", 0, "load\n", ""},
        {"toml", {}, {}, "--mode-table store --show mode-table", 0, "store\n", ""},
        {"", {{23, "0"}}, {{14, "1, 595, 655"}}, "--show mode-table", 0, "build\n", ""},
        {"", {{23, "0"}}, {}, "--mode-table build --show mode-table", 0, "build\n", ""},
        {"",
         {},
         {{14, "0, 0, 0"}},
         "--mode-table load --list-frames",
         2,
         "",
         "data/advanced.in: line 14: --mode-table load needs the wavelength range of the stored table: set "
         "the shorter and the longer wavelength after jsw\n"},
        {"toml",
         {},
         {{14, "0, 0, 0"}},
         "--mode-table store",
         2,
         "",
         "data/velmora.toml: --mode-table store needs the wavelength range of the stored table: set "
         "mode_table_wavelength_min and mode_table_wavelength_max in [mode_table]\n"},
        {"",
         {{23, "0"}},
         {},
         "--mode-table store",
         2,
         "",
         "data/parameters.in: line 23: adv is 0, but --mode-table store needs advanced.in, which is read "
         "only with adv 1 (its line 14 holds the stored table's wavelength range)\n"},
        {"",
         {},
         {},
         "--mode-table keep",
         2,
         "",
         "velmora run: --mode-table is keep, but it must be build, store or load\nRun \"velmora run --help\" "
         "for its usage.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.arguments);
        fs::remove_all(work.path() / "data");
        const fs::path data = example("data", c.parameters, c.advanced);
        if (std::string(c.format) == "toml") {
            ASSERT_EQ(velmora("convert data").status, 0);
            fs::remove(data / "parameters.in");
            fs::remove(data / "advanced.in");
        }
        const std::set<std::string> before = names(data);
        const Outcome o = velmora(std::string("run data ") + c.arguments);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(names(data), before);
    }

    // A run told to store the table stores what the configuration that asks for it stores, and a run
    // told to load it gives that configuration's results.
    fs::remove_all(work.path() / "data");
    const fs::path stored = example("stored", {}, {{14, "1, 595, 655"}});
    ASSERT_EQ(velmora("run stored --quiet").status, 0);
    const fs::path data = example("data");
    ASSERT_EQ(velmora("convert data").status, 0);
    fs::remove(data / "parameters.in");
    Outcome o = velmora("run data --mode-table store --frames 2:1 --quiet");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readfile(data / "mode-table.dat"), readfile(stored / "mode-table.dat"));
    o = velmora("run data --mode-table load --quiet");
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* name : {"droplet.txt", "droplet-IndexAndRadius.txt", "droplet-frames.csv"})
        EXPECT_EQ(readfile(data / name), readfile(stored / name)) << name;
}

// Pieces of a run, each with --frames and --output, joined by merge: the files of the whole run, and
// together the progress lines of the whole run.
TEST_F(CommandLine, MergedPiecesAreTheWholeRun) {
    const struct {
        const char* frames;              // the configuration's selection
        std::vector<const char*> pieces; // --frames of each piece, in the order given to merge
    } cases[] = {
        {"1, -1, 1", {"21:-1", "1:10", "11:20:1"}},
        {"30, 1, -3", {"30:16:-3", "15:1:-3"}},
        {"2, 29, 3", {"2:2:3", "5:29:3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        fs::remove_all(work.path() / "data");
        fs::remove_all(work.path() / "pieces");
        fs::create_directories(work.path() / "pieces");
        const fs::path data = example("data", {{6, c.frames}});
        ASSERT_EQ(velmora("convert data").status, 0);
        fs::remove(data / "parameters.in");
        const Outcome whole = velmora("run data --output whole");
        ASSERT_EQ(whole.status, 0) << whole.err;

        std::string merge = "merge joined";
        std::vector<std::string> frames;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const std::string base = "pieces/p" + std::to_string(i + 1);
            merge += " " + base;
            const Outcome piece =
                velmora(std::string("run data --threads 2 --frames ") + c.pieces[i] + " --output " + base);
            ASSERT_EQ(piece.status, 0) << piece.err;
            for (const std::string& line : split(maskedtimes(piece.out), "\r\n"))
                if (line.rfind("Frame: ", 0) == 0) frames.push_back(line);
        }
        const Outcome joined = velmora(merge);
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.out.rfind("Joined " + std::to_string(c.pieces.size()) + " pieces, ", 0), 0u)
            << joined.out;
        for (const char* suffix : {".txt", "-IndexAndRadius.txt"})
            EXPECT_EQ(readfile(work.path() / ("joined" + std::string(suffix))),
                      readfile(work.path() / ("whole" + std::string(suffix))))
                << suffix;
        std::vector<std::string> wholeframes;
        for (const std::string& line : split(maskedtimes(whole.out), "\r\n"))
            if (line.rfind("Frame: ", 0) == 0) wholeframes.push_back(line);
        std::sort(frames.begin(), frames.end());
        std::sort(wholeframes.begin(), wholeframes.end());
        EXPECT_EQ(frames, wholeframes);
    }

    // A refusal writes nothing.
    const Outcome overlap = velmora("merge again pieces/p2 pieces/p2");
    EXPECT_EQ(overlap.status, 2);
    EXPECT_EQ(overlap.err, "pieces/p2: is given twice as a piece\n");
    EXPECT_FALSE(fs::exists(work.path() / "again.txt"));
}

// Pieces carry the identity of their run: pieces that load one stored table but differ in a setting
// or in the peak list are refused, and so is a piece without its run file (an older velmora's);
// storing or loading the table, and the threads, are no difference.
TEST_F(CommandLine, MergeJoinsOnlyPiecesOfOneRun) {
    const fs::path data = example("data");
    ASSERT_EQ(velmora("convert data").status, 0);
    fs::remove(data / "parameters.in");
    fs::create_directories(work.path() / "pieces");
    ASSERT_EQ(velmora("run data --mode-table store --frames 1:10 --output pieces/p1").status, 0);
    const std::string toml = readfile(data / "velmora.toml"), peaks = readfile(data / "peaks.txt");
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string other = "pieces/p2-run.info: the piece is of another run than pieces/p1: its ";
    const std::string settings = other +
                                 "settings (after resolving: ranges, steps, options) differ; only pieces "
                                 "of one run can be joined\n";
    const struct {
        const char* name;
        std::string toml, peaks, options, err; // err "": joined
    } cases[] = {
        {"the same run", toml, peaks, " --threads 3", ""},
        {"a radius step", replaced(toml, "radius_step = 2.0", "radius_step = 1.0"), peaks, "", settings},
        {"a dispersion step", replaced(toml, "dispersion_step = 2.0", "dispersion_step = 4.0"), peaks, "",
         settings},
        {"the reduced search", replaced(toml, "reduced_search = false", "reduced_search = true"), peaks, "",
         settings},
        {"the peak list", toml, replaced(peaks, "615.", "615.0001"), "",
         other + "peak list differs; only pieces of one run can be joined\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writefile(data / "velmora.toml", c.toml);
        writefile(data / "peaks.txt", c.peaks);
        ASSERT_EQ(velmora("run data --mode-table load --frames 11:30 --output pieces/p2" + c.options).status,
                  0);
        fs::remove(work.path() / "joined.txt");
        const Outcome joined = velmora("merge joined pieces/p1 pieces/p2");
        EXPECT_EQ(joined.status, c.err.empty() ? 0 : 2);
        EXPECT_EQ(joined.err, c.err);
        EXPECT_EQ(fs::exists(work.path() / "joined.txt"), c.err.empty());
    }
    fs::remove(work.path() / "pieces/p2-run.info");
    const Outcome older = velmora("merge again pieces/p1 pieces/p2");
    EXPECT_EQ(older.status, 2);
    EXPECT_EQ(older.err.rfind("pieces/p2-run.info: is missing: the piece was written by an older velmora", 0),
              0u)
        << older.err;
    EXPECT_FALSE(fs::exists(work.path() / "again.txt"));
}

// No file a run writes may be a file it reads or another file it writes: the stored table over the
// configuration, the peak list or a results file, a table loaded from a results file, a name with a
// NUL byte; each refused before anything is written.
TEST_F(CommandLine, OutputsNeverOverwriteInputs) {
    const fs::path data = example("data");
    ASSERT_EQ(velmora("convert data").status, 0);
    fs::remove(data / "parameters.in");
    fs::remove(data / "advanced.in");
    const std::string toml = readfile(data / "velmora.toml");
    const auto with = [&](const std::string& table, const std::string& file, const std::string& results) {
        std::string text = toml;
        for (const auto& [key, value] : {std::pair{std::string("mode_table = "), table},
                                         {"mode_table_file = ", file},
                                         {"results = ", results}}) {
            const std::size_t at = text.find("\n" + key) + 1;
            text.replace(at, text.find('\n', at) - at, key + value);
        }
        return text;
    };
    const std::string store = "data/velmora.toml: line 117: mode_table_file is ";
    const struct {
        std::string toml, err;
    } cases[] = {
        {with("\"store\"", "\"velmora.toml\"", "\"droplet\""),
         store + "\"velmora.toml\", but the stored mode table data/velmora.toml is the configuration file "
                 "data/velmora.toml of this run, which it would overwrite; give it a name of its own\n"},
        {with("\"store\"", "\"peaks.txt\"", "\"droplet\""),
         store + "\"peaks.txt\", but the stored mode table data/peaks.txt is the peak list data/peaks.txt of "
                 "this run, which it would overwrite; give it a name of its own\n"},
        {with("\"store\"", "\"droplet.txt\"", "\"droplet\""),
         store +
             "\"droplet.txt\", but the stored mode table data/droplet.txt is the results file "
             "data/droplet.txt of this run, and the two would write over each other; give it a name of its "
             "own\n"},
        {with("\"load\"", "\"droplet.txt\"", "\"droplet\""),
         "data/velmora.toml: line 20: results is \"droplet\", but the results file data/droplet.txt is the "
         "stored mode table data/droplet.txt of this run, which it would overwrite; give it a name of its "
         "own\n"},
        {with("\"build\"", "\"mode-table.dat\"", "\"a\\u0000b\""),
         "data/velmora.toml: line 20: results is \"a\\x00b\", but a file name must not hold control "
         "characters (a "
         "NUL byte, a tab, a line end)\n"},
    };
    writefile(data / "droplet.txt", "earlier results\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        writefile(data / "velmora.toml", c.toml);
        const std::set<std::string> before = names(data);
        const Outcome o = velmora("run data");
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(names(data), before);
        EXPECT_EQ(readfile(data / "velmora.toml"), c.toml);
        EXPECT_EQ(readfile(data / "droplet.txt"), "earlier results\n");
    }
}

} // namespace
} // namespace velmora

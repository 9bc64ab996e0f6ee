// Joining results files of pieces: small pieces written by hand in the layouts of the legacy files
// and the CSV tables, joined in the whole run's frame order; every refusal names its file.
#include "run/merge.hpp"

#include "core/errors.hpp"
#include "run/resultsset.hpp"
#include "support/workingdir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora {
namespace {

// The run file of a piece: the digests of its settings and its peak list.
std::string runfile(char settings = 'a', char peaks = 'b') {
    return "velmora results\nformat 1\nprogram 0.1.0\nsettings sha256 " + std::string(64, settings) +
           "\npeak_list sha256 " + std::string(64, peaks) + "\n";
}

// One piece's files, by suffix, for the frames given: its run file; a block in the main file, a row
// in the index file, a row in frames.csv for every frame and two peak rows for every fitted frame (a
// frame number above 100 stands for a frame without results).
std::map<std::string, std::string> piece(const std::vector<int>& frames, const std::string& header = "H") {
    std::map<std::string, std::string> files = {
        {".txt", " " + header + " line 1\r\n Mode range\r\n\r\n"},
        {"-IndexAndRadius.txt", " Frame\tRadius\r\n"},
        {"-frames.csv", "frame,status,peaks,peaks_left_out\n"},
        {"-peaks.csv", "frame,n,l\n"},
        {"-run.info", runfile()},
    };
    for (int f : frames) {
        const std::string n = std::to_string(f % 100);
        files["-frames.csv"] += n + (f > 100 ? ",too_few_peaks,1,\n" : ",ok,2,0\n");
        if (f > 100) continue;
        files[".txt"] +=
            " Frame:\t" + n + "\r\n Parameters\r\n 50" + n + "\r\n\r\n Mean error squared\t0\r\n\r\n";
        files["-IndexAndRadius.txt"] += " " + n + "\t50" + n + "\t\r\n";
        files["-peaks.csv"] += n + ",63,1\n" + n + ",57,2\n";
    }
    return files;
}

class Merge : public ::testing::Test {
  protected:
    std::string write(const std::string& base, const std::map<std::string, std::string>& files,
                      const std::vector<std::string>& only = {}) const {
        for (const auto& [suffix, text] : files)
            if (only.empty() || std::find(only.begin(), only.end(), suffix) != only.end())
                dir.write(base + suffix, text);
        return base;
    }

    std::string failure(const std::vector<std::string>& pieces) const {
        try {
            mergeresults("out", pieces);
        } catch (const InputOutputError& error) {
            EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
            return error.what();
        }
        ADD_FAILURE() << "joined";
        return "";
    }

    testing::WorkingDir dir;
};

TEST_F(Merge, JoinsEveryFileInTheWholeRunsOrder) {
    const struct {
        std::vector<std::vector<int>> pieces; // in the order given
        std::vector<int> whole;
    } cases[] = {
        {{{7, 8, 109}, {1, 102, 3}, {4, 5, 6}}, {1, 102, 3, 4, 5, 6, 7, 8, 109}},
        {{{4, 101}, {9, 6}}, {9, 6, 4, 101}}, // downward, from the second piece's frames
        {{{3}, {5}, {}}, {3, 5}},             // single frames: the order given
        {{{5}, {3}}, {5, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.whole));
        std::vector<std::string> bases;
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            bases.push_back(write("piece" + std::to_string(i), piece(c.pieces[i])));
        const MergedResults merged = mergeresults("out", bases);
        EXPECT_EQ(merged.frames, c.whole.size());
        EXPECT_EQ(merged.files.size(), 4u); // the results files; the run file is the pieces' too
        for (const auto& [suffix, text] : piece(c.whole)) EXPECT_EQ(dir.read("out" + suffix), text) << suffix;
    }
}

TEST_F(Merge, LegacyFilesAloneAndHeadersOnly) {
    const std::vector<std::string> legacy = {".txt", "-IndexAndRadius.txt", "-run.info"};
    const std::string a = write("a", piece({101, 102}), legacy), b = write("b", piece({3, 4}), legacy);
    const MergedResults merged = mergeresults("out", {a, b});
    EXPECT_EQ(merged.files, (std::vector<std::string>{"out.txt", "out-IndexAndRadius.txt"}));
    EXPECT_EQ(dir.read("out.txt"), piece({3, 4})[".txt"]);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out-frames.csv")));
}

TEST_F(Merge, RefusesPiecesThatAreNotOfOneRun) {
    const std::string a = write("a", piece({1, 2})), b = write("b", piece({3, 4}));
    EXPECT_EQ(failure({a, write("c", piece({2, 5}))}),
              "c.txt: holds frame 2, which a.txt holds too; the pieces overlap");
    EXPECT_EQ(failure({a, write("d", piece({3}, "other"))}),
              "d.txt: its header differs from that of a.txt at line 1; the pieces are not of one run");
    EXPECT_EQ(failure({a, write("e", piece({6, 5}))}),
              "e.txt: its frames run downward, those of a.txt the other way");
    EXPECT_EQ(failure({a, write("f", piece({5, 8, 6}))}), "f.txt: its frames are not in the order of a run");
    EXPECT_EQ(
        failure({a, write("g", piece({5}), {".txt", "-IndexAndRadius.txt", "-run.info"})}),
        "g-frames.csv: is missing, but a-frames.csv is there; every piece must hold the same results files");
    EXPECT_EQ(failure({a, write("h", piece({5}), {".txt", "-frames.csv", "-peaks.csv", "-run.info"})}),
              "h-IndexAndRadius.txt: cannot open: No such file or directory");
    dir.write("i.txt", " H line 1\r\n Frame:\tx\r\n");
    dir.write("i-IndexAndRadius.txt", "");
    dir.write("i-run.info", runfile());
    EXPECT_EQ(failure({a, "i"}), "i.txt: line 2: a frame block must begin with the frame's number");
    EXPECT_EQ(failure({a, b, a}), "a: is given twice as a piece");
    try {
        mergeresults(a, {a, b});
        ADD_FAILURE() << "joined into a piece";
    } catch (const InputOutputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  a + ": is one of the pieces; give the joined results a base name of their own");
    }
}

// Pieces tell their run by their run files: a piece of another run (other settings, another peak
// list), one written by an older velmora without a run file and one still being written are refused.
TEST_F(Merge, RefusesPiecesOfAnotherRunAndUnfinishedOnes) {
    const std::string a = write("a", piece({1, 2}));
    std::map<std::string, std::string> b = piece({3, 4});
    const std::string digests = "; only pieces of one run can be joined";
    const struct {
        const char* name;
        std::string run; // "" for none
        std::string message;
    } cases[] = {
        {"other settings", runfile('c'),
         "b-run.info: the piece is of another run than a: its settings (after resolving: ranges, steps, "
         "options) differ" +
             digests},
        {"another peak list", runfile('a', 'c'),
         "b-run.info: the piece is of another run than a: its peak list differs" + digests},
        {"an older velmora", "",
         "b-run.info: is missing: the piece was written by an older velmora, which does not record the run a "
         "piece belongs to, so that it cannot be joined; run the piece again with this velmora"},
        {"not a run file", "velmora mode table\n",
         "b-run.info: line 1: 'velmora mode table' is not the line velmora results of a run file of velmora "
         "results"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.file("b-run.info"));
        b["-run.info"] = c.run;
        write("b", b);
        if (c.run.empty()) std::filesystem::remove(dir.file("b-run.info"));
        EXPECT_EQ(failure({a, "b"}), c.message);
    }
    {
        const ResultsLock running(dir.file("a.lock"));
        EXPECT_EQ(failure({a, write("b", piece({3, 4}))}),
                  "a.lock: the run writing this piece, process " + std::to_string(::getpid()) +
                      ", has not ended; join the pieces once it has");
    }
    EXPECT_EQ(mergeresults("out", {a, "b"}).frames, 4u);
    EXPECT_EQ(dir.read("out-run.info"), runfile());
}

// A run killed outright between the files of a frame leaves the frame in some of them only, each file
// ending at a record boundary: every frame is checked across its piece's files.
TEST_F(Merge, RefusesAFrameIncompleteAcrossItsFiles) {
    const std::string a = write("a", piece({1, 2}));
    const std::map<std::string, std::string> whole = piece({3, 4});
    const auto without = [&](const char* suffix, const std::string& last) {
        std::map<std::string, std::string> files = whole;
        std::string& text = files.at(suffix);
        text.resize(text.rfind(last) + (last.front() == '\n' ? 1 : 0));
        return files;
    };
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        std::string message;
    } cases[] = {
        {"a peak row", without("-peaks.csv", "\n4,57"),
         "b: frame 4 has 1 row in b-peaks.csv, but its row in b-frames.csv counts 2 peaks"},
        {"the peak rows", without("-peaks.csv", "\n4,63"),
         "b: frame 4 has no rows in b-peaks.csv, but its row in b-frames.csv counts 2 peaks"},
        {"the frames row", without("-frames.csv", "\n4,ok"), "b: frame 4 has no rows in b-frames.csv"},
        {"the index row", without("-IndexAndRadius.txt", "\n 4\t"),
         "b: frame 4 has no rows in b-IndexAndRadius.txt, but its row in b-frames.csv counts 2 peaks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure({a, write("b", c.files)}),
                  c.message + ": the run that wrote the piece was killed between its files, or they were "
                              "changed since; run the piece again");
    }
}

// A piece whose run was killed outright can end inside its last frame; joining it would put a cut
// frame amid the whole run's.
TEST_F(Merge, RefusesAPieceCutInsideItsLastFrame) {
    const std::string a = write("a", piece({1, 2}));
    const std::map<std::string, std::string> whole = piece({3, 4});
    const std::string& block = whole.at(".txt");
    const struct {
        const char* suffix;
        std::size_t cut; // bytes cut off the end
        const char* message;
    } cases[] = {
        {".txt", 3,
         "b.txt: its last frame, 4, is cut off: the run that wrote it was killed while writing it"},
        {".txt", 2,
         "b.txt: its last frame, 4, is cut off: the run that wrote it was killed while writing it"},
        {".txt", block.size() - block.rfind(" Mean"),
         "b.txt: its last frame, 4, is cut off: the run that wrote it was killed while writing it"},
        {"-peaks.csv", 1,
         "b-peaks.csv: its last frame, 4, is cut off: the run that wrote it was killed while writing it"},
        // Cut in the last frame's first line: its number is known once what follows it was written.
        {".txt", block.size() - block.rfind(" Frame:") - 3,
         "b.txt: its last frame is cut off: the run that wrote it was killed while writing it"},
        {".txt", 2 + block.size() - block.rfind(" Parameters"),
         "b.txt: its last frame is cut off: the run that wrote it was killed while writing it"},
        {".txt", 1 + block.size() - block.rfind(" Parameters"),
         "b.txt: its last frame, 4, is cut off: the run that wrote it was killed while writing it"},
        {"-frames.csv", 8,
         "b-frames.csv: its last frame is cut off: the run that wrote it was killed while writing it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " less " + std::to_string(c.cut));
        std::map<std::string, std::string> cut = whole;
        std::string& text = cut.at(c.suffix);
        text.resize(text.size() - c.cut);
        EXPECT_EQ(failure({a, write("b", cut)}), c.message);
    }
}

} // namespace
} // namespace velmora

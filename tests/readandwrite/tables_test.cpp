// The tidy tables: their bytes as the schema writes them, and the reader that takes back the
// program's own tables and those other CSV writers make of them.
#include "readandwrite/tables.hpp"

#include "core/errors.hpp"
#include "support/command.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::split;

TEST(Tables, HeaderRowsNameTheColumnsInOrder) {
    EXPECT_EQ(framestableheader(),
              "frame,status,peaks,orders,radius,radius_sd,m0,m0_sd,m1,m1_sd,m2,m2_sd,m3,m3_sd,"
              "ri_absolute,ri_absolute_sd,lambda_ref,radius_m0_corr,rms_residual_nm,margin,reason,"
              "peaks_left_out,chi2_reduced\n");
    EXPECT_EQ(peakstableheader(),
              "frame,peak,wavelength_obs,n,l,pol,wavelength_calc,residual_nm,linewidth_nm,q,flag\n");
    testing::TempDir dir;
    dir.write("run-frames.csv", "old rows\n");
    writetableheaders(dir.file("run-frames.csv"), dir.file("run-peaks.csv"));
    EXPECT_EQ(dir.read("run-frames.csv"), framestableheader());
    EXPECT_EQ(dir.read("run-peaks.csv"), peakstableheader());
}

// A fitted frame with two peaks and every value of its rows set.
FrameResult fittedframe() {
    FrameResult result;
    result.frame = 7;
    result.status = FrameStatus::ambiguous;
    result.reasons = static_cast<Reasons>(Reason::competitor_close);
    result.cmodes = 2;
    result.orders = 2;
    result.p = {5010.2234, 1.3326, 8.0};
    result.sd = {0.125, 3.5e-05, notavailable};
    result.riabsolute = 1.3329598;
    result.riabsolutesd = 3.5e-05;
    result.lambdaref = 625.16875;
    result.radiusm0correlation = -0.9996;
    result.rmsresidual = 0.0019;
    result.margin = 0.5;
    result.chi2reduced = 1.25;
    PeakResult te, tm;
    te.mode = {63, 1, 0};
    te.listedwavelength = 604.0272;
    te.wavelengthcalc = 604.0263647942008;
    te.residual = 0.1 + 0.2; // 0.30000000000000004
    te.linewidthwavelength = 1e-3;
    te.quality = 604026.3647942008;
    tm = te;
    tm.mode = {57, 2, 1};
    tm.residual = -1.5e-07;
    result.peaks = {te, tm};
    return result;
}

// Shortest round-trip numbers, an empty field for what is not available (the RI terms beyond k, a
// NaN), no separator after the last field, LF.
TEST(Tables, RowsOfAFittedFrame) {
    const FrameResult result = fittedframe();
    EXPECT_EQ(framestablerow(result),
              "7,ambiguous,2,2,5010.2234,0.125,1.3326,3.5e-05,8,,,,,,1.3329598,3.5e-05,"
              "625.16875,-0.9996,0.0019,0.5,competitor_close,0,1.25\n");
    EXPECT_EQ(peakstablerows(result),
              "7,1,604.0272,63,1,TE,604.0263647942008,0.30000000000000004,0.001,604026.3647942008,\n"
              "7,2,604.0272,57,2,TM,604.0263647942008,-1.5e-07,0.001,604026.3647942008,\n");
}

// A peak the fit left out keeps its row with its flag; one without a mode has no n, l or pol.
TEST(Tables, RowsOfPeaksLeftOut) {
    FrameResult result = fittedframe();
    result.peaksleftout = 2;
    result.peaks[0].flag = PeakFlag::outlier;
    result.peaks[1].flag = PeakFlag::unassigned;
    result.peaks[1].mode = {0, 0, 0};
    result.peaks[1].wavelengthcalc = result.peaks[1].residual = notavailable;
    result.peaks[1].linewidthwavelength = result.peaks[1].quality = notavailable;
    EXPECT_EQ(split(framestablerow(result), ",").end()[-2], "2");
    EXPECT_EQ(peakstablerows(result),
              "7,1,604.0272,63,1,TE,604.0263647942008,0.30000000000000004,0.001,604026.3647942008,outlier\n"
              "7,2,604.0272,,,,,,,,unassigned\n");
}

TEST(Tables, RowOfAFrameWithoutAssignment) {
    FrameResult result;
    result.frame = 2;
    result.status = FrameStatus::too_few_peaks;
    result.reasons = static_cast<Reasons>(Reason::too_few_peaks);
    result.cmodes = 1;
    const std::string row = framestablerow(result);
    EXPECT_EQ(row, "2,too_few_peaks,1,,,,,,,,,,,,,,,,,,too_few_peaks,,\n");
    EXPECT_EQ(split(row, ",").size(), 23u);
    EXPECT_EQ(peakstablerows(result), "");
}

// Every column reads its value by its kind, under a name of its own: an entry added with the wrong
// reader would write nothing or crash. The frame comes first, where joining and reading the tables
// find each row's frame.
TEST(Tables, SchemaColumnsHaveTheReaderOfTheirKind) {
    const auto check = [](const auto& columns) {
        EXPECT_EQ(std::string(columns[0].name), "frame");
        std::set<std::string> names;
        for (const auto& column : columns) {
            SCOPED_TRACE(column.name);
            EXPECT_TRUE(names.insert(column.name).second);
            EXPECT_EQ(column.kind == ColumnKind::text, column.text != nullptr);
            EXPECT_EQ(column.kind != ColumnKind::text, column.number != nullptr);
        }
    };
    check(framecolumns());
    check(peakcolumns());
}

class ReadTablesTest : public ::testing::Test {
  protected:
    ReadTables read(const std::string& frames, const std::string& peaks) const {
        return readtables(dir.write("run-frames.csv", frames), dir.write("run-peaks.csv", peaks));
    }
    std::string failure(const std::string& frames) const {
        try {
            read(frames, peakstableheader());
        } catch (const InputOutputError& error) {
            return error.what();
        }
        return "read";
    }
    testing::TempDir dir;
};

// The tables read back hold the values of the frame results bit for bit, NaN where a field is
// empty, in the columns of the schema with their kinds.
TEST_F(ReadTablesTest, ReadsBackWhatTheWritersWrite) {
    FrameResult cut;
    cut.frame = 8;
    cut.status = FrameStatus::no_assignment;
    cut.cmodes = 3;
    const std::vector<FrameResult> results = {fittedframe(), cut};
    const ReadTables back =
        read(framestableheader() + framestablerow(results[0]) + framestablerow(results[1]),
             peakstableheader() + peakstablerows(results[0]) + peakstablerows(results[1]));
    EXPECT_TRUE(back.notices.empty());
    const auto same = [](const Table& got, const Table& expected) {
        ASSERT_EQ(got.rows, expected.rows);
        ASSERT_EQ(got.columns.size(), expected.columns.size());
        for (std::size_t c = 0; c < got.columns.size(); ++c) {
            const TableColumn &a = got.columns[c], &b = expected.columns[c];
            SCOPED_TRACE(b.name);
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_TRUE(a.present);
            EXPECT_EQ(a.texts, b.texts);
            ASSERT_EQ(a.numbers.size(), b.numbers.size());
            for (std::size_t r = 0; r < a.numbers.size(); ++r)
                EXPECT_TRUE(std::memcmp(&a.numbers[r], &b.numbers[r], sizeof(wp)) == 0 ||
                            (std::isnan(a.numbers[r]) && std::isnan(b.numbers[r])))
                    << a.numbers[r] << " " << b.numbers[r];
        }
    };
    same(back.frames, framestable(results));
    same(back.peaks, peakstable(results));
    EXPECT_TRUE(std::isnan(back.frames.column("orders")->numbers[1]));
}

// As pandas and spreadsheets write tables: whole reals for integers, quoted fields, columns in
// another order after the frame, columns missing and columns of their own; a missing peaks file is an empty
// table.
TEST_F(ReadTablesTest, ReadsTheTablesOfOtherWriters) {
    const ReadTables back =
        readtables(dir.write("run-frames.csv", "frame,orders,status,note,count,scale\n"
                                               "1,2.0,\"ok\",\"a, b\",7,1\n"
                                               "2,,too_few_peaks,\"say \"\"hi\"\"\",,2.5\n"),
                   dir.file("none-peaks.csv"));
    const Table& frames = back.frames;
    ASSERT_EQ(frames.rows, 2u);
    EXPECT_EQ(frames.column("frame")->numbers, (std::vector<wp>{1, 2}));
    EXPECT_EQ(frames.column("status")->texts, (std::vector<std::string>{"ok", "too_few_peaks"}));
    EXPECT_EQ(frames.column("orders")->numbers[0], 2);
    EXPECT_TRUE(std::isnan(frames.column("orders")->numbers[1]));
    EXPECT_FALSE(frames.column("radius")->present);
    EXPECT_EQ(frames.columns[framecolumns().size()].name, "note");
    const struct {
        const char* name;
        ColumnKind kind;
    } own[] = {{"note", ColumnKind::text}, {"count", ColumnKind::integer}, {"scale", ColumnKind::real}};
    for (const auto& c : own) EXPECT_EQ(frames.column(c.name)->kind, c.kind) << c.name;
    EXPECT_EQ(frames.column("note")->texts, (std::vector<std::string>{"a, b", "say \"hi\""}));
    EXPECT_EQ(frames.column("scale")->numbers, (std::vector<wp>{1, 2.5}));
    EXPECT_EQ(back.peaks.rows, 0u);
    EXPECT_EQ(back.peaks.columns.size(), peakcolumns().size());
}

// A run killed outright can end a table inside a row, or between the files of a frame: that frame
// is left out of both tables, with one notice, and the frames before it are kept.
TEST_F(ReadTablesTest, LeavesOutAFrameAKillLeftIncomplete) {
    FrameResult first = fittedframe();
    first.frame = 6;
    const FrameResult last = fittedframe();
    const std::string frames = framestableheader() + framestablerow(first) + framestablerow(last);
    const std::string peaks = peakstableheader() + peakstablerows(first) + peakstablerows(last);
    const std::string cutfile = dir.file("run-peaks.csv") +
                                ": its last row is cut off (the run that wrote it was "
                                "killed while writing it); the row is left out";
    const std::string incomplete =
        " (a run killed while writing it, or files changed since); the frame is left out";
    const std::size_t lastrow = peaks.rfind("\n7,");
    const struct {
        const char* name;
        std::string frames, peaks, notice;
    } cases[] = {
        {"inside a row", frames, peaks.substr(0, peaks.size() - 30), cutfile},
        {"at a row boundary", frames, peaks.substr(0, lastrow + 1),
         "frame 7 has 1 row in " + dir.file("run-peaks.csv") + ", but its row in " +
             dir.file("run-frames.csv") + " counts 2 peaks" + incomplete},
        {"before the peaks table", frames, peakstableheader() + peakstablerows(first),
         "frame 7 has no rows in " + dir.file("run-peaks.csv") + ", but its row in " +
             dir.file("run-frames.csv") + " counts 2 peaks" + incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadTables back = read(c.frames, c.peaks);
        EXPECT_EQ(back.frames.rows, 1u);
        EXPECT_EQ(back.frames.column("frame")->numbers, std::vector<wp>{6});
        EXPECT_EQ(back.peaks.rows, 2u);
        EXPECT_EQ(back.notices, std::vector<std::string>{c.notice});
    }
}

TEST_F(ReadTablesTest, RefusalsNameTheFileLineAndField) {
    const std::string name = dir.file("run-frames.csv");
    const struct {
        std::string frames, message;
    } cases[] = {
        {"", "is empty, but a table begins with its header row"},
        {"frame,status,frame\n", "line 1: the column frame is named twice"},
        {"frame,status\n1,ok\n2\n", "line 3: the row has 1 fields, but the header row names 2 columns"},
        {"frame,radius\n1,5000\n2,large\n", "line 3: radius is \"large\", but it must be a number"},
        {"frame,peaks\n1,2.5\n", "line 2: peaks is \"2.5\", but it must be a whole number"},
        {"frame,status\n1,\"ok\n", "line 2: a quoted field has no closing quote"},
        {"frame,status\nok,1\n", "line 2: a row must begin with its frame number"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.frames), name + ": " + c.message);
}

} // namespace
} // namespace velmora

/*
 * Exercises how a mode table is stored as fixed-width text, read back, checked against a run's
 * grid and described by a small text with a digest. The storage tests fill a table, write it with
 * switch 1, read it with switch 2 into a freshly built table of the same shape and compare the
 * elements. The later tests compute real positions from a sphere model to see which grids are
 * refused, then follow the digest through single changed values. Each test works in its own
 * temporary directory, so none depends on files left by another.
 */
#include "readandwrite/modetablefile.hpp"

#include "core/errors.hpp"
#include "resonances/spheremodel.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace velmora {
namespace {

using testing::TempDir;

// Two mode orders with different mode-number ranges (the n index spans their union) and an order
// whose range is empty.
struct Layout {
    // The row index m runs from 0 to nri + 1, so two RI points give four rows, the outer two lying
    // beyond the grid.
    int nri = 2, minl = 1, maxl = 3;
    // Orders 1 and 2 hold 10 to 12 and 11 to 13, three modes each. Order 3 runs from 9 to 8, so
    // loops over it do nothing, which leaves six modes in all.
    ModeRanges modes{1, 3, {10, 11, 9}, {12, 13, 8}};
    // The bounds 9 and 13 must cover the ranges of all orders, and the 9 comes from the empty
    // order 3. Entries such as n = 9 in order 1 therefore exist in memory without belonging to any
    // mode.
    ModeTable table() const { return ModeTable(nri, minl, maxl, 9, 13); }
};

// Fills every stored entry with a distinct value, among them the awkward ones.
void fill(ModeTable& table, const Layout& layout) {
    // These nine values land in row m = 0, which takes the first twelve counts (six modes, two
    // values of t). Tests that overwrite an entry of row 1 therefore leave them intact.
    const wp awkward[] = {-0.0,
                          0.0,
                          -12.5,
                          1e-5,
                          1e300,
                          -std::numeric_limits<wp>::infinity(),
                          std::numeric_limits<wp>::denorm_min(),
                          0.1,
                          99999999999999999.0};
    int count = 0;
    for (int m = 0; m <= layout.nri + 1; ++m)
        for (int l = layout.minl; l <= layout.maxl; ++l)
            for (int n = layout.modes.lowest(l); n <= layout.modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t)
                    for (int c = 1; c <= 3; ++c) {
                        // The outer rows carry just component 1, while inner rows carry three.
                        // With nri = 2 that is 1 + 3 + 3 + 1 = 8 values for each mode and t.
                        if (c > 1 && (m == 0 || m == layout.nri + 1)) continue;
                        ++count;
                        // From the tenth entry on, the square root gives mostly irrational values
                        // with full mantissas, negative for odd counts: 10 gives about 3.162 and
                        // 11 about -3.317.
                        table(m, n, l, t, c) =
                            count < 10 ? awkward[count - 1] : std::sqrt(count) * (1 - 2 * (count % 2));
                    }
}

TEST(ModeTableFile, RoundTripIsExactValueForValue) {
    TempDir dir;
    Layout layout;
    ModeTable written = layout.table();
    fill(written, layout);
    // NaN gets its own entry, the thirteenth filled, because it never compares equal and needs the
    // separate branch in the comparison below.
    written(1, 10, 1, 0, 1) = std::numeric_limits<wp>::quiet_NaN();
    jswreadwrite(1, written, layout.modes, 2, dir.file("mode-table.dat"));

    // S = 6 modes: 2 * S * (3 * nri + 2) lines of 28 bytes.
    const std::string text = dir.read("mode-table.dat");
    // Here 2 * 6 * 8 = 96 lines of 28 bytes make 2688, the line end included.
    EXPECT_EQ(text.size(), 2u * 6 * 8 * 28);
    EXPECT_EQ(text.substr(0, 28), "  -0.0000000000000000     \r\n");
    // A remainder of 0 shows that the text starts a line. A failed search is caught too, since
    // npos is odd and so no multiple of 28.
    EXPECT_EQ(text.find("   1.0000000000000001E-005\r\n") % 28, 0u);
    EXPECT_EQ(text.find("  -12.500000000000000     \r\n") % 28, 0u);

    ModeTable read = layout.table();
    jswreadwrite(2, read, layout.modes, 2, dir.file("mode-table.dat"));
    // The loop covers the whole array, so entries outside the mode ranges must also come out as a
    // fresh table has them.
    for (std::size_t i = 0; i < read.size(); ++i) {
        const wp a = written.elements()[i], b = read.elements()[i];
        if (std::isnan(a)) {
            EXPECT_TRUE(std::isnan(b)) << i;
        } else {
            EXPECT_EQ(a, b) << i;
            // Equality treats -0.0 and 0.0 as the same, so the sign has to be compared separately.
            EXPECT_EQ(std::signbit(a), std::signbit(b)) << i;
        }
    }
}

TEST(ModeTableFile, SmallestTableAndBlankLines) {
    TempDir dir;
    ModeTable table(1, 1, 1, 5, 5);
    // Both values of t get 0.5, 1.5 and 2.5 for rows 0 to 2.
    for (int m = 0; m <= 2; ++m) table(m, 5, 1, 0, 1) = table(m, 5, 1, 1, 1) = m + 0.5;
    table(1, 5, 1, 0, 2) = 7;
    const ModeRanges modes{1, 1, {5}, {5}};
    jswreadwrite(1, table, modes, 1, dir.file("t.dat"));
    std::string text = dir.read("t.dat");
    // One mode with nri = 1 gives 2 * 1 * (3 * 1 + 2) = 10 lines.
    EXPECT_EQ(text.size(), 10u * 28);

    // Extra blank lines between the values read as if they were absent.
    std::string spaced;
    // Each value line is followed by one line of spaces and one empty line, so both kinds of blank
    // are covered.
    for (std::size_t i = 0; i < text.size(); i += 28) spaced += text.substr(i, 28) + "   \r\n\r\n";
    dir.write("t.dat", spaced);
    ModeTable read(1, 1, 1, 5, 5);
    jswreadwrite(2, read, modes, 1, dir.file("t.dat"));
    EXPECT_EQ(read.elements(), table.elements());
}

TEST(ModeTableFile, ReadErrors) {
    TempDir dir;
    Layout layout;
    ModeTable table = layout.table();
    fill(table, layout);
    jswreadwrite(1, table, layout.modes, 2, dir.file("mode-table.dat"));
    const std::string full = dir.read("mode-table.dat");

    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    // The full file has 96 values. The first case keeps 93, the second has 97, and the third
    // replaces the sixth line, so its count stays right and the text alone is at fault.
    const Case cases[] = {
        {"truncated", full.substr(0, full.size() - 28 * 3), "smaller table or cut short"},
        {"surplus", full + "   1.0000000000000000     \r\n", "written for a larger table"},
        {"not a number", full.substr(0, 28 * 5) + " x\r\n" + full.substr(28 * 6), "is not a real number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("bad.dat", c.content);
        ModeTable read = layout.table();
        try {
            jswreadwrite(2, read, layout.modes, 2, dir.file("bad.dat"));
            ADD_FAILURE() << "no error";
        } catch (const InputOutputError& error) {
            EXPECT_NE(std::string(error.what()).find("bad.dat"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }

    // A missing file is a read error and is not created.
    ModeTable read = layout.table();
    EXPECT_THROW(jswreadwrite(2, read, layout.modes, 2, dir.file("none.dat")), InputOutputError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.dat")));
}

TEST(ModeTableFile, OtherSwitchValuesLeaveTheFileAlone) {
    TempDir dir;
    dir.write("mode-table.dat", "untouched");
    Layout layout;
    ModeTable table = layout.table();
    // The values lie on both sides of 1 and 2, the two that write and read. The file's content is
    // no number, so an attempt to read it would show up as well.
    for (int jsw : {0, 3, -1}) jswreadwrite(jsw, table, layout.modes, 2, dir.file("mode-table.dat"));
    EXPECT_EQ(dir.read("mode-table.dat"), "untouched");
    EXPECT_EQ(table.elements(), layout.table().elements());
}

// Positions of a small grid, as the build computes them.
ModeTable positions(int nri, wp minri, const ModeRanges& modes, const SphereModel& model) {
    // The n bounds 50 to 62 span both orders used below, 50 to 57 and 55 to 62.
    ModeTable table(nri, 1, 2, 50, 62);
    for (int m = 0; m <= nri + 1; ++m)
        for (int l = 1; l <= 2; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t)
                    table(m, n, l, t, 1) = model.peak({n, l, t}, (m - 1) * 0.002 + minri);
    return table;
}

TEST(CheckModeTable, RefusesATableOfAnotherGridOrOtherRanges) {
    const DielectricSphere model;
    const ModeRanges modes{1, 2, {55, 50}, {62, 57}};
    const ModeTable table = positions(3, 1.32, modes, model);
    EXPECT_NO_THROW(checkmodetable(table, modes, 3, 1.32, 0.002, model, "t.dat"));

    // Another RI grid: shifted start or other step.
    EXPECT_THROW(checkmodetable(table, modes, 3, 1.322, 0.002, model, "t.dat"), InputOutputError);
    // A step of 0.0021 leaves row 1 at 1.32 and moves row 4 merely from 1.326 to 1.3263, so the
    // check has to notice small differences away from the start.
    EXPECT_THROW(checkmodetable(table, modes, 3, 1.32, 0.0021, model, "t.dat"), InputOutputError);
    // Other mode ranges: the same number of values, each shifted by one mode number.
    const ModeRanges shifted{1, 2, {56, 50}, {63, 57}};
    try {
        checkmodetable(positions(3, 1.32, modes, model), shifted, 3, 1.32, 0.002, model, "t.dat");
        ADD_FAILURE() << "no error";
    } catch (const InputOutputError& error) {
        EXPECT_NE(std::string(error.what()).find("t.dat: the stored table does not belong to this run"),
                  std::string::npos)
            << error.what();
    }
}

// The description reads back entry for entry, and the digest follows every bit of every value
// except the payload of a NaN, which the text of the table file does not keep.
TEST(ModeTableDescription, ReadsBackAndTheDigestFollowsTheValues) {
    TempDir dir;
    Layout layout;
    ModeTable table = layout.table();
    fill(table, layout);
    ModeTableDescription d;
    d.program = "9.9.9";
    d.ripoints = 2;
    d.rifirst = 1.0526315789473684, d.rilast = 1.0601503759398496, d.ristep = 0.0075187969924812;
    d.minrad = 4900, d.maxrad = 5100;
    d.vlow = 0.0015, d.vhigh = 1.0 / 595;
    d.medium = {1.00027, -0.0};
    d.modes = layout.modes;
    // Two values of t, six modes and eight values for each give the 96 expected in the text below.
    d.values = 2 * 6 * 8;
    d.digest = modetabledigest(table, layout.modes, 2);
    const std::string text = descriptiontext(d);
    EXPECT_EQ(text.substr(0, text.find("ri_first")),
              "velmora mode table\nformat 1\nprogram 9.9.9\nri_points 2\n");
    // The empty order 3 still gets its line, 9 to 8, so the ranges read back complete.
    EXPECT_NE(text.find("\nmode_numbers 3 9 8\nvalues 96\ndigest sha256 "), std::string::npos) << text;
    dir.write("t.info", text);
    const ModeTableDescription read = readdescription(dir.file("t.info"));
    // Comparing the regenerated text covers all the fields it contains at once, the digest among
    // them.
    EXPECT_EQ(descriptiontext(read), text);
    EXPECT_TRUE(std::signbit(read.medium[1]));

    const std::string digest = d.digest;
    ModeTable other = table;
    // One step to the neighbouring double is the smallest change possible, and it must already
    // alter the digest.
    other(1, 10, 1, 0, 1) = std::nextafter(other(1, 10, 1, 0, 1), 1e300);
    EXPECT_NE(modetabledigest(other, layout.modes, 2), digest);
    other = table;
    other(0, 9, 3, 0, 1) = 123; // outside the stored entries (order 3 has no mode)
    EXPECT_EQ(modetabledigest(other, layout.modes, 2), digest);
    table(1, 10, 1, 0, 1) = std::numeric_limits<wp>::quiet_NaN();
    // This NaN differs from the other in sign and kind, yet must give the same digest. The table
    // also still holds the 123 outside the stored entries.
    other(1, 10, 1, 0, 1) = -std::numeric_limits<wp>::signaling_NaN();
    EXPECT_EQ(modetabledigest(other, layout.modes, 2), modetabledigest(table, layout.modes, 2));

    // A damaged description names its line.
    dir.write("bad.info", text.substr(0, text.find("radius")) + "radius 4900 many\n");
    try {
        readdescription(dir.file("bad.info"));
        ADD_FAILURE() << "no error";
    } catch (const InputOutputError& error) {
        // Searching backwards from position 0 can match just at the start, so this tests a prefix
        // and lets the message continue after it.
        EXPECT_EQ(std::string(error.what())
                      .rfind(dir.file("bad.info") + ": line 8: 'many' is not a real number", 0),
                  0u)
            << error.what();
    }
}

} // namespace
} // namespace velmora

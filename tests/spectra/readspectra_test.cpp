// The three formats of spectra read the same frames, and their bad inputs end with a message naming
// the file, the line or dataset and the column.
#include "core/errors.hpp"
#include "spectra/spectra.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Feeds readspectra with stored sample files and with small files written on the spot, then checks
// either the spectra it returns or the text of the exception it throws. The helper refusal turns
// that exception into a string, so tables of bad inputs can be run through one loop. HDF5 inputs
// come from writehdf5, which builds a file from a list of dataset descriptions. Tests that write
// files hold their own temporary directory, so they share no state beyond this path.
const std::string data = std::string(VELMORA_TEST_DATA) + "/spectra/";

// The message of the refusal of `path`, or "" when it is read.
std::string refusal(const std::string& path, const SpectraNames& names = {}) {
    // Only InputOutputError becomes text. Another exception type escapes and fails the test, so
    // the class of the error is checked along with its wording.
    try {
        readspectra(path, names);
    } catch (const InputOutputError& error) {
        return error.what();
    }
    return "";
}

TEST(ReadSpectra, TheThreeFormatsHoldTheSameFrames) {
    // small.txt, small/ and small.h5 were written from the same values (tools/make_spectra.py): the
    // text ones with 7 significant digits, the HDF5 one as float32.
    const Spectra matrix = readspectra(data + "small.txt");
    const Spectra folder = readspectra(data + "small");
    const Spectra hdf5 = readspectra(data + "small.h5");
    for (const Spectra* s : {&matrix, &folder, &hdf5}) {
        // ASSERT rather than EXPECT, because the lines below index three frames and would run past
        // the end of a shorter vector.
        ASSERT_EQ(s->frames.size(), 3u) << s->source;
        // Axes are stored apart from the frames. In the folder each frame's file brings its own
        // wavelength column, so equal columns must be merged into one axis to pass here.
        EXPECT_EQ(s->axes.size(), 1u) << s->source << ": the frames share one axis";
        EXPECT_EQ(s->frames[0].number, 4);
        EXPECT_EQ(s->frames[1].number, 7);
        EXPECT_EQ(s->frames[2].number, 9);
        ASSERT_EQ(s->axes[0].size(), 200u);
        // Wavelengths must be identical doubles in all three formats, while the intensities below
        // get a tolerance.
        EXPECT_EQ(s->axes[0], matrix.axes[0]) << s->source;
        // The tolerance covers both roundings: 7 significant digits are off by at most 5e-7
        // relative and float32 by about 6e-8, together below 1e-6.
        for (std::size_t f = 0; f < 3; ++f)
            for (std::size_t i = 0; i < 200; ++i)
                ASSERT_NEAR(s->frames[f].intensity[i], matrix.frames[f].intensity[i],
                            1e-6 * std::abs(matrix.frames[f].intensity[i]))
                    << s->source << " frame " << f << " pixel " << i;
    }
}

TEST(ReadSpectra, TextMatrixSyntax) {
    testing::TempDir dir;
    // Commas with blanks, a byte-order mark, comments, blank lines, CR LF, a trailing separator, NaN,
    // decreasing wavelengths, frames numbered by the header in any order.
    const Spectra a = readspectra(dir.write("a.csv", "\xEF\xBB\xBFwavelength, 12, 3\r\n# a comment\r\n\r\n"
                                                     "602.5, 1, 2,\r\n601.5, NaN, 4\r\n600, +5e0, 6\r\n"));
    // The separator ending the row "602.5, 1, 2," opens no further column, so two frames are
    // expected and not three.
    ASSERT_EQ(a.frames.size(), 2u);
    // Frames are sorted by number, and the intensities move with them: the header says 12, 3, so
    // frame 3, the last column, comes first with 2, 4, 6.
    EXPECT_EQ(a.frames[0].number, 3);
    EXPECT_EQ(a.frames[1].number, 12);
    // The axis keeps the decreasing order of the file; only frames are sorted.
    EXPECT_EQ(a.axes[0], (std::vector<wp>{602.5, 601.5, 600}));
    EXPECT_EQ(a.frames[0].intensity, (std::vector<wp>{2, 4, 6}));
    // NaN is accepted as an intensity, whereas Infinity is refused. It needs isnan because NaN
    // compares unequal to itself, so a vector comparison would fail.
    EXPECT_TRUE(std::isnan(a.frames[1].intensity[1]));
    // Without a header the columns are frames 1, 2, ...; tabs and runs of blanks separate too.
    const Spectra b = readspectra(dir.write("b.txt", "1\t2\t3\n2\t5\t6\n"));
    ASSERT_EQ(b.frames.size(), 2u);
    EXPECT_EQ(b.frames[1].number, 2);
    // Leading blanks make no empty first cell: the 1 is still the wavelength and the 2 the
    // intensity.
    const Spectra c = readspectra(dir.write("c.txt", "  1   2\n 2 5\n"));
    EXPECT_EQ(c.frames[0].intensity, (std::vector<wp>{2, 5}));
}

TEST(ReadSpectra, BadTextIsRefusedNamingLineAndColumn) {
    testing::TempDir dir;
    // Each message is a fragment to be found in the full text. In "601,," one trailing separator
    // is dropped, which leaves two cells with the second empty; hence an empty cell is reported
    // and not a wrong count. The first two wavelengths set the direction: after 600, 601 the value
    // 600.5 is refused, though decreasing axes are valid in themselves.
    const struct {
        const char* content;
        const char* message;
    } cases[] = {
        {"", "holds no spectrum"},
        {"# only a comment\n", "holds no spectrum"},
        {"600\n601\n", "line 1: one column, but a spectrum needs"},
        {"600,1,2\n601,3\n", "line 2: 2 cells, but line 1 has 3"},
        {"600,1\n601,x1\n", "line 2, column 2: \"x1\" is not a number"},
        {"600,1\n601,,\n", "line 2, column 2: the cell is empty"},
        {"600,1,2\n601,,3\n", "line 2, column 2: the cell is empty"},
        {"600,1\n601,Infinity\n", "line 2, column 2: intensity Infinity is not a finite number"},
        {"600,1\n-601,1\n", "line 2, column 1: wavelength -601 is not a positive finite number"},
        {"600,1\n601,1\n601,1\n",
         "line 3, column 1: wavelength 601 after 601, but the wavelengths must not repeat"},
        {"600,1\n601,1\n600.5,1\n",
         "line 3, column 1: wavelength 600.5 after 601, but the wavelengths must keep increasing"},
        {"nm,a\n600,1\n", "line 1, column 2: \"a\" is not a frame number"},
        {"nm,0\n600,1\n", "line 1, column 2: frame number 0 is not a whole number from 1"},
        {"nm,2.5\n600,1\n", "line 1, column 2: frame number 2.5 is not a whole number from 1"},
        {"nm,3,3\n600,1,2\n", "frame 3 twice: column 2 and column 3"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.write("bad.txt", c.content);
        const std::string message = refusal(file);
        // Searching backwards from position 0 can match only at the start, so this demands that
        // the message begins with the path.
        EXPECT_EQ(message.rfind(file + ": ", 0), 0u) << c.content << " -> " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.content << " -> " << message;
    }
    EXPECT_NE(refusal(dir.file("missing.txt")).find("missing.txt: cannot be read"), std::string::npos);
}

TEST(ReadSpectra, FolderOfFrames) {
    testing::TempDir dir;
    const std::string folder = dir.file("frames");
    std::filesystem::create_directory(folder);
    // The number comes from the last group of digits in the name, so "run2_frame0010" is frame 10
    // and not 2. The header cell "counts" is accepted here, while a matrix needs a frame number in
    // that place.
    dir.write("frames/run2_frame0010.txt", "nm,counts\n600,1\n601,2\n");
    dir.write("frames/run2_frame0002.txt", "600,3\n601,4\n");
    // This content would not parse as a spectrum, so the read succeeds only if names starting with
    // a dot are passed over.
    dir.write("frames/.hidden", "not read");
    const Spectra s = readspectra(folder);
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(s.frames[0].number, 2);
    EXPECT_EQ(s.frames[1].number, 10);
    EXPECT_EQ(s.axes.size(), 1u);

    // Each its own folder, so that one fault is found at a time.
    const struct {
        const char* name;
        const char* content;
        const char* message;
    } cases[] = {
        {"notes.txt", "600,1\n", "notes.txt: its name holds no digits"},
        {"frame_0.txt", "600,1\n", "frame_0.txt: the last digits of its name: frame number 0 is not a whole"},
        {"f3.txt", "600,1,2\n", "f3.txt: line 1: 3 columns, but a frame's file has two"},
        {"f2.txt", "600,1\n600,2\n", "f2.txt: line 2, column 1: wavelength 600 after 600"},
    };
    int k = 0;
    for (const auto& c : cases) {
        // The counter is raised here and reused unchanged below, so both files land in the folder
        // just created.
        const std::string sub = dir.file("case" + std::to_string(++k));
        std::filesystem::create_directory(sub);
        // A valid neighbour with a number that none of the cases uses, so a refusal can only stem
        // from the second file.
        dir.write("case" + std::to_string(k) + "/frame_1.txt", "600,1\n601,2\n");
        dir.write("case" + std::to_string(k) + "/" + c.name, c.content);
        EXPECT_NE(refusal(sub).find(c.message), std::string::npos) << c.name << " -> " << refusal(sub);
    }
    const std::string twice = dir.file("twice");
    std::filesystem::create_directory(twice);
    dir.write("twice/a_7.txt", "600,1\n");
    dir.write("twice/b_07.txt", "600,1\n");
    // The whole message is compared, including the order of the two names. Directory iteration has
    // no specified order, so the reader must not depend on it.
    EXPECT_EQ(refusal(twice), twice + ": frame 7 twice: a_7.txt and b_07.txt");
    const std::string empty = dir.file("empty");
    std::filesystem::create_directory(empty);
    EXPECT_EQ(refusal(empty), empty + ": holds no file of a spectrum");
}

// An HDF5 file with the given datasets: each a name, its dimensions and its values (as double, or as
// a fixed-length string dataset when `text` is set).
struct DatasetSpec {
    std::string name;
    std::vector<hsize_t> dims;
    // Must hold as many values as the product of dims, since H5Dwrite reads that many from the
    // buffer. It is ignored when text is set.
    std::vector<double> values;
    bool text = false;
};

std::string writehdf5(const testing::TempDir& dir, const std::string& name,
                      const std::vector<DatasetSpec>& sets) {
    const std::string path = dir.file(name);
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    for (const DatasetSpec& set : sets) {
        const hid_t space = H5Screate_simple(static_cast<int>(set.dims.size()), set.dims.data(), nullptr);
        // Both branches copy the predefined type, because those types are immutable: only a copy
        // can be resized or closed.
        const hid_t type = set.text ? H5Tcopy(H5T_C_S1) : H5Tcopy(H5T_NATIVE_DOUBLE);
        if (set.text) H5Tset_size(type, 4);
        const hid_t dataset =
            H5Dcreate2(file, set.name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        if (set.text) {
            // Four bytes for each element, matching the size set above: dimensions 2 x 3 give 6
            // strings and a buffer of 24 characters.
            hsize_t count = 1;
            for (hsize_t d : set.dims) count *= d;
            const std::string blank(4 * count, 'a');
            H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, blank.data());
        } else {
            H5Dwrite(dataset, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, set.values.data());
        }
        // Handles are closed in every round and the file last. HDF5 keeps a file open while
        // objects in it are open, and the tests read the same path right afterwards.
        H5Dclose(dataset);
        H5Tclose(type);
        H5Sclose(space);
    }
    H5Fclose(file);
    return path;
}

TEST(ReadSpectra, Hdf5DatasetsAndTheirRefusals) {
    testing::TempDir dir;
    const DatasetSpec wavelength{"/wavelength", {3}, {600, 601, 602}};
    const DatasetSpec intensity{"/intensity", {2, 3}, {1, 2, 3, 4, 5, 6}};

    // Without /frame the rows are frames 1, 2; a single spectrum may be one-dimensional; other
    // names are taken when given.
    const Spectra plain = readspectra(writehdf5(dir, "plain.h5", {wavelength, intensity}));
    ASSERT_EQ(plain.frames.size(), 2u);
    EXPECT_EQ(plain.frames[1].number, 2);
    // Rows are frames and the last dimension is the pixel, so the second row of 2 x 3 values is 4,
    // 5, 6.
    EXPECT_EQ(plain.frames[1].intensity, (std::vector<wp>{4, 5, 6}));
    const Spectra one = readspectra(writehdf5(dir, "one.h5", {wavelength, {"/intensity", {3}, {7, 8, 9}}}));
    EXPECT_EQ(one.frames.size(), 1u);
    SpectraNames names{"/nm", "/counts", "/id"};
    const Spectra renamed = readspectra(
        writehdf5(
            dir, "renamed.h5",
            {{"/nm", {3}, {600, 601, 602}}, {"/counts", {2, 3}, {1, 2, 3, 4, 5, 6}}, {"/id", {2}, {8, 5}}}),
        names);
    // The ids 8, 5 belong to rows 1 and 2; after sorting, frame 5 comes first and brings row 2
    // with it. The ids are stored as doubles, so whole numbers in a floating-point dataset must be
    // accepted.
    EXPECT_EQ(renamed.frames[0].number, 5);
    EXPECT_EQ(renamed.frames[0].intensity, (std::vector<wp>{4, 5, 6}));

    // The pixel count 3 is taken from /wavelength, so six intensities shaped 3 x 2 are refused
    // although their number fits. Rows, pixels and entries are counted from 1: -INFINITY is the
    // fifth value, which is row 2, pixel 2.
    const struct {
        std::vector<DatasetSpec> sets;
        const char* message;
    } cases[] = {
        {{intensity}, "has no dataset /wavelength (the wavelength of every pixel)"},
        {{wavelength}, "has no dataset /intensity"},
        {{wavelength, {"/intensity", {3, 2}, {1, 2, 3, 4, 5, 6}}},
         "dataset /intensity has the shape (3 x 2), but it must be (frames x 3)"},
        {{{"/wavelength", {1, 3}, {600, 601, 602}}, intensity}, "dataset /wavelength has the shape (1 x 3)"},
        {{wavelength, {"/intensity", {2, 3}, {}, true}}, "dataset /intensity does not hold numbers"},
        {{wavelength, intensity, {"/frame", {3}, {1, 2, 3}}}, "dataset /frame has the shape (3)"},
        {{wavelength, intensity, {"/frame", {2}, {1, -2}}}, "dataset /frame, entry 2: frame number -2"},
        {{wavelength, intensity, {"/frame", {2}, {4, 4}}}, "frame 4 twice: row 1 of /intensity and row 2"},
        {{{"/wavelength", {3}, {600, 602, 601}}, intensity},
         "dataset /wavelength, pixel 3: wavelength 601 after 602"},
        {{wavelength, {"/intensity", {2, 3}, {1, 2, 3, 4, -INFINITY, 6}}},
         "dataset /intensity, row 2, pixel 2: intensity -Infinity is not a finite number"},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string path = writehdf5(dir, "bad" + std::to_string(++k) + ".h5", c.sets);
        const std::string message = refusal(path);
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << " -> " << message;
    }
}

} // namespace
} // namespace velmora

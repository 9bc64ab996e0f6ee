/*
 * Checks how the two legacy files become settings, and the message when they cannot. Each test
 * edits the lines of a good pair of files, and read() writes them to the working directory, where
 * readinput() looks for them under their fixed names. The second file is read only if adv in the
 * first is 1. Files stay on disk between the reads of one test, so the order of cases matters
 * wherever a file has to be absent.
 */
#include "readandwrite/readinput.hpp"

#include "core/errors.hpp"
#include "support/parameterfiles.hpp"
#include "support/workingdir.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// GoogleTest builds a new object for each test, so edits to the lines and files left in the
// directory do not reach the next one.
class ReadInputTest : public ::testing::Test {
  protected:
    // Writes the two files (advanced.in only when it has lines) and reads them.
    Settings read(const char* lineend = "\r\n") {
        // A cleared list writes nothing, which is how a file is made to be absent. It does not
        // delete what an earlier read() in the same test has written.
        if (files.parameters.size() > 1)
            dir.write("parameters.in", testing::ParameterFiles::text(files.parameters, lineend));
        if (files.advanced.size() > 1)
            dir.write("advanced.in", testing::ParameterFiles::text(files.advanced, lineend));
        return readinput();
    }

    // Returns the message of the expected error. If none comes, the test is marked as failed and
    // the empty text makes the caller's comparison fail as well.
    std::string failure() {
        try {
            read();
        } catch (const InputOutputError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no read error";
        return "";
    }

    testing::WorkingDir dir;
    testing::ParameterFiles files;
};

TEST_F(ReadInputTest, EverySettingOfBothFilesAsRead) {
    for (const char* lineend : {"\r\n", "\n"}) {
        const Settings run = read(lineend);
        EXPECT_EQ(run.peaklistname, "peaks.txt");
        EXPECT_EQ(run.basename, "results");
        EXPECT_EQ(run.sframe, 2);
        EXPECT_EQ(run.fframe, 9);
        EXPECT_EQ(run.iframe, 1);
        EXPECT_EQ(run.minrad, 3000);
        EXPECT_EQ(run.maxrad, 4000);
        EXPECT_EQ(run.irad, 2);
        EXPECT_EQ(run.minri, 1.40);
        EXPECT_EQ(run.maxri, 1.50);
        EXPECT_EQ(run.iri, 0.001);
        EXPECT_EQ(run.mindis, -20);
        EXPECT_EQ(run.maxdis, 20);
        EXPECT_EQ(run.idis, 2);
        EXPECT_EQ(run.lambda0, 600);
        EXPECT_EQ(run.minl, 1);
        EXPECT_EQ(run.maxl, 3);
        EXPECT_EQ(run.k, 2);
        EXPECT_EQ(run.ks, 1);
        // One coefficient more than ks.
        EXPECT_EQ(run.medri, (std::vector<wp>{1.33, 1e-3}));
        EXPECT_EQ(run.adv, 1);
        EXPECT_EQ(run.fred, 1);
        EXPECT_EQ(run.radfact, 0.02);
        EXPECT_EQ(run.rifact, 0.03);
        EXPECT_EQ(run.fcau, 0);
        EXPECT_EQ(run.jsw, 1);
        EXPECT_EQ(run.tableshort, 550);
        EXPECT_EQ(run.tablelong, 650);
        EXPECT_EQ(run.fknown, 0);
        EXPECT_EQ(run.grdsearch, 0);
        // The origin keeps the file and line of each item under its own name, for later messages.
        // The numbers must be the same for both line ends.
        EXPECT_EQ(run.origin.at("maxl").line, 13);
        EXPECT_EQ(run.origin.at("maxl").file, "parameters.in");
        EXPECT_EQ(run.origin.at("jsw").file, "advanced.in");
        EXPECT_EQ(run.origin.at("jsw").line, 14);
    }
}

TEST_F(ReadInputTest, FileNamesUnquotedAndQuoted) {
    // One character over the limit: the name is cut to 100, and the trailing blanks do not count.
    files.parameters[4] = std::string(101, 'b') + "  ";
    EXPECT_EQ(read().basename, std::string(100, 'b'));

    files.parameters[3] = "my peaks.txt";
    // Without quotes a name ends at the first blank, so "my peaks.txt" gives "my". Quotes keep the
    // blank, and what follows the closing quote is ignored.
    files.parameters[4] = "\"my results\" base name";
    const Settings run = read();
    EXPECT_EQ(run.peaklistname, "my");
    EXPECT_EQ(run.basename, "my results");
}

TEST_F(ReadInputTest, MediumCoefficientsSpreadOverLines) {
    // ks = 2 asks for three coefficients.
    files.parameters[19] = "2";
    // The reader goes on over blank lines until it has all three, takes the comma as a separator
    // and ignores the rest of the last line.
    files.parameters[20] = "1.3\n\n   \n0.1,\n0.01 and a comment";
    const Settings run = read();
    EXPECT_EQ(run.medri, (std::vector<wp>{1.3, 0.1, 0.01}));
    EXPECT_EQ(run.grdsearch, 0);
    EXPECT_EQ(run.origin.at("adv").line, 27);
}

TEST_F(ReadInputTest, AdvancedFileOnlyWhenAdvIsOne) {
    files.advanced[20] = "1";
    files.parameters[23] = "2";
    const Settings run = read();
    // The advanced file on disk turns several options on, so a sum of 0 shows that with adv = 2 it
    // was not read.
    EXPECT_EQ(run.fred + run.fcau + run.jsw + run.fknown + run.grdsearch, 0);
    EXPECT_EQ(run.origin.count("jsw"), 0u);
    files.advanced.clear();
    files.parameters[23] = "0";
    EXPECT_EQ(read().jsw, 0);
}

TEST_F(ReadInputTest, ReadErrorsNameFileLineAndItem) {
    files.parameters.clear();
    files.advanced.clear();
    EXPECT_EQ(failure(), "parameters.in: cannot open: No such file or directory");

    files = testing::ParameterFiles();
    // Must come before the cases below, which write advanced.in to the directory.
    files.advanced.clear();
    EXPECT_EQ(failure(), "advanced.in: cannot open: No such file or directory");

    // A group left short takes the caption that follows as its value.
    files = testing::ParameterFiles();
    files.parameters[11] = "-20 20";
    EXPECT_EQ(failure(), "parameters.in: line 12: idis: 'mode' is not a real number");

    files = testing::ParameterFiles();
    files.parameters[13] = "1 3.0";
    EXPECT_EQ(failure(), "parameters.in: line 13: maxl: '3.0' is not an integer");

    files = testing::ParameterFiles();
    // The last line left is 22, and the end of the file is reported as the line after it.
    files.parameters.resize(23);
    EXPECT_EQ(failure(), "parameters.in: line 23: end of file while reading adv");

    files = testing::ParameterFiles();
    files.advanced[14] = "1 550";
    files.advanced.resize(16);
    EXPECT_EQ(failure(),
              "advanced.in: line 16: end of file while reading longer wavelength of the stored table");

    files = testing::ParameterFiles();
    // Label lines carry no value but must still exist, so running out at one is an error too.
    files.advanced.resize(12);
    EXPECT_EQ(failure(), "advanced.in: line 12: end of file while reading a label line");
}

} // namespace
} // namespace velmora

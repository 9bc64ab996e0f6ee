#include "readandwrite/readinput.hpp"

#include "readandwrite/errors.hpp"
#include "support/parameterfiles.hpp"
#include "support/workingdir.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace velmora {
namespace {

class ReadInputTest : public ::testing::Test {
  protected:
    // Writes the two files (advanced.in only when it has lines) and reads them.
    RunParameters read(const char* lineend = "\r\n") {
        if (files.parameters.size() > 1)
            dir.write("parameters.in", testing::ParameterFiles::text(files.parameters, lineend));
        if (files.advanced.size() > 1)
            dir.write("advanced.in", testing::ParameterFiles::text(files.advanced, lineend));
        RunParameters run;
        notices.str("");
        readinput(run, notices);
        return run;
    }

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
    std::ostringstream notices;
};

TEST_F(ReadInputTest, EverySettingOfBothFiles) {
    for (const char* lineend : {"\r\n", "\n"}) {
        RunParameters run = read(lineend);
        EXPECT_EQ(run.peaklistname, "peaks.txt");
        EXPECT_EQ(run.outputname, "results.txt");
        EXPECT_EQ(run.altoutputname, "results-IndexAndRadius.txt");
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
        EXPECT_EQ(run.v0, 1 / 600.0);
        EXPECT_EQ(run.minl, 1);
        EXPECT_EQ(run.maxl, 3);
        EXPECT_EQ(run.k, 2);
        EXPECT_EQ(run.ks, 1);
        EXPECT_EQ(run.medri, (std::vector<wp>{1.33, 1e-3}));
        EXPECT_EQ(run.fred, 1);
        EXPECT_EQ(run.radfact, 0.02);
        EXPECT_EQ(run.rifact, 0.03);
        EXPECT_EQ(run.fcau, 0);
        EXPECT_EQ(run.jsw, 1);
        // The medium RI divides the vacuum wavenumbers of the stored table's range.
        const wp shorter = 1 / 550.0, longer = 1 / 650.0;
        EXPECT_EQ(run.jswmax, shorter / (1.33 + 1e-3 * shorter));
        EXPECT_EQ(run.jswmin, longer / (1.33 + 1e-3 * longer));
        EXPECT_EQ(run.fknown, 0);
        EXPECT_EQ(run.grdsearch, 0);
        EXPECT_EQ(notices.str(), "");
        EXPECT_EQ(run.valueline.at("maxl"), 13);
    }
}

TEST_F(ReadInputTest, ReferenceWavenumber) {
    const struct {
        const char* lambda0;
        wp v0;
    } cases[] = {{"-1", -1}, {"0", 0}, {"500", 0.002}, {"-2", -0.5}, {"5D2", 0.002}};
    for (const auto& c : cases) {
        files.parameters[16] = c.lambda0;
        EXPECT_EQ(read().v0, c.v0) << c.lambda0;
    }
}

TEST_F(ReadInputTest, ResultsFileNames) {
    files.parameters[4] = std::string(96, 'a');
    RunParameters run = read();
    EXPECT_EQ(run.outputname, std::string(96, 'a') + ".txt");
    EXPECT_EQ(run.altoutputname, std::string(96, 'a') + "-IndexAndRadius.txt");
    files.parameters[4] = std::string(97, 'b');
    run = read();
    EXPECT_EQ(run.outputname, std::string(97, 'b') + ".tx");
    EXPECT_EQ(run.altoutputname, std::string(97, 'b') + "-IndexAndRadius.tx");

    files.parameters[3] = "my peaks.txt";
    files.parameters[4] = "\"my results\" base name";
    run = read();
    EXPECT_EQ(run.peaklistname, "my");
    EXPECT_EQ(run.outputname, "my results.txt");
    EXPECT_EQ(run.altoutputname, "my results-IndexAndRadius.txt");
}

TEST_F(ReadInputTest, MediumCoefficientsSpreadOverLines) {
    files.parameters[19] = "2";
    files.parameters[20] = "1.3\n\n   \n0.1,\n0.01 and a comment";
    RunParameters run = read();
    EXPECT_EQ(run.medri, (std::vector<wp>{1.3, 0.1, 0.01}));
    EXPECT_EQ(run.grdsearch, 0);
    EXPECT_EQ(run.valueline.at("adv"), 27);
}

TEST_F(ReadInputTest, AdvancedFileOnlyWhenAdvIsOne) {
    files.advanced[20] = "1";
    files.parameters[23] = "2";
    RunParameters run = read();
    EXPECT_EQ(run.fred + run.fcau + run.jsw + run.fknown + run.grdsearch, 0);
    EXPECT_EQ(notices.str(), "");
    files.advanced.clear();
    files.parameters[23] = "0";
    EXPECT_EQ(read().jsw, 0);
}

TEST_F(ReadInputTest, ConsistencyRulesAndNotices) {
    const char* degree = "k>3 is currently not implemented, will instead use k=3.\r\n";
    const char* grid =
        "Using a simple grid search. Options such 'Modes are known' and 'Reduced Search' are "
        "turned off.\r\nFor the grid search k is always equal to one and the RI function is simply "
        "m0 + m1*(v-v0).\r\n";

    files.parameters[15] = "5";
    RunParameters run = read();
    EXPECT_EQ(run.k, 3);
    EXPECT_EQ(notices.str(), degree);

    // The degree notice comes first; the grid search then sets k to 1 and turns the other
    // options off, and keeps v0 although the Cauchy form is asked for.
    files.advanced[11] = "1";
    files.advanced[17] = "1";
    files.advanced[20] = "1";
    run = read();
    EXPECT_EQ(notices.str(), std::string(degree) + grid);
    EXPECT_EQ(run.k, 1);
    EXPECT_EQ(run.fred, 0);
    EXPECT_EQ(run.fknown, 0);
    EXPECT_EQ(run.fcau, 0);
    EXPECT_EQ(run.v0, 1 / 600.0);

    // k 0 collapses the dispersion range and turns the reduced search off, even when the grid
    // search then sets k to 1.
    files.parameters[15] = "0";
    run = read();
    EXPECT_EQ(notices.str(), grid);
    EXPECT_EQ(run.k, 1);
    EXPECT_EQ(run.mindis, 0);
    EXPECT_EQ(run.maxdis, 0);
    EXPECT_EQ(run.idis, 1);

    files.advanced[20] = "0";
    run = read();
    EXPECT_EQ(run.v0, 0); // the Cauchy form expands about zero
    EXPECT_EQ(run.fred, 0);
    EXPECT_EQ(run.k, 0);
    EXPECT_EQ(notices.str(), "");
}

TEST_F(ReadInputTest, ReadErrorsNameFileLineAndItem) {
    files.parameters.clear();
    files.advanced.clear();
    EXPECT_EQ(failure(), "parameters.in: cannot open: No such file or directory");

    files = testing::ParameterFiles();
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
    files.parameters.resize(23);
    EXPECT_EQ(failure(), "parameters.in: line 23: end of file while reading adv");

    files = testing::ParameterFiles();
    files.advanced[14] = "1 550";
    files.advanced.resize(16);
    EXPECT_EQ(failure(),
              "advanced.in: line 16: end of file while reading longer wavelength of the stored table");

    files = testing::ParameterFiles();
    files.advanced.resize(12);
    EXPECT_EQ(failure(), "advanced.in: line 12: end of file while reading a label line");
}

TEST(Ris, PolynomialInIncreasingPowers) {
    EXPECT_EQ(ris({1.33}, 0, 0.0), 1.33);
    EXPECT_EQ(ris({1.33}, 0, 1e300), 1.33);
    EXPECT_EQ(ris({2, 0.5, 0.25}, 2, 4.0), 2 + 0.5 * 4 + 0.25 * 16);
    EXPECT_EQ(ris({1.5, 0, 0, 2}, 3, 0.1), 1.5 + 2 * (0.1 * 0.1 * 0.1));
}

} // namespace
} // namespace velmora

#include "readandwrite/formatinput.hpp"

#include "readandwrite/errors.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace velmora {
namespace {

using testing::TempDir;

struct Read {
    PeakList list;
    wp minri = 1.4, maxri = 1.6, iri = 0.01;
    std::string notices;
};

Read readlist(const TempDir& dir, const std::string& content, int fknown = 0, std::vector<wp> medri = {1.0}) {
    Read r;
    std::ostringstream notices;
    r.list = formatinput(dir.write("peaks.txt", content), fknown, static_cast<int>(medri.size()) - 1, medri,
                         r.minri, r.maxri, r.iri, notices);
    r.notices = notices.str();
    return r;
}

std::vector<int> counts(const PeakList& list) {
    std::vector<int> c;
    for (const PeakList::Frame& f : list.nmodes) c.push_back(f.count);
    return c;
}

std::vector<int> starts(const PeakList& list) {
    std::vector<int> s;
    for (const PeakList::Frame& f : list.nmodes) s.push_back(f.start);
    return s;
}

TEST(Formatinput, GroupsThePeaksByFrame) {
    TempDir dir;
    // Blank lines anywhere, comma or tab separators, a further column and no final line end.
    Read r = readlist(dir, "\n1 500\r\n1.0, 400 17\n\n  \n1.9\t250\n3 800\n3.7 1000 intensity\n\n \n");
    EXPECT_EQ(r.list.nmax, 5);
    EXPECT_EQ(r.list.nframes, 3);
    EXPECT_EQ(counts(r.list), (std::vector<int>{3, 0, 2}));
    EXPECT_EQ(starts(r.list), (std::vector<int>{1, -1, 4}));
    EXPECT_EQ(r.list.obsmodes, (std::vector<wp>{1 / 500.0, 1 / 400.0, 1 / 250.0, 1 / 800.0, 1 / 1000.0}));
    EXPECT_TRUE(r.list.known.empty());
    EXPECT_EQ(r.notices, "");

    r = readlist(dir, "3 500\n3 501\n");
    EXPECT_EQ(counts(r.list), (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(starts(r.list), (std::vector<int>{-1, -1, 1}));

    r = readlist(dir, "1 500\n2.0 600\n2.9 700\n");
    EXPECT_EQ(counts(r.list), (std::vector<int>{1, 2}));
    EXPECT_EQ(r.list.nframes, 2);
}

TEST(Formatinput, WavenumbersAndRiRangeOnTheMediumScale) {
    TempDir dir;
    Read r = readlist(dir, "1 500\n1 600\n", 0, {1.33});
    EXPECT_NEAR(r.list.obsmodes[0], 0.00266, 1e-18);
    EXPECT_EQ(r.list.obsmodes[0], (1 / 500.0) * 1.33);
    EXPECT_NEAR(r.minri, 1.0526315789473684, 1e-15);
    EXPECT_NEAR(r.maxri, 1.2030075187969924, 1e-15);
    EXPECT_NEAR(r.iri, 0.0075187969924812, 1e-15);
    EXPECT_EQ(r.iri, (r.maxri - r.minri) / 20);

    // A dispersive medium: the lower end is divided by the larger RI, the upper end by the smaller.
    const std::vector<wp> medri{1.0, 100.0};
    r = readlist(dir, "1 500\n1 250\n", 0, medri);
    const wp v1 = 0.002 * (1 + 100 * 0.002), v2 = 0.004 * (1 + 100 * 0.004);
    EXPECT_EQ(r.minri, 1.4 / ris(medri, 1, v2));
    EXPECT_EQ(r.maxri, 1.6 / ris(medri, 1, v1));
}

TEST(Formatinput, SingleRiPointKeepsTheStep) {
    TempDir dir;
    Read r;
    std::ostringstream notices;
    r.minri = r.maxri = 1.5;
    r.iri = 0.01;
    formatinput(dir.write("peaks.txt", "1 500\n"), 0, 0, {1.25}, r.minri, r.maxri, r.iri, notices);
    EXPECT_EQ(r.minri, 1.2);
    EXPECT_EQ(r.iri, 0.01);
}

TEST(Formatinput, ReadsTheGivenAssignments) {
    TempDir dir;
    Read r = readlist(dir, "1 500 61 1 0\n1 510 60 2 1 9.5\n", 1);
    EXPECT_EQ(r.notices, "The mode assignments are being read from the input file.\r\n");
    EXPECT_EQ(r.list.known, (std::vector<std::array<int, 3>>{{61, 1, 0}, {60, 2, 1}}));
}

TEST(Formatinput, RejectsWhatTheRunCannotUse) {
    struct Case {
        const char* content;
        int fknown;
        const char* message; // a part of the message
    } cases[] = {
        {"", 0, "holds no peak"},
        {"\n  \n\n", 0, "holds no peak"},
        {"0.5 500\n", 0, "line 1: frame number 0.5 is below 1"},
        {"1 500\n-2 500\n", 0, "line 2: frame number -2 is below 1"},
        {"1 500\nNaN 500\n", 0, "line 2"},
        {"1 500\n3 500\n\n2 500\n", 0, "line 4: frame 2 follows frame 3"},
        {"1 500\n1 0\n", 0, "line 2: wavelength 0 is not a positive finite number"},
        {"1 -500\n", 0, "line 1: wavelength -500"},
        {"1 Inf\n", 0, "line 1: wavelength"},
        {"1 NaN\n", 0, "line 1: wavelength"},
        {"frame wavelength\n1 500\n", 0, "line 1"},
        {"1 500 60 101 0\n", 1, "line 1: mode order 101 lies outside 1..100"},
        {"1 500 60 0 0\n", 1, "line 1: mode order 0"},
        {"1 500 0 1 0\n", 1, "line 1: mode number 0 is below 1"},
        {"1 500 60 1 x\n", 1, "line 1"},
        {"1 500 60 1 0\n1 510 61 1\n", 1, "end of file"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        try {
            readlist(dir, c.content, c.fknown);
            ADD_FAILURE() << "accepted: " << c.content;
        } catch (const InputOutputError& error) {
            EXPECT_EQ(error.file(), dir.file("peaks.txt"));
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what() << " lacks " << c.message;
        }
    }
    std::ostringstream notices;
    wp minri = 1.4, maxri = 1.6, iri = 0.01;
    EXPECT_THROW(formatinput(dir.file("missing.txt"), 0, 0, {1.0}, minri, maxri, iri, notices),
                 InputOutputError);
}

TEST(Checkframes, FrameLoopMustStayInsideThePeakList) {
    struct Case {
        int sframe, fframe, iframe;
        bool accepted;
    } cases[] = {
        {1, -1, 1, true},  {2, 10, 3, true},    {10, 1, -1, true},   {10, -1, -1, true}, {5, 3, 1, true},
        {4, 1, 2, true},   {11, 10, 1, true}, // no pass at all
        {1, 11, 1, false}, {11, -1, -1, false}, {12, 11, -1, false}, {3, -5, -2, false}, {3, 0, -1, false},
    };
    for (const Case& c : cases) {
        RunParameters run;
        run.peaklistname = "peaks.txt";
        run.sframe = c.sframe, run.fframe = c.fframe, run.iframe = c.iframe;
        run.valueline["fframe"] = 6;
        if (c.accepted) {
            EXPECT_NO_THROW(checkframes(run, 10)) << c.sframe << " " << c.fframe << " " << c.iframe;
        } else {
            EXPECT_THROW(checkframes(run, 10), InputOutputError)
                << c.sframe << " " << c.fframe << " " << c.iframe;
        }
    }
    RunParameters run;
    run.peaklistname = "peaks.txt";
    run.sframe = 1, run.fframe = 12, run.iframe = 1;
    run.valueline["fframe"] = 6;
    try {
        checkframes(run, 10);
        ADD_FAILURE() << "fframe beyond the last frame accepted";
    } catch (const InputOutputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "parameters.in: line 6: fframe is 12, but the peak list peaks.txt ends with frame 10");
    }
}

} // namespace
} // namespace velmora

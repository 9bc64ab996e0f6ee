// The keyword file velmora.toml: the settings it gives (the same as those of the legacy files), the
// text velmora writes for them, and the message of every kind of fault, named by file, line, key
// and value; and the same keys given by name, read through the same checks.
#include "readandwrite/keywordfile.hpp"

#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "readandwrite/readinput.hpp"
#include "resonances/medium.hpp"
#include "support/parameterfiles.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The settings of testing::ParameterFiles as a keyword file, one entry per line (index = line).
std::vector<std::string> fixture() {
    // Entry 0 is a dummy that text() drops, so the index of an entry is its line number in the
    // file. The tests below put a fault in by replacing one entry and expect that same number in
    // the message, so adding or moving a line here means renumbering their cases.
    return {
        "",                                // (no line 0)
        "[files]",                         // 1
        "peak_list = \"peaks.txt\"",       // 2
        "results = \"results\"",           // 3
        "",                                // 4
        "[frames]",                        // 5
        "first_frame = 2",                 // 6
        "last_frame = 9",                  // 7
        "frame_step = 1",                  // 8
        "",                                // 9
        "[search]",                        // 10
        "radius_min = 3000",               // 11
        "radius_max = 4000.0",             // 12
        "radius_step = 2",                 // 13
        "ri_min = 1.40",                   // 14
        "ri_max = 1.50",                   // 15
        "ri_step = 0.001",                 // 16
        "dispersion_min = -20",            // 17
        "dispersion_max = 20",             // 18
        "dispersion_step = 2 # m1",        // 19
        "mode_order_min = 1",              // 20
        "mode_order_max = 3",              // 21
        "",                                // 22
        "[ri_function]",                   // 23
        "ri_degree = 2",                   // 24
        "reference_wavelength = 600",      // 25
        "",                                // 26
        "[medium]",                        // 27
        "medium_ri = [1.33, 1e-3]",        // 28
        "",                                // 29
        "[options]",                       // 30
        "reduced_search = true",           // 31
        "reduced_radius_halfwidth = 0.02", // 32
        "reduced_ri_halfwidth = 0.03",     // 33
        "",                                // 34
        "[mode_table]",                    // 35
        "mode_table = \"store\"",          // 36
        "mode_table_wavelength_min = 550", // 37
        "mode_table_wavelength_max = 650", // 38
    };
}

std::string text(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string all;
    for (std::size_t i = 1; i < lines.size(); ++i) all += lines[i] + end;
    return all;
}

// Every setting a run uses, equal in both.
void expectsame(const Settings& a, const Settings& b) {
    // Both names are compared as given in the file, before any folder is put in front. The fields
    // that tell how and where settings were read (adv, namewidth, folder, source, origin) are not
    // compared here, as they differ between the ways of reading; tests that care check them on
    // their own.
    EXPECT_EQ(a.peaklistname, b.peaklistname);
    EXPECT_EQ(a.basename, b.basename);
    EXPECT_EQ(std::vector<int>({a.sframe, a.fframe, a.iframe, a.minl, a.maxl, a.k, a.ks, a.fred, a.fcau,
                                a.jsw, a.fknown, a.grdsearch}),
              std::vector<int>({b.sframe, b.fframe, b.iframe, b.minl, b.maxl, b.k, b.ks, b.fred, b.fcau,
                                b.jsw, b.fknown, b.grdsearch}));
    // The reals are compared without tolerance: both readers must turn the same decimal text into
    // the same double. As -0.0 == 0.0, a lost sign goes unnoticed here, and a NaN in either would
    // count as a difference.
    EXPECT_EQ(std::vector<wp>({a.minrad, a.maxrad, a.irad, a.minri, a.maxri, a.iri, a.mindis, a.maxdis,
                               a.idis, a.lambda0, a.radfact, a.rifact, a.tableshort, a.tablelong}),
              std::vector<wp>({b.minrad, b.maxrad, b.irad, b.minri, b.maxri, b.iri, b.mindis, b.maxdis,
                               b.idis, b.lambda0, b.radfact, b.rifact, b.tableshort, b.tablelong}));
    EXPECT_EQ(a.medri, b.medri);
    EXPECT_EQ(a.modetablename, b.modetablename);
}

TEST(KeywordFile, GivesTheSettingsOfTheLegacyFiles) {
    testing::TempDir dir;
    const testing::ParameterFiles legacy;
    dir.write("parameters.in", testing::ParameterFiles::text(legacy.parameters));
    dir.write("advanced.in", testing::ParameterFiles::text(legacy.advanced));
    const Settings expected = readinput(dir.file("parameters.in"), dir.file("advanced.in"));
    // TOML itself knows only "\n" and "\r\n" as line ends, so the lone "\r" passes only if the
    // reader accepts it beyond the grammar.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const Settings read = readkeywordtext(text(fixture(), end), "data/velmora.toml");
        expectsame(read, expected);
        EXPECT_EQ(read.adv, 1);
        EXPECT_EQ(read.namewidth, 0u); // names are never cut
        // Relative names are taken from the file's folder.
        EXPECT_EQ(read.folder, "data");
        // The folder is kept apart from the name and joined only by path(), so peaklistname itself
        // stays "peaks.txt" and can be compared with the legacy setting.
        EXPECT_EQ(read.path(read.peaklistname), "data/peaks.txt");
    }
}

// Keys left out take the values of their absence: every frame, the options off, the table built.
TEST(KeywordFile, OptionalKeysLeftOut) {
    std::vector<std::string> lines = fixture();
    // Keeps entries 0 to 29, which cuts off [options] and [mode_table] together with their
    // headers.
    lines.resize(30);
    // Blanks the whole [frames] section, header included, and the three dispersion keys. Blanking
    // instead of erasing keeps the other entries at their line numbers.
    for (int line : {5, 6, 7, 8, 17, 18, 19}) lines[static_cast<std::size_t>(line)] = "";
    // Degree 0 is what allows the dispersion keys to be absent; with ri_degree = 2 the same text
    // would be refused for the missing dispersion_min.
    lines[24] = "ri_degree = 0";
    // A bare number, and an integer at that, counts as an array of one coefficient. That gives ks
    // = 0 below, one less than the number of coefficients.
    lines[28] = "medium_ri = 1";
    const Settings read = readkeywordtext(text(lines), "velmora.toml");
    // The last frame is -1 when its key is absent, the value that stands for no upper limit; the
    // first frame and the step are both 1.
    EXPECT_EQ(std::vector<int>({read.sframe, read.fframe, read.iframe, read.k, read.ks}),
              std::vector<int>({1, -1, 1, 0, 0}));
    EXPECT_EQ(std::vector<int>({read.fred, read.fcau, read.jsw, read.fknown, read.grdsearch}),
              std::vector<int>({0, 0, 0, 0, 0}));
    EXPECT_EQ(read.medri, std::vector<wp>{1.0});
    EXPECT_EQ(read.modetablename, "mode-table.dat");
    EXPECT_EQ(read.folder, "");
    // The defaults must also pass the checks of the resolve step, which reading alone does not
    // run.
    EXPECT_NO_THROW(validatesettings(read));
}

// The text velmora writes reads back to the very settings, and is written again unchanged.
TEST(KeywordFile, WrittenTextReadsBackUnchanged) {
    Settings odd = templatesettings();
    odd.basename = "with \"quotes\", a \\ and\ta tab";
    odd.medri = {1.00027, -0.0, 5e-324, 1e+300};
    odd.ks = 3;
    odd.minrad = 9223372036854775808.0; // written as a float, not an integer beyond int64
    odd.fcau = 1;
    odd.jsw = 2;
    odd.grdsearch = 1;
    odd.lengthunit = "µm";
    odd.lambda0 = 612.34567890123456;
    odd.referencekey = ReferenceKey::reference_wavelength;
    for (const Settings& settings : {templatesettings(), odd}) {
        const std::string written = keywordtext(settings, {"a note"});
        const Settings read = readkeywordtext(written, "velmora.toml");
        expectsame(read, settings);
        EXPECT_EQ(read.lengthunit, settings.lengthunit);
        EXPECT_EQ(read.referencekey, settings.referencekey);
        for (std::size_t j = 0; j < settings.medri.size(); ++j)
            EXPECT_EQ(std::signbit(read.medri[j]), std::signbit(settings.medri[j]));
        EXPECT_EQ(keywordtext(read, {"a note"}), written);
        EXPECT_NE(written.find("\n# a note\n"), std::string::npos);
        EXPECT_EQ(written.find('\r'), std::string::npos);
    }
    // Keys that only serve a switch that is off are left out at 0, their value when absent.
    Settings off = templatesettings();
    off.radfact = off.rifact = off.tableshort = off.tablelong = 0;
    const std::string written = keywordtext(off);
    for (const char* key :
         {"\nreduced_radius_halfwidth =", "\nreduced_ri_halfwidth =", "\nmode_table_wavelength_min ="})
        EXPECT_EQ(written.find(key), std::string::npos) << key;
    EXPECT_NE(written.find("\nreduced_search = false\n"), std::string::npos);
    expectsame(readkeywordtext(written, "velmora.toml"), off);
}

TEST(KeywordFile, FaultsNameTheFileTheLineTheKeyAndTheValue) {
    const struct {
        int line;
        const char* replacement; // "" removes the line's key; a line end inserts lines
        const char* message;     // after "data/velmora.toml: "
    } cases[] = {
        // Missing keys.
        {11, "", "missing key radius_min in section [search]"},
        {28, "", "missing key medium_ri in section [medium]"},
        {33, "", "missing key reduced_ri_halfwidth in section [options]; reduced_search = true needs it"},
        {38, "",
         "missing key mode_table_wavelength_max in section [mode_table]; mode_table = \"store\" needs it"},
        {17, "", "missing key dispersion_min in section [search]; it is needed unless ri_degree is 0"},
        // Unknown keys and sections, and keys out of their section.
        {12, "radius_mx = 4000",
         "line 12: unknown key radius_mx in section [search] (did you mean radius_max?)"},
        {33, "reduced_ri_halfwidth = 0.03\nverbose = true",
         "line 34: unknown key verbose in section [options]"},
        {30, "[option]", "line 30: unknown section [option] (did you mean options?)"},
        {8, "frame_step = 1\nri_degree = 1",
         "line 9: ri_degree belongs in section [ri_function], not [frames]"},
        {1, "peak_list = \"a.txt\"\n[files]", "line 1: peak_list belongs in section [files]"},
        // Values of the wrong type.
        {11, "radius_min = \"3000\"", "line 11: radius_min is \"3000\", but it must be a number"},
        // Shown element by element, whatever the numbers (the parser's own printing of 1e-300 is not
        // defined), and a date as what it is.
        {11, "radius_min = [1e-300, -2]", "line 11: radius_min is [ 1e-300, -2 ], but it must be a number"},
        {11, "radius_min = 1979-05-27", "line 11: radius_min is a date, but it must be a number"},
        {6, "first_frame = 2.0", "line 6: first_frame is 2.0, but it must be an integer"},
        {7, "last_frame = 3000000000",
         "line 7: last_frame is 3000000000, but it must lie within -2147483648..2147483647"},
        {31, "reduced_search = 1", "line 31: reduced_search is 1, but it must be true or false"},
        {2, "peak_list = 5", "line 2: peak_list is 5, but it must be a text in quotes"},
        {28, "medium_ri = \"1.33\"",
         "line 28: medium_ri is \"1.33\", but it must be a number or an array of numbers"},
        {28, "medium_ri = [1.33, \"x\"]",
         "line 28: medium_ri[1] is \"x\", but a coefficient must be a number"},
        // Values the key cannot take.
        {36, "mode_table = \"keep\"",
         "line 36: mode_table is \"keep\", but it must be \"build\", \"store\" or \"load\""},
        {24, "ri_degree = 1\nri_form = \"Cauchy\"",
         "line 25: ri_form is \"Cauchy\", but it must be \"series\" or \"cauchy\""},
        {28, "medium_ri = []", "line 28: medium_ri is [], but it must hold at least one coefficient"},
        {2, "peak_list = \"\"", "line 2: peak_list is \"\", but it must name a file"},
        {3, "results = \"results\"\n[units]\nlength_unit = \"\"",
         "line 5: length_unit is \"\", but it must not be empty"},
        // The checks of the resolve step, named as the keyword file names them.
        {21, "mode_order_max = 101",
         "line 21: mode_order_max is 101, but mode orders must lie within 1..100"},
        {20, "mode_order_min = 5", "line 20: mode_order_min is 5, but it must not exceed mode_order_max (3)"},
        {12, "radius_max = 2000", "line 12: radius_max is 2000, but it must not be below radius_min (3000)"},
        {16, "ri_step = -0.001", "line 16: ri_step is -0.001, but a grid step must be positive"},
        {8, "frame_step = 0", "line 8: frame_step is 0, but the frame step must not be 0"},
        {24, "ri_degree = -1",
         "line 24: ri_degree is -1, but the degree of the RI function must not be negative"},
        {28, "medium_ri = [1.33, -inf]",
         "line 28: medium_ri[1] is -Infinity, but a medium RI coefficient must be a finite number"},
        {25, "reference_wavelength = nan",
         "line 25: reference_wavelength is NaN, but the reference wavelength must be a finite number"},
        // The reference wavelength by one of its two keys.
        {25, "", "missing key reference_vacuum_wavelength in section [ri_function]"},
        {25, "reference_wavelength = 600\nreference_vacuum_wavelength = 600",
         "line 25: reference_wavelength and reference_vacuum_wavelength both give the reference wavelength, "
         "each on its own scale: keep one (reference_vacuum_wavelength, a vacuum wavelength like the peak "
         "list's)"},
        {25, "reference_vacuum_wavelength = -0.5",
         "line 25: reference_vacuum_wavelength is -0.5, but it must be a vacuum wavelength above 0, -1 (the "
         "mean wavenumber of each frame) or 0 (an expansion about v0 = 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> lines = fixture();
        lines[static_cast<std::size_t>(c.line)] = c.replacement;
        try {
            validatesettings(readkeywordtext(text(lines), "data/velmora.toml"));
            ADD_FAILURE() << "accepted";
        } catch (const InputOutputError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("data/velmora.toml: ") + c.message);
        }
    }
}

// reference_vacuum_wavelength is a vacuum wavelength, converted once by the medium's RI at it; the
// older reference_wavelength keeps its meaning on the medium's scale, and its run names the newer
// key with the vacuum wavelength that gives the same. -1 and 0 mean the same under both keys.
TEST(KeywordFile, TheReferenceWavelengthOnEitherScale) {
    const struct {
        const char* line; // line 25 of the fixture, in the dispersive medium 1.33 + 1e-3 v
        ReferenceKey key;
        wp vacuum; // the vacuum wavelength of the run's v0 (NaN: v0 is -1 or 0, given below)
        wp v0;
        const char* notice; // the start of the run's notice, or ""
    } cases[] = {
        {"reference_vacuum_wavelength = 600", ReferenceKey::reference_vacuum_wavelength, 600, 0, ""},
        {"reference_wavelength = 600", ReferenceKey::reference_wavelength, NAN, 1.0 / 600,
         "reference_wavelength 600 is read on the medium's scale, v0 = 1/600, unlike the vacuum wavelengths "
         "of the peak list: it is the vacuum wavelength 798.0007519 (600 times the medium's RI 1.33 there), "
         "which reference_vacuum_wavelength = "},
        {"reference_vacuum_wavelength = -1", ReferenceKey::reference_vacuum_wavelength, NAN, -1, ""},
        {"reference_wavelength = 0", ReferenceKey::reference_wavelength, NAN, 0,
         "reference_wavelength is the older name of reference_vacuum_wavelength, which means the same with 0 "
         "(an expansion about v0 = 0): write reference_vacuum_wavelength = 0 in its place."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = fixture();
        lines[25] = c.line;
        const Settings read = readkeywordtext(text(lines), "velmora.toml");
        EXPECT_EQ(read.referencekey, c.key);
        EXPECT_EQ(read.origin.at("lambda0").line, 25);
        const wp v0 = reconcile(read).v0;
        if (std::isnan(c.vacuum)) {
            EXPECT_EQ(v0, c.v0);
        } else {
            EXPECT_NEAR(vacuumwavenumber(read.medri, read.ks, v0), 1 / c.vacuum, 1e-15 / c.vacuum);
        }
        const std::string notice = referencenotice(read);
        EXPECT_EQ(notice.substr(0, std::string(c.notice).size()), c.notice);
        if (c.key != ReferenceKey::reference_wavelength) {
            EXPECT_EQ(notice, "");
        }
        // The vacuum wavelength the notice names gives the run's v0 under the newer key.
        const std::string newer = "which reference_vacuum_wavelength = ";
        if (const std::size_t at = notice.find(newer); at != std::string::npos) {
            const std::size_t from = at + newer.size();
            lines[25] = "reference_vacuum_wavelength = " + notice.substr(from, notice.find(' ', from) - from);
            EXPECT_NEAR(reconcile(readkeywordtext(text(lines), "velmora.toml")).v0, v0, 1e-15 * v0);
        }
    }
}

// TOML syntax errors name the line and column; toml++ words the reason.
TEST(KeywordFile, SyntaxErrorsNameLineAndColumn) {
    const struct {
        int line;
        const char* replacement;
        const char* where;
    } cases[] = {
        {12, "radius_max = ", "data/velmora.toml: line 12, column "},
        {13, "radius_max = 5", "data/velmora.toml: line 13, column "}, // a key given twice
        {6, "first_frame = 1.5D-3", "data/velmora.toml: line 6, column "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = fixture();
        lines[static_cast<std::size_t>(c.line)] = c.replacement;
        try {
            // Reading alone must throw here: a text that does not parse gives no settings to
            // check.
            readkeywordtext(text(lines), "data/velmora.toml");
            ADD_FAILURE() << c.replacement << ": accepted";
        } catch (const InputOutputError& error) {
            // rfind() with start 0 can match only at the very beginning, so this asks whether the
            // message starts with the expected text and leaves the column and the reason open.
            EXPECT_EQ(std::string(error.what()).rfind(c.where, 0), 0u) << error.what();
        }
    }
}

// The parser sees only UTF-8 text with ASCII outside texts and comments and after backslashes:
// anything else is refused before it, by line and column (in characters).
TEST(KeywordFile, OnlyUtf8WithAsciiOutsideTextsAndComments) {
    const struct {
        int line;
        std::string replacement;
        std::string message; // "" for accepted
    } cases[] = {
        {11, "radius_min = 4900.0 \u00b5m",
         "line 11, column 21: the character U+00B5 lies outside the quotes of a text and outside a comment, "
         "where TOML allows ASCII alone; write a unit in a comment (# ...) after the value"},
        {3, "r\u00e9sults = \"results\"", "line 3, column 2: the character U+00E9 lies outside"},
        {3, "results = \"\xff\"",
         "line 3, column 12: the byte 0xFF is not part of a UTF-8 character; a keyword "
         "file is UTF-8 text"},
        {3, "results = \"\xc0\xaf\"", "line 3, column 12: the byte 0xC0 is not part of a UTF-8 character"},
        {3, "results = \"\xed\xa0\x80\"", "line 3, column 12: the byte 0xED is not part"}, // a surrogate
        // A quote inside a bare word opens no text (the parser words that error); after a backslash,
        // an escape or a line-ending one, comes ASCII alone.
        {3, "results = x'\u02db'", "line 3, column 11: "},
        {11, "radius_min = 4900.'\u02db'", "line 11, column 19: "},
        {3, "results = \"a\\\u00b5\"",
         "line 3, column 14: the character U+00B5 follows a backslash, where a text takes an escape or, "
         "after a line-ending backslash, ASCII alone"},
        {3, "results = \"\"\"a\\\n  \u00b5\"\"\"",
         "line 4, column 3: the character U+00B5 follows a backslash"},
        {3, "results = \"r\u00e9\\\"sults\" # \u00b5", ""},
        {3, "results = 'r\u00e9' # '\u00b5", ""},
        {3, "results = \"\"\"r\u00e9\n\u00b5\\\"\"\"\"", ""},
        {1, "\xef\xbb\xbf[files]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement);
        std::vector<std::string> lines = fixture();
        lines[static_cast<std::size_t>(c.line)] = c.replacement;
        try {
            readkeywordtext(text(lines), "data/velmora.toml");
            EXPECT_EQ(c.message, "");
        } catch (const InputOutputError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("data/velmora.toml: " + c.message, 0), 0u)
                << error.what();
            EXPECT_NE(c.message, "");
        }
    }
}

TEST(KeywordFile, MissingFile) {
    try {
        // The folder does not exist either, so the file cannot turn up by chance. The message has
        // no line number, and its reason is the system's own text for a missing file.
        readkeywordfile("no-such-folder/velmora.toml");
        ADD_FAILURE() << "read";
    } catch (const InputOutputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "no-such-folder/velmora.toml: cannot open: No such file or directory");
    }
}

// The keys of fixture() outside [files], given by name.
std::map<std::string, KeywordValue> fixturevalues() {
    // The C++ types mirror those of the file: 3000 is an integer and 4000.0 a float in both, since
    // the checks tell them apart and refuse 2.0 for first_frame. The text is wrapped in
    // std::string because a bare literal is a pointer, which could convert to bool.
    return {
        {"first_frame", 2LL},
        {"last_frame", 9LL},
        {"frame_step", 1LL},
        {"radius_min", 3000LL},
        {"radius_max", 4000.0},
        {"radius_step", 2LL},
        {"ri_min", 1.40},
        {"ri_max", 1.50},
        {"ri_step", 0.001},
        {"dispersion_min", -20LL},
        {"dispersion_max", 20LL},
        {"dispersion_step", 2LL},
        {"mode_order_min", 1LL},
        {"mode_order_max", 3LL},
        {"ri_degree", 2LL},
        {"reference_wavelength", 600LL},
        {"medium_ri", std::vector<wp>{1.33, 1e-3}},
        {"reduced_search", true},
        {"reduced_radius_halfwidth", 0.02},
        {"reduced_ri_halfwidth", 0.03},
        {"mode_table", std::string("store")},
        {"mode_table_wavelength_min", 550LL},
        {"mode_table_wavelength_max", 650LL},
    };
}

TEST(KeywordValues, GiveTheSettingsOfTheFile) {
    Settings read = readkeywordvalues(fixturevalues(), "code");
    // The second argument takes the place of a file name in messages. It is no path, so the folder
    // stays empty.
    EXPECT_EQ(read.source, "code");
    EXPECT_EQ(read.folder, "");
    EXPECT_EQ(read.adv, 1);
    Settings file = readkeywordtext(text(fixture()), "data/velmora.toml");
    // Values given by name carry no file names, as the keys of [files] are refused there. The
    // names are copied over so that expectsame() compares only what both ways can give.
    file.peaklistname = read.peaklistname;
    file.basename = read.basename;
    expectsame(read, file);

    // Keys left out take the file's defaults: every frame, the options off, the table built.
    std::map<std::string, KeywordValue> few = fixturevalues();
    // The half-widths and the table wavelengths stay in the map although their switches are now
    // gone, so this also shows that such keys are accepted when nothing uses them.
    for (const char* name : {"first_frame", "last_frame", "frame_step", "reduced_search", "mode_table"})
        few.erase(name);
    read = readkeywordvalues(few, "code");
    EXPECT_EQ(std::vector<int>({read.sframe, read.fframe, read.iframe, read.fred, read.jsw}),
              std::vector<int>({1, -1, 1, 0, 0}));
    EXPECT_EQ(read.modetablename, "mode-table.dat");
}

TEST(KeywordValues, FaultsNameTheSourceTheKeyAndTheValue) {
    // Messages here carry no line number. Unknown keys are gathered into one message, in the
    // sorted order of the map: a, radius_mx, verbose. A suggestion follows only the name that is
    // close to a real key.
    const struct {
        std::map<std::string, KeywordValue> change; // a value; an empty text removes the key
        const char* message;                        // after "velmora.analyse: "
    } cases[] = {
        {{{"radius_min", std::string()}}, "missing key radius_min in section [search]"},
        {{{"reduced_ri_halfwidth", std::string()}},
         "missing key reduced_ri_halfwidth in section [options]; reduced_search = true needs it"},
        {{{"radius_mx", 4000LL}}, "unknown key radius_mx (did you mean radius_max?)"},
        {{{"radius_mx", 4000LL}, {"verbose", true}, {"a", 1LL}},
         "unknown keys a, radius_mx (did you mean radius_max?) and verbose"},
        {{{"peak_list", std::string("peaks.txt")}},
         "peak_list is not taken here: the peaks come with the call, and no results file is written"},
        {{{"radius_min", std::string("3000")}}, "radius_min is \"3000\", but it must be a number"},
        {{{"first_frame", 2.0}}, "first_frame is 2.0, but it must be an integer"},
        {{{"last_frame", 3000000000LL}},
         "last_frame is 3000000000, but it must lie within -2147483648..2147483647"},
        {{{"reduced_search", 1LL}}, "reduced_search is 1, but it must be true or false"},
        {{{"radius_max", std::vector<wp>{4000}}}, "radius_max is [ 4000.0 ], but it must be a number"},
        {{{"medium_ri", std::vector<wp>{}}}, "medium_ri is [], but it must hold at least one coefficient"},
        {{{"mode_table", std::string("keep")}},
         "mode_table is \"keep\", but it must be \"build\", \"store\" or \"load\""},
        // The checks of the resolve step, named by the keys.
        {{{"mode_order_max", 101LL}}, "mode_order_max is 101, but mode orders must lie within 1..100"},
        {{{"medium_ri", std::vector<wp>{1.33, -INFINITY}}},
         "medium_ri[1] is -Infinity, but a medium RI coefficient must be a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::map<std::string, KeywordValue> values = fixturevalues();
        for (const auto& [name, value] : c.change) {
            // An empty text is the mark for removal, so it cannot serve as a test value itself.
            // The empty array given for medium_ri is of another type, does not equal the mark and
            // is passed on.
            if (value == KeywordValue(std::string()))
                values.erase(name);
            else
                values[name] = value;
        }
        try {
            // As with the file, reading and checking run together; the name of the caller stands
            // where the file name would.
            validatesettings(readkeywordvalues(values, "velmora.analyse"));
            ADD_FAILURE() << "accepted";
        } catch (const InputOutputError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("velmora.analyse: ") + c.message);
        }
    }
}

// The names documentation shows are the keys of the written file, each once, in their sections;
// the older key of the reference wavelength besides, which a written file never holds.
TEST(KeywordValues, NamesAreTheKeysOfTheWrittenFile) {
    Settings every = templatesettings();
    every.fred = 1; // so that the keys of the switches are written too
    every.jsw = 1;
    every.spectraname = "spectra.txt";
    const std::string written = keywordtext(every);
    const std::vector<KeywordName> names = keywordnames();
    std::set<std::string_view> seen;
    std::size_t keylines = 0;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);)
        keylines += line.find(" = ") != std::string::npos && line[0] != '#';
    EXPECT_EQ(names.size(), keylines + 1);
    for (const KeywordName& key : names) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(seen.insert(key.name).second);
        const std::size_t section = written.find("\n[" + std::string(key.section) + "]\n");
        const std::size_t line = written.find("\n" + std::string(key.name) + " = ");
        EXPECT_FALSE(key.comment.empty());
        if (key.name == "reference_wavelength") {
            EXPECT_EQ(line, std::string::npos);
            continue;
        }
        ASSERT_NE(line, std::string::npos);
        EXPECT_TRUE(section < line && line < written.find("\n[", section + 1));
    }
    const auto key = [&](std::string_view name) {
        return *std::find_if(names.begin(), names.end(),
                             [&](const KeywordName& k) { return k.name == name; });
    };
    EXPECT_EQ(key("radius_min").need, "required");
    EXPECT_EQ(key("first_frame").need, "optional");
    EXPECT_EQ(key("dispersion_step").need, "required unless ri_degree is 0");
    EXPECT_EQ(key("mode_table").kind, "\"build\", \"store\" or \"load\"");
    EXPECT_EQ(key("radius_max").comment, key("radius_min").comment);
    EXPECT_EQ(key("reference_wavelength").need, "optional, in place of reference_vacuum_wavelength");
}

} // namespace
} // namespace velmora

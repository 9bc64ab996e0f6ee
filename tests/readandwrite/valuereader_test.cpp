#include "readandwrite/valuereader.hpp"

#include "core/errors.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace velmora {
namespace {

class ValueReaderTest : public ::testing::Test {
  protected:
    ValueReader reader(std::string_view content) { return ValueReader(dir.write("values.in", content)); }

    // The message of the InputOutputError thrown by `action`, without the file name.
    std::string failure(std::string_view content, const std::function<void(ValueReader&)>& action) {
        ValueReader r = reader(content);
        try {
            action(r);
        } catch (const InputOutputError& error) {
            EXPECT_EQ(error.file(), dir.file("values.in"));
            return std::string(error.what()).substr(error.file().size() + 2);
        }
        ADD_FAILURE() << "no error for " << content;
        return "";
    }

    testing::TempDir dir;
};

// LF, CR LF and a lone CR each end a line, mixed as they may be; a CR LF pair is one line end, other
// runs of line-end characters end as many lines as a text editor shows. Each file holds the values
// 1, 2, 3 with text after them; the table gives the line each value is found on.
TEST_F(ValueReaderTest, LineEnds) {
    const struct {
        const char* content;
        int lines[3];
    } cases[] = {
        {"1 a\n2 b\n3 c\n", {1, 2, 3}},        {"1 a\r\n2 b\r\n3 c\r\n", {1, 2, 3}},
        {"1 a\r2 b\r3 c\r", {1, 2, 3}},        {"1 a\r2 b\r3", {1, 2, 3}},
        {"1 a\r\n2 b\r3 c\n", {1, 2, 3}},      {"1\r\r2\r\n\r\n3", {1, 3, 5}},
        {"1\r \t\r\r\n2\n\r3\r\n", {1, 4, 6}}, {"1\r\r\n2\r\r\r\n3\r\n\r\n", {1, 3, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.content)));
        ValueReader r = reader(c.content);
        for (int value = 1; value <= 3; ++value) {
            r.begingroup();
            EXPECT_EQ(r.readinteger("value"), value);
            EXPECT_EQ(r.linenumber(), c.lines[value - 1]);
        }
        r.begingroup();
        EXPECT_FALSE(r.valueahead());
    }
}

// An empty line stands in for a label; blank lines inside a group are skipped; text after a
// complete group is ignored; line ends mix. With lone CR line ends too, label lines are lines of
// their own, groups continue over lines and messages name the right line. Each file holds a
// caption, an empty label, ks = 2 and the three values 1.33, 0.005, 70 over several lines; the
// table gives the line of the last value.
TEST_F(ValueReaderTest, GroupSpreadOverLinesAfterBlankLabel) {
    const struct {
        const char* content;
        int lastline;
    } cases[] = {{"caption\r\n\r\n2 \t\r\n   \n\n1.33, 0.5e-2 ,\n 7D1 trailing text 9\nlast 4\n", 7},
                 {"caption\r\r2 \r  \r1.33, 0.5e-2\r70 text\rlast", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.content)));
        ValueReader r = reader(c.content);
        r.skiplabel();
        r.skiplabel();
        r.begingroup();
        EXPECT_EQ(r.readinteger("ks"), 2);
        r.begingroup();
        EXPECT_EQ(r.readreal("medri(0)"), 1.33);
        EXPECT_EQ(r.readreal("medri(1)"), 0.005);
        EXPECT_EQ(r.readreal("medri(2)"), 70.0);
        EXPECT_EQ(r.linenumber(), c.lastline);
        r.skiplabel();
        EXPECT_EQ(r.linenumber(), c.lastline + 1);
    }
}

TEST_F(ValueReaderTest, LoneCarriageReturnsInMessages) {
    auto third = [](ValueReader& r) {
        r.skiplabel();
        r.skiplabel();
        r.begingroup();
        r.readinteger("maxl");
    };
    EXPECT_EQ(failure("one\rtwo\r1.5\r", third), "line 3: maxl: '1.5' is not an integer");
    EXPECT_EQ(failure("one\r\ntwo\r", third), "line 3: end of file while reading maxl");
}

TEST_F(ValueReaderTest, SeparatorsBetweenValues) {
    ValueReader r = reader("1,2 , 3\t4  ,5\n");
    r.begingroup();
    for (int expected = 1; expected <= 5; ++expected) EXPECT_EQ(r.readinteger("value"), expected);
}

TEST_F(ValueReaderTest, TextValues) {
    ValueReader r = reader("peaks.txt rest\n'my peaks.txt' rest\n\"it's here\"\nmy peaks.txt\n"
                           "dir/file\nname,next\n'it''s'\n  'padded   '  \n" +
                           std::string(120, 'x') + "\n");
    const char* expected[] = {"peaks.txt", "my peaks.txt", "it's here", "my",
                              "dir",       "name",         "it's",      "padded"};
    for (const char* text : expected) {
        r.begingroup();
        EXPECT_EQ(r.readtext("peaklistname"), text);
    }
    r.begingroup();
    EXPECT_EQ(r.readtext("peaklistname"), std::string(100, 'x'));
}

TEST_F(ValueReaderTest, RealForms) {
    const wp inf = std::numeric_limits<wp>::infinity();
    const struct {
        const char* text;
        wp value;
    } cases[] = {
        {"1", 1.0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"-2.", -2.0},
        {"+3E2", 300.0},
        {"1.5e-3", 1.5e-3},
        {"1.5D-3", 1.5e-3},
        {"2d+2", 200.0},
        {"-0", -0.0},
        {"Infinity", inf},
        {"-inf", -inf},
        {"1e400", inf},
        {"-1D400", -inf},
        {"2.5E-400", 0.0},
        {"4.9406564584124654E-324", 5e-324},
        {"0.10000000000000001", 0.1},
    };
    for (const auto& c : cases) {
        ValueReader r = reader(std::string(c.text) + "\n");
        r.begingroup();
        wp value = r.readreal("x");
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
    ValueReader r = reader("NaN\n-nan\n");
    for (int i = 0; i < 2; ++i) {
        r.begingroup();
        EXPECT_TRUE(std::isnan(r.readreal("x")));
    }
}

TEST_F(ValueReaderTest, RejectedValuesNameLineAndItem) {
    auto integer = [](ValueReader& r) {
        r.skiplabel();
        r.begingroup();
        r.readinteger("maxl");
    };
    EXPECT_EQ(failure("label\n1.5\n", integer), "line 2: maxl: '1.5' is not an integer");
    EXPECT_EQ(failure("label\n1e3\n", integer), "line 2: maxl: '1e3' is not an integer");
    EXPECT_EQ(failure("label\nabc\n", integer), "line 2: maxl: 'abc' is not an integer");
    EXPECT_EQ(failure("label\n+-3\n", integer), "line 2: maxl: '+-3' is not an integer");
    EXPECT_EQ(failure("label\n,5\n", integer), "line 2: maxl: '' is not an integer");
    EXPECT_EQ(failure("label\n3000000000\n", integer),
              "line 2: maxl: '3000000000' lies outside the range of integers");
    auto real = [](ValueReader& r) {
        r.begingroup();
        r.readreal("minrad");
        r.readreal("maxrad");
    };
    EXPECT_EQ(failure("1\nRadius range\n", real), "line 2: maxrad: 'Radius' is not a real number");
    for (const char* bad : {"1.2.3", "e5", "1e", "1e+", "--1", ".", "1.5x", ",,2"}) {
        std::string message = failure(std::string("0 ") + bad + "\n", real);
        EXPECT_NE(message.find("maxrad: '"), std::string::npos) << bad << ": " << message;
    }
}

TEST_F(ValueReaderTest, EndOfFile) {
    EXPECT_EQ(failure("label\n5 ",
                      [](ValueReader& r) {
                          r.skiplabel();
                          r.begingroup();
                          r.readinteger("minl");
                          r.readinteger("maxl");
                      }),
              "line 3: end of file while reading maxl");
    EXPECT_EQ(failure("one\ntwo\n",
                      [](ValueReader& r) {
                          r.skiplabel();
                          r.skiplabel();
                          r.skiplabel("label line 3");
                      }),
              "line 3: end of file while reading label line 3");
    // A blank line cannot stand in for a value line.
    EXPECT_EQ(failure("\n   \n",
                      [](ValueReader& r) {
                          r.begingroup();
                          r.readtext("peaklistname");
                      }),
              "line 3: end of file while reading peaklistname");
}

TEST_F(ValueReaderTest, MissingFile) {
    try {
        ValueReader r(dir.file("parameters.in"));
        FAIL();
    } catch (const InputOutputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  dir.file("parameters.in") + ": cannot open: No such file or directory");
    }
}

TEST_F(ValueReaderTest, CountingLinesThatHoldValues) {
    ValueReader r = reader("1 500.5 3\n\n  \n1 501\t x\n2\n\n\n");
    int count = 0;
    for (;;) {
        r.begingroup();
        if (!r.valueahead()) break;
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(reader("").valueahead());
}

} // namespace
} // namespace velmora

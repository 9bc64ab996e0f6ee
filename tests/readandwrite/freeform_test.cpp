/*
 * Pins down, byte for byte, how numbers and records are written to the result files. Single values
 * are checked first, against fixed texts and by reading random doubles back. Next come the padded
 * field and the time format, then records that chain such texts, and last a file to which finished
 * records are written. Records bring their own CR LF, so the expected file contents follow
 * directly from the record texts.
 */
#include "readandwrite/freeform.hpp"

#include "core/errors.hpp"
#include "support/tempdir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace velmora {
namespace {

struct TextCase {
    wp value;
    const char* text;
};

// Fixed notation covers magnitudes from 0.1 up to but not including 1e17; other finite nonzero
// values take an exponent. Zero is written in fixed form and keeps its sign, while NaN loses it.
TEST(FreeFormText, RealsInFixedAndScientificNotation) {
    const wp inf = std::numeric_limits<wp>::infinity();
    const TextCase cases[] = {
        {1.33, "1.3300000000000001"},
        {0.75, "0.75000000000000000"},
        {123.456, "123.45600000000000"},
        {15000, "15000.000000000000"},
        {0.01, "1.0000000000000000E-002"},
        {-0.0012, "-1.1999999999999999E-003"},
        {-12.5, "-12.500000000000000"},
        {0.00001, "1.0000000000000001E-005"},
        {1, "1.0000000000000000"},
        {std::nextafter(1.0, 0.0), "0.99999999999999989"},
        // The two boundaries of fixed notation and their neighbours.
        {0.1, "0.10000000000000001"},
        {std::nextafter(0.1, 1.0), "0.10000000000000002"},
        {std::nextafter(0.1, 0.0), "9.9999999999999992E-002"},
        {-0.1, "-0.10000000000000001"},
        {1e17, "1.0000000000000000E+017"},
        {std::nextafter(1e17, inf), "1.0000000000000002E+017"},
        {std::nextafter(1e17, 0.0), "99999999999999984."},
        {-std::nextafter(1e17, 0.0), "-99999999999999984."},
        // Exact halves at the last kept decimal round to even.
        {1e15 + 0.25, "1000000000000000.2"},
        {1e15 + 0.75, "1000000000000000.8"},
        {1e14 + 0.125, "100000000000000.12"},
        {1e14 + 0.375, "100000000000000.38"},
        // Extremes of the double range use three exponent digits.
        {5e-324, "4.9406564584124654E-324"},
        {std::numeric_limits<wp>::max(), "1.7976931348623157E+308"},
        {-1e100, "-1.0000000000000000E+100"},
        {0.0, "0.0000000000000000"},
        {-0.0, "-0.0000000000000000"},
        {std::numeric_limits<wp>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<wp>::quiet_NaN(), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(freeformtext(c.value), c.text) << "value " << c.value;
}

TEST(FreeFormText, Integers) {
    EXPECT_EQ(freeformtext(0), "0");
    EXPECT_EQ(freeformtext(71), "71");
    EXPECT_EQ(freeformtext(-1), "-1");
    EXPECT_EQ(freeformtext(INT_MIN), "-2147483648");
}

// Random bit patterns over the whole double range: every text has 17 significant digits in the
// layout of its notation and reads back as the very same double.
TEST(FreeFormText, RandomDoublesReadBackExactly) {
    // The fixed seed gives the same sequence on every run, so a failure can be reproduced.
    std::mt19937_64 generator(20261222);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = generator();
        wp value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity have no digits to count, and zero has no significant digit, so the
        // layout checks below do not apply to them.
        if (!std::isfinite(value) || value == 0) continue;
        std::string text = freeformtext(value);
        wp back = std::strtod(text.c_str(), nullptr);
        // Comparing the bytes demands the identical bit pattern, which is what 17 significant
        // digits guarantee for a double.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;

        std::string body = text[0] == '-' ? text.substr(1) : text;
        wp magnitude = std::fabs(value);
        if (magnitude >= 0.1 && magnitude < 1e17) {
            ASSERT_EQ(body.find('E'), std::string::npos) << text;
            std::string digits = body.substr(0, body.find('.')) + body.substr(body.find('.') + 1);
            // Below 1 the zero before the point is not significant: 0.75000000000000000 leaves 18
            // digits once the point is gone, and 17 without that zero.
            if (digits[0] == '0') digits.erase(0, 1);
            ASSERT_EQ(digits.size(), 17u) << text;
        } else {
            // One digit, the point, 16 decimals, E, the exponent sign and three exponent digits
            // make 23 characters, which puts E at index 18.
            ASSERT_EQ(body.size(), 23u) << text;
            ASSERT_EQ(body[1], '.') << text;
            ASSERT_EQ(body[18], 'E') << text;
        }
    }
}

TEST(UntrimmedField, FixedAndScientificAlignment) {
    // Each field is 25 characters wide. Fixed notation leaves five blanks at the end, where
    // scientific notation has its exponent, while NaN and infinity are flush right.
    EXPECT_EQ(untrimmedfield(-12.5), " -12.500000000000000     ");
    EXPECT_EQ(untrimmedfield(0.00001), "  1.0000000000000001E-005");
    EXPECT_EQ(untrimmedfield(-0.0), " -0.0000000000000000     ");
    EXPECT_EQ(untrimmedfield(-0.12345678901234568), "-0.12345678901234568     ");
    EXPECT_EQ(untrimmedfield(-1e-300), " -1.0000000000000000E-300");
    EXPECT_EQ(untrimmedfield(std::numeric_limits<wp>::quiet_NaN()), std::string(22, ' ') + "NaN");
    EXPECT_EQ(untrimmedfield(-std::numeric_limits<wp>::infinity()), std::string(16, ' ') + "-Infinity");
}

TEST(TimeText, ThreeDecimalsHalvesToEven) {
    // 0.015625 lies exactly between 0.015 and 0.016 and goes to the even last digit 6; 0.0625
    // likewise goes down to 0.062. 0.03125 is no tie and simply rounds down.
    EXPECT_EQ(timetext(0.015625), "0.016");
    EXPECT_EQ(timetext(0.03125), "0.031");
    EXPECT_EQ(timetext(0.0625), "0.062");
    EXPECT_EQ(timetext(2), "2.000");
    EXPECT_EQ(timetext(0), "0.000");
    EXPECT_EQ(timetext(-0.0), "0.000");
    EXPECT_EQ(timetext(1234.5), "1234.500");
    // 301 digits before the point, the point and three decimals: long times are neither cut nor
    // switched to an exponent.
    EXPECT_EQ(timetext(1e300).size(), 305u);
}

TEST(FreeFormRecord, LeadingBlankTabsAndLineEnd) {
    // The leading blank comes with the first item, so an empty record is just the line end.
    EXPECT_EQ(FreeFormRecord().line(), "\r\n");
    FreeFormRecord order;
    order.text("l =").tab().number(1).tab().text("n =").tab().number(52).tab().text("to").tab().number(71);
    EXPECT_EQ(order.line(), " l =\t1\tn =\t52\tto\t71\r\n");
    EXPECT_EQ(FreeFormRecord().number(1.33).tab().line(), " 1.3300000000000001\t\r\n");
    // The first of the two leading blanks belongs to the record, the second to the field, whose
    // trailing blanks are kept as well.
    EXPECT_EQ(FreeFormRecord().field(-12.5).line(), "  -12.500000000000000     \r\n");
}

TEST(RecordFile, WritesBytesExactlyAndReportsFailures) {
    testing::TempDir dir;
    std::string name = dir.file("results.txt");
    {
        RecordFile file(name, RecordFile::Mode::create);
        file.write(FreeFormRecord().text("Frame").tab().number(3));
        file.write(FreeFormRecord());
        file.close();
    }
    {
        // Append must keep the two records already there; the read below expects all three in
        // order.
        RecordFile file(name, RecordFile::Mode::append);
        file.write(FreeFormRecord().number(0.5));
        file.close();
    }
    EXPECT_EQ(dir.read("results.txt"), " Frame\t3\r\n\r\n 0.50000000000000000\r\n");

    try {
        // The constructor itself must throw, so a bad path is reported on opening and not at the
        // first write.
        RecordFile file("no-such-directory/results.txt", RecordFile::Mode::create);
        FAIL() << "created a file in a missing directory";
    } catch (const InputOutputError& error) {
        EXPECT_STREQ(error.what(),
                     "no-such-directory/results.txt: cannot open for writing: No such file or directory");
    }
}

} // namespace
} // namespace velmora

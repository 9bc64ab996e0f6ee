// The division of results files into frames and the cut rule, at every byte at which a killed run
// can end a file.
#include "readandwrite/resultsrecords.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

const std::string header = " Note\r\n\r\n Mode range during search\r\n l =\t1\tn =\t52\tto\t71\r\n\r\n";

std::string block(int frame) {
    const std::string n = std::to_string(frame);
    return " Frame:\t" + n + "\r\n Parameters (radius, m0, m1, ...)\r\n 50" + n +
           "\t1.33\t\r\n\r\n Mode number\tMode order\r\n 63\t1\r\n\r\n Mean error squared -- "
           "Wavenumber^2:\t0\r\n\r\n";
}

// Every prefix of a file of two frames: whole at the frames' ends, else cut, with the cut frame's
// number once the line end after it has begun.
TEST(ResultsRecords, EveryCutOfABlockFile) {
    const std::string first = block(7), second = block(12);
    const std::string text = header + first + second;
    for (std::size_t size = header.size(); size <= text.size(); ++size) {
        SCOPED_TRACE(size);
        const std::string prefix = text.substr(0, size);
        const ResultsRecords divided = dividerecords(prefix, "run.txt", ResultsLayout::blocks, '\t');
        EXPECT_EQ(divided.header, header);
        const std::size_t inside = size - header.size();
        const bool atend = inside == 0 || inside == first.size() || inside == first.size() + second.size();
        EXPECT_EQ(divided.cut, !atend);
        const std::size_t blocks = inside == 0 ? 0 : inside <= first.size() ? 1 : 2;
        ASSERT_EQ(divided.records.size(), blocks);
        if (!divided.cut) continue;
        const std::size_t from = blocks == 1 ? 0 : first.size();
        const std::size_t number = (blocks == 1 ? first : second).find('\r');
        EXPECT_EQ(divided.records.back().frame, inside - from > number ? (blocks == 1 ? 7 : 12) : 0);
        EXPECT_EQ(divided.records.back().line, blocks == 1 ? 6 : 15);
    }
}

TEST(ResultsRecords, EveryCutOfARowFile) {
    const std::string head = "frame,peak\n", rows = "7,1\n7,2\n12,1\n";
    for (std::size_t size = head.size(); size <= head.size() + rows.size(); ++size) {
        SCOPED_TRACE(size);
        const std::string text = (head + rows).substr(0, size);
        const ResultsRecords divided = dividerecords(text, "run-peaks.csv", ResultsLayout::rows, ',');
        EXPECT_EQ(divided.cut, text.back() != '\n');
        if (!divided.cut) continue;
        const std::string last = text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(divided.records.back().frame, last.find(',') == std::string::npos ? 0 : std::stoi(last));
    }
}

// Line ends of any kind; blank lines after the last block keep it whole, and a CR that ends a file of
// CR LF lines is a cut line end.
TEST(ResultsRecords, LineEndsAndTrailingBlankLines) {
    const std::string text = header + block(7) + block(12);
    std::string lf = text, cr = text;
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    for (std::size_t at; (at = cr.find("\r\n")) != std::string::npos;) cr.erase(at + 1, 1);
    for (const std::string& variant : {text, lf, cr, text + "\r\n\r\n"}) {
        const ResultsRecords divided = dividerecords(variant, "run.txt", ResultsLayout::blocks, '\t');
        EXPECT_FALSE(divided.cut);
        ASSERT_EQ(divided.records.size(), 2u);
        EXPECT_EQ(divided.records[1].frame, 12);
        EXPECT_EQ(textlines(divided.records[0].bytes).size(), 9u);
    }
    EXPECT_TRUE(dividerecords(text.substr(0, text.size() - 1), "run.txt", ResultsLayout::blocks, '\t').cut);
    EXPECT_FALSE(
        dividerecords(cr.substr(0, cr.size() - 1) + "\r", "run.txt", ResultsLayout::blocks, '\t').cut);
}

} // namespace
} // namespace velmora

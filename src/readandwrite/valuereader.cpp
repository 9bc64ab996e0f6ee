/*
 * Turns the lines of a text stream into integers, reals and strings, one value at a time, and
 * reports malformed input with its line number. The read methods share a cursor: findvalue moves
 * it to the next non-blank character, fetching lines as needed, token or the quoted branch of
 * readtext takes the characters, and endvalue steps past the separator before the text is
 * converted. The flag needline_ makes the next read start on a fresh line, which is how label
 * lines and groups drop what is left of the current one.
 */
#include "readandwrite/valuereader.hpp"

#include "core/errors.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace velmora {

namespace {

// Plain comparisons, so the answer does not depend on the locale and a char with a negative value
// needs no cast.
bool isblank(char c) {
    return c == ' ' || c == '\t';
}

bool isdigit(char c) {
    return c >= '0' && c <= '9';
}

bool equalsnocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

// Checks the grammar by hand while copying the text into a form from_chars accepts: no leading
// plus, and e as the exponent letter. So "+1.5D+03" becomes "1.5e+03" and gives 1500, while "1.5x"
// and "1e" return false.
bool parsereal(std::string_view text, wp& value) {
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // The sign has been removed by now, so "-inf" and "+NaN" match as well; it decides the
    // infinity but has no effect on NaN.
    if (equalsnocase(body, "nan")) {
        value = std::numeric_limits<wp>::quiet_NaN();
        return true;
    }
    if (equalsnocase(body, "inf") || equalsnocase(body, "infinity")) {
        value = negative ? -std::numeric_limits<wp>::infinity() : std::numeric_limits<wp>::infinity();
        return true;
    }
    // Mantissa digits with at most one point, then an optional exponent of E or D.
    std::string normal;
    normal.reserve(body.size() + 1);
    if (negative) normal.push_back('-');
    std::size_t i = 0;
    int digits = 0;
    while (i < body.size() && isdigit(body[i])) normal.push_back(body[i++]), ++digits;
    if (i < body.size() && body[i] == '.') {
        normal.push_back(body[i++]);
        while (i < body.size() && isdigit(body[i])) normal.push_back(body[i++]), ++digits;
    }
    // A point alone is not a number, but "5." and ".5" each have a digit and pass.
    if (digits == 0) return false;
    if (i < body.size()) {
        char e = body[i];
        if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return false;
        normal.push_back('e');
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) normal.push_back(body[i++]);
        if (i == body.size()) return false;
        while (i < body.size() && isdigit(body[i])) normal.push_back(body[i++]);
        if (i != body.size()) return false;
    }
    const char* first = normal.data();
    const char* last = first + normal.size();
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars leaves value unchanged in this case, so it has to be set another way.
    if (error == std::errc::result_out_of_range) {
        // Beyond the range of a double: strtod gives the overflowed infinity or the underflowed
        // zero with the right sign.
        value = std::strtod(normal.c_str(), nullptr);
        return true;
    }
    return error == std::errc() && end == last;
}

std::string readwholefile(const std::string& filename, std::size_t largest) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(filename.c_str(), "rb"), std::fclose);
    if (!file) throw InputOutputError(filename, std::string("cannot open: ") + std::strerror(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, count);
        // Tested after each chunk, so at most one buffer beyond the limit is held before the
        // throw; a file of exactly `largest` bytes passes.
        if (content.size() > largest)
            throw InputOutputError(filename, "holds more than " + std::to_string(largest) +
                                                 " bytes, more than a file of this kind holds");
        // A short count means the end of the file or a read error; ferror below tells them apart.
        if (count < sizeof buffer) break;
    }
    if (std::ferror(file.get()))
        throw InputOutputError(filename, std::string("cannot read: ") + std::strerror(errno));
    return content;
}

// own_ is declared before in_, so the stream exists by the time the reference binds to it.
ValueReader::ValueReader(const std::string& filename)
    : own_(std::make_unique<LineStream>(filename)), in_(*own_) {}

// own_ stays null here: the caller keeps the stream, which must outlive the reader.
ValueReader::ValueReader(LineStream& in) : in_(in) {}

bool ValueReader::nextline() {
    if (!in_.next(line_)) return false;
    column_ = 0;
    // The stream's count: a stream of lines of a file may start at a later line.
    linenumber_ = in_.linenumber();
    return true;
}

void ValueReader::fail(const std::string& reason) const {
    throw InputOutputError(filename(), "line " + std::to_string(linenumber_) + ": " + reason);
}

void ValueReader::skiplabel(std::string_view item) {
    if (!nextline()) {
        ++linenumber_;
        fail("end of file while reading " + std::string(item));
    }
    // Without this the next value would be looked for in the label's own text, since column_ is
    // still 0.
    needline_ = true;
}

void ValueReader::begingroup() {
    needline_ = true;
}

bool ValueReader::valueahead() {
    if (needline_) {
        if (!nextline()) return false;
        needline_ = false;
    }
    for (;;) {
        while (column_ < line_.size() && isblank(line_[column_])) ++column_;
        // A comma counts as non-blank, so in "1,,2" an empty value is found between the two
        // commas.
        if (column_ < line_.size()) return true;
        if (!nextline()) return false;
    }
}

void ValueReader::findvalue(std::string_view item) {
    if (!valueahead()) {
        ++linenumber_;
        fail("end of file while reading " + std::string(item));
    }
}

// The unquoted value at the current position; the position moves past its separator.
std::string_view ValueReader::token() {
    std::size_t start = column_;
    while (column_ < line_.size()) {
        char c = line_[column_];
        if (isblank(c) || c == ',' || c == '/') break;
        ++column_;
    }
    // A view into line_, still good after endvalue because that moves only within the line. A
    // slash stops the value but is not stepped over, so later reads on this line get an empty
    // token.
    std::string_view text = line_.substr(start, column_ - start);
    endvalue();
    return text;
}

// Steps over the blanks and the one comma that may separate this value from the next.
void ValueReader::endvalue() {
    while (column_ < line_.size() && isblank(line_[column_])) ++column_;
    if (column_ < line_.size() && line_[column_] == ',') ++column_;
}

int ValueReader::readinteger(std::string_view item) {
    findvalue(item);
    std::string_view text = token();
    std::size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool wellformed = text.size() > first;
    for (std::size_t i = first; i < text.size(); ++i) wellformed = wellformed && isdigit(text[i]);
    // An empty token is rejected here too, and fail does not return, so text[0] below exists.
    if (!wellformed) fail(std::string(item) + ": '" + excerpt(text) + "' is not an integer");
    // from_chars takes a minus sign but no plus sign.
    std::string_view digits = text[0] == '+' ? text.substr(1) : text;
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The digits were checked above, so a value out of range is the only error left and end need
    // not be compared.
    if (error != std::errc())
        fail(std::string(item) + ": '" + excerpt(text) + "' lies outside the range of integers");
    return value;
}

wp ValueReader::readreal(std::string_view item) {
    findvalue(item);
    std::string_view text = token();
    wp value = 0;
    if (!parsereal(text, value)) fail(std::string(item) + ": '" + excerpt(text) + "' is not a real number");
    return value;
}

std::string ValueReader::readtext(std::string_view item, std::size_t width) {
    findvalue(item);
    std::string value;
    char quote = line_[column_];
    if (quote == '\'' || quote == '"') {
        ++column_;
        while (column_ < line_.size()) {
            char c = line_[column_++];
            if (c == quote) {
                // A doubled quote adds one and reading goes on, so 'it''s' gives it's; a single
                // one closes the text. Without a closing quote the text runs to the line end.
                if (column_ < line_.size() && line_[column_] == quote) {
                    ++column_;
                } else {
                    break;
                }
            }
            value.push_back(c);
        }
        endvalue();
    } else {
        value = token();
    }
    // Cutting comes before trimming so that a blank left at the cut goes too: "abcd efg" with
    // width 5 becomes "abcd ", then "abcd".
    if (value.size() > width) value.resize(width);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

} // namespace velmora

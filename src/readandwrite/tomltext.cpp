#include "readandwrite/tomltext.hpp"

#include "core/errors.hpp"

#include "core/numbers.hpp"

#include <cmath>
#include <cstdio>

namespace velmora {

std::string tomlstring(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string realtext(wp value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text = shown(value);
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

namespace {

// The length of the UTF-8 character that starts at text[at] and its code point, or 0 for a byte that
// starts none (a lone continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
std::size_t utf8character(std::string_view text, std::size_t at, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length = 0;
    if (first < 0x80) {
        point = first;
        return 1;
    }
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2, point = first & 0x1f;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3, point = first & 0x0f;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4, point = first & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        point = (point << 6) | (byte(at + i) & 0x3f);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return 0;
    return length;
}

std::string hexadecimal(unsigned long value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = hex[value & 15];
    return text;
}

} // namespace

void checktomlcharacters(std::string_view text, const std::string& filename) {
    // Where the scan is: outside, in a comment, or in one of TOML's four kinds of strings. The parser
    // classifies every character outside strings and comments (as whitespace or not) with tables
    // that hold no answer for most characters beyond ASCII; inside a basic string it does so for the
    // character after a backslash, and after a line-ending backslash of a multi-line one for the
    // characters it skips. A quote opens a string only where a key or a value may begin (at the
    // start of a line, after "=", "[", ",", "{" or "."): elsewhere the parser reads it as part of a
    // bare word, and a character beyond ASCII after it would be outside any string.
    enum class Place { outside, comment, basic, literal, multibasic, multiliteral } place = Place::outside;
    int line = 1, column = 1;
    char previous = '\n';  // the last character outside strings, blanks aside
    bool skipping = false; // after a line-ending backslash, skipping blanks and line ends
    std::size_t at = text.starts_with("\xef\xbb\xbf") ? 3 : 0;
    const auto fail = [&](const std::string& reason) {
        throw InputOutputError(filename, "line " + std::to_string(line) + ", column " +
                                             std::to_string(column) + ": " + reason);
    };
    while (at < text.size()) {
        char32_t point = 0;
        const std::size_t length = utf8character(text, at, point);
        if (length == 0)
            fail("the byte 0x" + hexadecimal(static_cast<unsigned char>(text[at]), 2) +
                 " is not part of a UTF-8 character; a keyword file is UTF-8 text");
        const std::string character = "the character U+" + hexadecimal(point, 4);
        if (point >= 0x80 && place == Place::outside)
            fail(character + " lies outside the quotes of a text and outside a comment, where TOML allows "
                             "ASCII alone; write a unit in a comment (# ...) after the value");
        if (point >= 0x80 && skipping)
            fail(character + " follows a line-ending backslash, where a text may go on with ASCII alone");
        const std::string_view rest = text.substr(at);
        const bool blank = point == ' ' || point == '\t' || point == '\r' || point == '\n';
        const char32_t after = rest.size() > length ? static_cast<unsigned char>(rest[length]) : 0;
        std::size_t step = length;
        switch (place) {
        case Place::outside: {
            const bool opens = previous == '\n' || previous == '=' || previous == '[' || previous == ',' ||
                               previous == '{' || previous == '.';
            if (opens && rest.starts_with("\"\"\""))
                place = Place::multibasic, step = 3;
            else if (opens && rest.starts_with("'''"))
                place = Place::multiliteral, step = 3;
            else if (opens && point == '"')
                place = Place::basic;
            else if (opens && point == '\'')
                place = Place::literal;
            else if (point == '#')
                place = Place::comment;
            if (point != ' ' && point != '\t') previous = static_cast<char>(point);
            break;
        }
        case Place::comment:
            if (point == '\n') place = Place::outside, previous = '\n';
            break;
        case Place::basic:
        case Place::multibasic:
            if (skipping) {
                skipping = blank;
            } else if (point == '\\') {
                // The backslash escapes the next character, or ends the line of a multi-line text.
                if (after >= 0x80) {
                    ++column;
                    fail("the character after a backslash lies beyond ASCII, where it escapes none");
                }
                if (place == Place::multibasic &&
                    (after == ' ' || after == '\t' || after == '\r' || after == '\n'))
                    skipping = true;
                else if (after != 0)
                    step = 2;
            } else if (place == Place::basic && (point == '"' || point == '\n')) {
                place = Place::outside, previous = static_cast<char>(point);
            } else if (place == Place::multibasic && rest.starts_with("\"\"\"")) {
                place = Place::outside, previous = '"', step = 3;
            }
            break;
        case Place::literal:
            if (point == '\'' || point == '\n') place = Place::outside, previous = static_cast<char>(point);
            break;
        case Place::multiliteral:
            if (rest.starts_with("'''")) place = Place::outside, previous = '\'', step = 3;
            break;
        }
        for (std::size_t i = 0; i < step && at < text.size(); ++i, ++at) {
            if (text[at] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(text[at]) & 0xc0) != 0x80) {
                ++column;
            }
        }
    }
}

} // namespace velmora

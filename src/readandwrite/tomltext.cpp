#include "readandwrite/tomltext.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"

#include <algorithm>
#include <charconv>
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

std::string realtext(wp value, int digits) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text = shown(value);
    if (digits > 0) {
        char buffer[40];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
        text.assign(buffer, end.ptr);
    }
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

// Calls visit(at, length, point, line, column) for every character of the text after a byte-order
// mark, lines and columns from 1 and in characters; length 0 (and one byte taken) for a byte that
// starts no UTF-8 character. Stops where visit returns false.
template <typename Visit> void eachcharacter(std::string_view text, Visit visit) {
    int line = 1, column = 1;
    std::size_t at = text.starts_with("\xef\xbb\xbf") ? 3 : 0;
    while (at < text.size()) {
        char32_t point = 0;
        const std::size_t length = utf8character(text, at, point);
        if (!visit(at, length, point, line, column)) return;
        if (text[at] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        at += std::max<std::size_t>(length, 1);
    }
}

} // namespace

void checktomlcharacters(std::string_view text, const std::string& filename) {
    char32_t previous = '\n'; // the last character that is not a blank or a line end
    eachcharacter(text, [&](std::size_t at, std::size_t length, char32_t point, int line, int column) {
        const auto fail = [&](const std::string& reason) {
            throw InputOutputError(filename, "line " + std::to_string(line) + ", column " +
                                                 std::to_string(column) + ": " + reason);
        };
        if (length == 0)
            fail("the byte 0x" + hexadecimal(static_cast<unsigned char>(text[at]), 2) +
                 " is not part of a UTF-8 character; a keyword file is UTF-8 text");
        // After a backslash the parser asks whether a character is whitespace (an escape, or the
        // blanks after a line-ending backslash), which it cannot answer beyond ASCII.
        if (point >= 0x80 && previous == '\\')
            fail("the character " + codepoint(point) +
                 " follows a backslash, where a text takes an escape or, after a line-ending backslash, "
                 "ASCII alone");
        if (point != ' ' && point != '\t' && point != '\r' && point != '\n') previous = point;
        return true;
    });
}

std::string asciistandin(std::string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    eachcharacter(text, [&](std::size_t at, std::size_t length, char32_t, int, int) {
        ascii.push_back(length <= 1 ? text[at] : '@');
        return true;
    });
    return ascii;
}

char32_t characterat(std::string_view text, int line, int column) {
    char32_t found = 0;
    eachcharacter(text, [&](std::size_t, std::size_t, char32_t point, int l, int c) {
        if (l == line && c == column) found = point;
        return found == 0;
    });
    return found;
}

std::string codepoint(char32_t point) {
    return "U+" + hexadecimal(point, 4);
}

} // namespace velmora

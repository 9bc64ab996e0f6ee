// Values as the keyword file writes them in TOML and as its messages show them: a text in quotes
// with TOML's escapes, a real as the shortest text that reads back as the value.
#pragma once

#include "working_precision/working_precision.hpp"

#include <string>
#include <string_view>

namespace velmora {

// `text` as a TOML basic string: in double quotes, with quotes, backslashes and control characters
// escaped (\uXXXX for those without a short escape).
std::string tomlstring(std::string_view text);

// A real as TOML writes it: the shortest text that reads back as the value, or with `digits`
// significant digits (trailing zeros dropped), always a float ("2.0", not "2"); "nan", "inf" and
// "-inf" for the values that are not finite.
std::string realtext(wp value, int digits = 0);

// The parser of the keyword file classifies characters (whitespace or not) with tables that hold no
// answer for most characters beyond ASCII: wherever it asks, such a character leads it to a point it
// must never reach. It asks outside strings and comments, and inside a basic string after a
// backslash. So a keyword file reaches it only in two steps: checktomlcharacters, then a parse of
// asciistandin's text, in which every character beyond ASCII is "@", which TOML allows only inside
// strings and comments; only when that parses is the text itself parsed.

// Refuses, by an InputOutputError naming the file, the line and the column (in characters), text
// that is not UTF-8 (a byte that begins or continues no character, an overlong form, a surrogate, a
// code point beyond U+10FFFF), or that holds a character beyond ASCII right after a backslash (blanks
// and line ends between them aside). A byte-order mark at the start is allowed.
void checktomlcharacters(std::string_view text, const std::string& filename);

// Checked text with every character beyond ASCII as "@" (and without a byte-order mark), so that its
// lines and columns, counted in characters, are those of the text.
std::string asciistandin(std::string_view text);

// The character of checked text at a line and column (from 1, in characters), 0 beyond its end; and a
// code point as messages show it, "U+00B5".
char32_t characterat(std::string_view text, int line, int column);
std::string codepoint(char32_t point);

} // namespace velmora

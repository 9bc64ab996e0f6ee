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

// A real as TOML writes it: the shortest text that reads back as the value, always a float ("2.0",
// not "2"); "nan", "inf" and "-inf" for the values that are not finite.
std::string realtext(wp value);

// Refuses, by an InputOutputError naming the file, the line and the column (in characters), a
// keyword file's text that is not UTF-8 (a byte that begins or continues no character, an overlong
// form, a surrogate, a code point beyond U+10FFFF) or that holds a character beyond ASCII outside
// its strings and comments, where TOML allows none ("radius_min = 4900.0 um" with a micro sign).
// A byte-order mark at the start is allowed. The TOML parser sees only text that passes.
void checktomlcharacters(std::string_view text, const std::string& filename);

} // namespace velmora

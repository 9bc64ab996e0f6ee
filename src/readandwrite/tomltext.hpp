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

} // namespace velmora

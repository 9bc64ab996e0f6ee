// Small number helpers shared by every layer: 2 pi, the nearest-integer rule of the grid counts, the
// shortest text of a number as messages show it, and the console notice.
#pragma once

#include "working_precision/working_precision.hpp"

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// 2 pi, the factor of every size parameter 2 pi a v.
inline constexpr wp twopi = 6.283185307179586;

// Nearest integer, halves away from zero. Values beyond the range of a count saturate at
// +-2147483646 (room is left for the + 1 of the grid counts) and NaN gives 0; this is only a guard,
// since the start-up checks refuse grids whose counts would come near that range.
int nint(wp value);

// Whether every value is a finite number.
bool finitevalues(std::span<const wp> values);

// The shortest text that reads back as the value ("0.001", "1e-300", "NaN", "-Infinity"), the
// form in which messages show a value.
std::string shown(wp value);
std::string shown(int value);

// One console notice: the text and CR LF.
void notice(std::ostream& out, std::string_view text);

} // namespace velmora

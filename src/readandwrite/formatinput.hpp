// Reading of the peak list: one peak per line with its frame number, its vacuum wavelength and,
// when the assignments are given, its mode number, mode order and polarization code.
#pragma once

#include "core/inputs.hpp"
#include "readandwrite/valuereader.hpp"

#include <cstddef>

#include <ostream>
#include <string>

namespace velmora {

// Reads the peak list peaklistname in two passes: the first counts the lines that hold a value, the
// second reads per line the frame number (its integer part is the frame), the wavelength and, with
// withknown, the mode number, mode order and polarization code; further values on a line are
// ignored. With withknown the notice "The mode assignments are being read from the input file." goes
// to notices (CR LF) before the second pass.
//
// Throws InputOutputError naming the file and the line for a file that cannot be read, a value that
// is not a number, a premature end of the file, a file without any peak, a frame number below 1 or
// below that of an earlier line, a wavelength that is not a positive finite number, and with
// withknown a mode order outside 1..100 or a mode number below 1.
PeakList formatinput(const std::string& peaklistname, bool withknown, std::ostream& notices);

// Reads one peak's group of values at the position of `values` (after begingroup) into peak `i` of
// `list`, which grows to hold it: the frame number, the wavelength and, with withknown, the mode;
// `previous` is the frame of the peak before, and becomes this one's. The refusals are formatinput's.
void readpeakgroup(ValueReader& values, bool withknown, int& previous, PeakList& list, std::size_t i);

} // namespace velmora

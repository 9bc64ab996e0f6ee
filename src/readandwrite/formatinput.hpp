// Reading of the peak list: one peak per line with its frame number, its vacuum wavelength and,
// when the assignments are given, its mode number, mode order and polarization code.
#pragma once

#include "core/inputs.hpp"
#include "readandwrite/inputtext.hpp"
#include "readandwrite/valuereader.hpp"

#include <cstddef>
#include <ostream>
#include <string>

namespace velmora {

// Reads the peak list peaklistname: every line that holds a value is a peak, and per peak the frame
// number (its integer part is the frame), the wavelength and, with withknown, the mode number, mode
// order and polarization code; further values on a line are ignored. A peak's values may continue
// on the lines after its first, but each line so used is one peak fewer for the lines' count, so
// that the file ends early ("end of file while reading the frame number"). With withknown the
// notice "The mode assignments are being read from the input file." goes to notices (CR LF) before
// any value is read. The file is read once, as a stream, so that a FIFO or /dev/stdin serves as
// well.
//
// Throws InputOutputError naming the file and the line for a file that cannot be read, a line longer
// than longestline, a value that is not a number, a premature end of the file, a file without any
// peak, a frame number below 1 or below that of an earlier line, a wavelength that is not a positive
// finite number, and with withknown a mode order outside 1..100 or a mode number below 1.
PeakList formatinput(const std::string& peaklistname, bool withknown, std::ostream& notices);

// Reads one peak's group of values at the position of `values` (after begingroup) as one more peak
// of `list`: the frame number, the wavelength and, with withknown, the mode; `previous` is the frame
// of the peak before, and becomes this one's. Returns the line of its frame number. The refusals
// are formatinput's.
int readpeakgroup(ValueReader& values, bool withknown, int& previous, PeakList& list);

// The same from a stream already open, whose first bytes may have been looked at.
PeakList formatinput(LineStream& in, bool withknown, std::ostream& notices);

} // namespace velmora

// The CSV peak list that velmora peaks writes and velmora run reads: one row per peak with its frame,
// its vacuum wavelength and what its line-shape fit measured.
//
// Format: the header row "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr" (further columns may
// follow it; they are read past), then one row per peak: the frame number (a whole number from 1,
// never decreasing), the wavelength, its standard deviation sigma, the FWHM of the fitted profile
// and its standard deviation (all in the wavelength's unit), the amplitude (height above the
// baseline) and the signal-to-noise ratio. Fields separated by commas, numbers in their shortest text
// that reads back as the same double, LF line ends (CR LF is read too).
#pragma once

#include "core/inputs.hpp"
#include "readandwrite/inputtext.hpp"

#include <ostream>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view csvpeaklistheader = "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr";

// Whether `text` (a file's content) starts with the CSV peak list's header row.
bool iscsvpeaklist(std::string_view text);

// Reads the CSV peak list `filename`. Throws InputOutputError naming the file, the line and the
// column for a file that cannot be read or is not such a list, a field that is not a number, a row
// with another number of fields than the header, a frame number that is not a whole number from 1
// or is below that of an earlier row, a wavelength, sigma or FWHM that is not a positive finite
// number, a fwhm_sigma that is negative or not finite, an amplitude or snr that is not finite, and a
// list without any peak. The list carries no mode assignments: with `withknown` it is refused.
PeakList readcsvpeaklist(const std::string& filename, bool withknown);
// The same from a stream already open (inputtext.hpp), whose first bytes may have been looked at.
PeakList readcsvpeaklist(LineStream& in, bool withknown);

// The peak list of a run: the CSV peak list when the file starts with its header, otherwise the
// legacy peak list (formatinput, with its notice on `notices`). The file is opened once and read
// once, as a stream, in lines of at most longestline bytes, so that a FIFO, /dev/stdin or a file of
// any size is read in bounded memory.
PeakList readpeaklist(const std::string& filename, bool withknown, std::ostream& notices);

// The CSV text of a peak list that carries the line-shape columns, header row first.
std::string csvpeaklist(const PeakList& list);

// Writes csvpeaklist(list) to the file `filename`, created afresh; failures throw InputOutputError
// naming the file.
void writecsvpeaklist(const PeakList& list, const std::string& filename);

} // namespace velmora

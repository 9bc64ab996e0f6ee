// The CSV peak list that velmora peaks writes and velmora run reads: one row per peak with its frame,
// its vacuum wavelength and what its line-shape fit measured.
//
// Format: the header row "frame,wavelength,sigma,fwhm,fwhm_sigma,amplitude,snr" (further columns may
// follow it; they are read past), then one row per peak: the frame number (a whole number from 1,
// never decreasing), the wavelength, its standard deviation sigma, the FWHM of the fitted profile
// and its standard deviation (all in the wavelength's unit), the amplitude (height above the
// baseline) and the signal-to-noise ratio. A column instrument_fwhm after them, when the header
// has one, gives each peak's Gaussian instrument FWHM (given to the line fit, or fitted with the
// peak): with it the widths of the peaks can judge their modes. Fields separated by commas, numbers
// in their shortest text that reads back as the same double, LF line ends (CR LF is read too).
#pragma once

#include "core/inputs.hpp"
#include "readandwrite/inputtext.hpp"

#include <cstddef>
#include <functional>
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

// What the CSV peak list's header row `header` (without its line end) says of its rows: the number
// of fields, and the place of the column instrument_fwhm (0 when there is none).
struct CsvLayout {
    std::size_t width = 0, instrument = 0;
};
CsvLayout csvlayout(std::string_view header);

// Reads the row `row` (line `line` of `filename`, without its line end; not blank) of a CSV peak list
// of that layout, as one more peak of `list`; `previous` is the frame of the peak before, and becomes
// this one's. The refusals are readcsvpeaklist's.
void readcsvrow(const std::string& filename, std::string_view row, int line, const CsvLayout& layout,
                int& previous, PeakList& list);

// The peak list of a run: the CSV peak list when the file starts with its header, otherwise the
// legacy peak list (formatinput, with its notice on `notices`). The file is opened once and read
// once, as a stream, in lines of at most longestline bytes, so that a FIFO, /dev/stdin or a file of
// any size is read in bounded memory.
PeakList readpeaklist(const std::string& filename, bool withknown, std::ostream& notices);

// The CSV text of a peak list that carries the line-shape columns, header row first; the column
// instrument_fwhm follows them when the list has one value of it per peak.
std::string csvpeaklist(const PeakList& list);

// The header row of the CSV peak list, with the column instrument_fwhm or without, LF-ended.
std::string csvpeaklistheaderrow(bool instrument);

// The rows of csvpeaklist(list) without its header, only those of the frames `keep` accepts when
// it is given.
std::string csvpeakrows(const PeakList& list, const std::function<bool(int)>& keep = {});

// Writes csvpeaklist(list) to the file `filename`, created afresh; failures throw InputOutputError
// naming the file.
void writecsvpeaklist(const PeakList& list, const std::string& filename);

} // namespace velmora

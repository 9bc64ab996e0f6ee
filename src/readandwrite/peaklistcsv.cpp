/*
 * Reads and writes peak lists as CSV and tells them from legacy lists by the first bytes of the
 * input. Reading goes through one stream: the header row fixes the number of columns and the place
 * of the optional instrument column, then each further row is checked and appended to the parallel
 * vectors of a PeakList. Writing turns those vectors back into rows, with the instrument column
 * present when there is one such value for each peak. Header and rows can also be produced
 * separately, but they must then agree on that column.
 */
#include "readandwrite/peaklistcsv.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/inputtext.hpp"
#include "readandwrite/valuereader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace velmora {

namespace {

// The position is the index into the values of a row, and messages count it from 1: wavelength is
// index 1 and column 2.
constexpr const char* columns[] = {"frame", "wavelength", "sigma", "fwhm", "fwhm_sigma", "amplitude", "snr"};

// Splits at every comma and knows no quoting. Empty cells are kept, so "a,,b" gives three fields,
// "a," two and an empty line one; the count can thus be compared with the header's.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0;;) {
        const std::size_t comma = line.find(',', at);
        out.push_back(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) return out;
        at = comma + 1;
    }
}

} // namespace

bool iscsvpeaklist(std::string_view text) {
    if (text.substr(0, csvpeaklistheader.size()) != csvpeaklistheader) return false;
    const std::string_view after = text.substr(csvpeaklistheader.size());
    // The character after the fixed header must end the name or the row, or a longer last name
    // would pass as the header.
    return after.empty() || after.front() == ',' || after.front() == '\n' || after.front() == '\r';
}

CsvLayout csvlayout(std::string_view header) {
    const std::vector<std::string_view> names = fields(header);
    CsvLayout layout;
    layout.width = names.size();
    // The first seven columns are fixed, so the search starts behind them. Unknown extra columns
    // are allowed and merely count towards the width. An index of 0 can stand for "no instrument
    // column", as that place belongs to frame.
    for (std::size_t c = 7; c < names.size(); ++c)
        if (names[c] == "instrument_fwhm") layout.instrument = c;
    return layout;
}

// Checks one row and appends it to the list. The caller passes the same previous for successive
// rows, which carries the frame order from one to the next. A throw can come after part of the row
// has been appended, so the list must be dropped then.
void readcsvrow(const std::string& filename, std::string_view row, int line, const CsvLayout& layout,
                int& previous, PeakList& list) {
    const std::size_t width = layout.width;
    const std::vector<std::string_view> cells = fields(row);
    const std::string where = "line " + std::to_string(line);
    if (cells.size() != width)
        throw InputOutputError(filename, where + ": " + std::to_string(cells.size()) +
                                             " fields, but the header "
                                             "row has " +
                                             std::to_string(width));
    wp values[7];
    for (std::size_t c = 0; c < 7; ++c) {
        const std::string_view cell = cells[c];
        const auto [stop, error] = std::from_chars(cell.data(), cell.data() + cell.size(), values[c]);
        // from_chars skips no blanks and may stop early, so " 5" and "5x" are both refused.
        if (cell.empty() || error != std::errc() || stop != cell.data() + cell.size())
            throw InputOutputError(filename, where + ", column " + std::to_string(c + 1) + " (" + columns[c] +
                                                 "): \"" + excerpt(cell) + "\" is not a number");
    }
    const auto refuse = [&](std::size_t c, const std::string& reason) {
        throw InputOutputError(filename, where + ", column " + std::to_string(c + 1) + " (" + columns[c] +
                                             "): " + shown(values[c]) + " " + reason);
    };
    // The negated comparison also catches NaN, for which every ordering is false. The upper limit
    // must be tested before the cast, because converting a double beyond the range of int is
    // undefined: 2147483648 is refused here, and so is infinity.
    if (!(values[0] >= 1) || values[0] != std::trunc(values[0]) ||
        values[0] > std::numeric_limits<int>::max())
        refuse(0, "is not a whole number from 1");
    const int frame = static_cast<int>(values[0]);
    // Equal numbers pass, as a frame may have several peaks: 1, 1, 3 is accepted, and a 2 after it
    // is refused.
    if (frame < previous)
        refuse(0, "follows frame " + std::to_string(previous) + ", but frame numbers must not decrease");
    previous = frame;
    for (std::size_t c : {1, 2, 3})
        if (!(values[c] > 0) || !std::isfinite(values[c])) refuse(c, "is not a positive finite number");
    // Unlike the three widths and positions above, this one may be zero.
    if (!(values[4] >= 0) || !std::isfinite(values[4])) refuse(4, "is not a finite number of at least 0");
    for (std::size_t c : {5, 6})
        if (!std::isfinite(values[c])) refuse(c, "is not a finite number");
    // One element goes into each vector, so index i means the same peak in all of them.
    list.frame.push_back(frame);
    list.wavelength.push_back(values[1]);
    list.line.push_back(line);
    list.sigma.push_back(values[2]);
    list.fwhm.push_back(values[3]);
    list.fwhm_sigma.push_back(values[4]);
    list.amplitude.push_back(values[5]);
    list.snr.push_back(values[6]);
    // Without the column nothing is appended, so instrumentfwhm stays empty; the writers tell by
    // its length whether to write the column.
    if (layout.instrument == 0) return;
    const std::string_view cell = cells[layout.instrument];
    wp fwhm = 0;
    const auto [stop, error] = std::from_chars(cell.data(), cell.data() + cell.size(), fwhm);
    if (cell.empty() || error != std::errc() || stop != cell.data() + cell.size() || !(fwhm > 0) ||
        !std::isfinite(fwhm))
        throw InputOutputError(filename, where + ", column " + std::to_string(layout.instrument + 1) +
                                             " (instrument_fwhm): \"" + excerpt(cell) +
                                             "\" is not a positive finite number");
    list.instrumentfwhm.push_back(fwhm);
}

PeakList readcsvpeaklist(const std::string& filename, bool withknown) {
    LineStream in(filename);
    return readcsvpeaklist(in, withknown);
}

PeakList readcsvpeaklist(LineStream& in, bool withknown) {
    const std::string& filename = in.filename();
    // Asks for one character more than the header, which iscsvpeaklist needs to see what follows
    // it.
    if (!iscsvpeaklist(in.start(csvpeaklistheader.size() + 1)))
        throw InputOutputError(filename,
                               "line 1: the header row is not \"" + std::string(csvpeaklistheader) + "\"");
    if (withknown)
        throw InputOutputError(filename,
                               "the CSV peak list carries no mode assignments, but the settings ask "
                               "for known assignments");
    PeakList list;
    list.source = filename;
    CsvLayout layout;
    // 1 is the lowest frame allowed, so the first row may start at any valid frame.
    int previous = 1;
    for (std::string_view row; in.next(row);) {
        const int line = in.linenumber();
        if (line == 1) {
            layout = csvlayout(row);
            continue;
        }
        if (row.find_first_not_of(" \t") == std::string_view::npos) continue;
        readcsvrow(filename, row, line, layout, previous, list);
    }
    // A header without rows is refused, so callers get at least one peak.
    if (list.frame.empty()) throw InputOutputError(filename, "the peak list holds no peak");
    return list;
}

PeakList readpeaklist(const std::string& filename, bool withknown, std::ostream& notices) {
    // The file is opened once and read as a stream, so that a FIFO serves as a file does. Only its
    // first bytes decide the format: a legacy list cannot start with the header, since it holds no
    // text.
    LineStream in(filename);
    if (iscsvpeaklist(in.start(csvpeaklistheader.size() + 1))) return readcsvpeaklist(in, withknown);
    return formatinput(in, withknown, notices);
}

std::string csvpeaklistheaderrow(bool instrument) {
    // The column goes behind the fixed ones, where csvlayout looks for it.
    return std::string(csvpeaklistheader) + (instrument ? ",instrument_fwhm\n" : "\n");
}

std::string csvpeaklist(const PeakList& list) {
    // The same condition as in csvpeakrows; if the two differed, the header would have another
    // width than the rows and reading would refuse the file.
    return csvpeaklistheaderrow(list.instrumentfwhm.size() == list.frame.size() && !list.frame.empty()) +
           csvpeakrows(list);
}

std::string csvpeakrows(const PeakList& list, const std::function<bool(int)>& keep) {
    // Decided from the whole list, not from the rows kept, so the width does not depend on the
    // filter. The test for an empty list is needed because 0 equals 0 there.
    const bool instrument = list.instrumentfwhm.size() == list.frame.size() && !list.frame.empty();
    std::string text;
    for (std::size_t i = 0; i < list.frame.size(); ++i) {
        // An empty function keeps all rows; it is tested first because calling it would throw.
        if (keep && !keep(list.frame[i])) continue;
        text += std::to_string(list.frame[i]);
        for (wp value : {list.wavelength[i], list.sigma[i], list.fwhm[i], list.fwhm_sigma[i],
                         list.amplitude[i], list.snr[i]}) {
            text.push_back(',');
            text += shown(value);
        }
        if (instrument) {
            text.push_back(',');
            text += shown(list.instrumentfwhm[i]);
        }
        text.push_back('\n');
    }
    return text;
}

void writecsvpeaklist(const PeakList& list, const std::string& filename) {
    RecordFile file(filename, RecordFile::Mode::create);
    // The whole text is formed before the one write.
    file.write(csvpeaklist(list));
    file.close();
}

} // namespace velmora

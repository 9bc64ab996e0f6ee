/*
 * Rebuilds frame results from the text of a legacy results file. readlegacyresults has the text
 * divided into a header and one record per frame, takes the medium's coefficients from the header,
 * and then passes each record to readblock. The header must come first, because referencepoint
 * needs the medium to work out a frame's reference wavelength and absolute RI. A single
 * LegacyReader does the number parsing throughout, so that a bad item ends the reading with an
 * error naming the file and the line. Values the file lacks but which follow from it, such as
 * residuals and quality factors, are computed on the way.
 */
#include "readandwrite/legacyresults.hpp"

#include "core/errors.hpp"
#include "readandwrite/resultsrecords.hpp"
#include "readandwrite/valuereader.hpp"
#include "resonances/medium.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

namespace velmora {

namespace {

// Returns a view into the same characters, without a copy, so the text behind it must stay alive.
// Blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr const char* space = " \t\r\n\v\f";
    const std::size_t start = text.find_first_not_of(space);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(space) - start + 1);
}

// The items of a record that are not empty.
std::vector<std::string_view> items(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at <= line.size()) {
        const std::size_t tab = std::min(line.find('\t', at), line.size());
        const std::string_view item = trimmed(line.substr(at, tab - at));
        // Empty items are dropped, so an index into the result counts filled items and not tab
        // positions: "5\t\t TE " gives "5" and "TE".
        if (!item.empty()) found.push_back(item);
        at = tab + 1;
    }
    return found;
}

class LegacyReader {
  public:
    explicit LegacyReader(const std::string& filename) : filename_(filename) {}

    [[noreturn]] void fail(int line) const {
        throw InputOutputError(filename_,
                               "line " + std::to_string(line) + ": not a record of a velmora results file");
    }

    wp number(std::string_view item, int line) const {
        wp value;
        if (!parsereal(item, value)) fail(line);
        return value;
    }

    int integer(std::string_view item, int line) const {
        // std::from_chars takes a minus sign but no plus sign, so a leading plus is removed first.
        if (item.starts_with('+')) item.remove_prefix(1);
        int value = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
        // The whole item must be used up: "12" passes, while "12.0" stops at the point and fails,
        // as do an empty item and a number too large for int.
        if (error != std::errc() || end != item.data() + item.size()) fail(line);
        return value;
    }

    // Blank text gives an empty list and no error; the callers check the size where they need
    // values.
    std::vector<wp> numbers(std::string_view text, int line) const {
        std::vector<wp> values;
        for (std::string_view item : items(text)) values.push_back(number(item, line));
        return values;
    }

  private:
    // Held by reference, so the name given to the constructor must outlive the reader.
    const std::string& filename_;
};

bool startswith(std::string_view line, std::string_view text) {
    return trimmed(line).starts_with(text);
}

// The reference wavelength of a frame and the sphere's absolute RI there, from the medium RI
// polynomial and the vacuum wavenumber as the run has them.
void referencepoint(FrameResult& result, const Medium& medium, wp midpoint) {
    // Needs at least two parameters; readblock makes sure of that before the call.
    const wp m0 = result.p[1];
    if (midpoint != 0 && std::isfinite(midpoint)) {
        // At the reference wavenumber the relative RI function is m0.
        const wp v = medium.vacuum(midpoint);
        result.lambdaref = 1 / v;
        result.riabsolute = m0 * medium.ri(v);
    } else if (result.p.size() == 2 && !result.peaks.empty()) {
        // Without a reference wavenumber the reference wavelength is the frame's mean; the RI function
        // is then known only for a constant RI (the file does not say its form).
        wp total = 0;
        // Observed wavelengths of 600, 610 and 620 give a reference of 610, and the medium's RI is
        // then taken at the wavenumber 1/610.
        for (const PeakResult& peak : result.peaks) total += peak.wavelengthobs;
        result.lambdaref = total / static_cast<wp>(result.peaks.size());
        result.riabsolute = m0 * medium.ri(1 / result.lambdaref);
    }
}

// The frame result of one block.
FrameResult readblock(const LegacyReader& reader, const FrameRecord& record, const Medium& medium) {
    FrameResult result;
    result.frame = record.frame;
    result.midpointwavenumber = notavailable;
    const std::vector<std::string_view> lines = textlines(record.bytes);
    // Line blamed when there are too few parameters: the block's first line, until a "Parameters"
    // heading moves it to the line of the values.
    int parameters = record.line;
    for (std::size_t j = 1; j < lines.size(); ++j) {
        const int line = record.line + static_cast<int>(j);
        if (startswith(lines[j], "Parameters")) {
            if (++j == lines.size()) reader.fail(line + 1);
            parameters = line + 1;
            result.p = reader.numbers(lines[j], parameters);
        } else if (startswith(lines[j], "Midpoint")) {
            const std::vector<std::string_view> found = items(lines[j]);
            if (found.size() < 2) reader.fail(line);
            result.midpointwavenumber = reader.number(found[1], line);
        } else if (startswith(lines[j], "Mode number")) {
            // The rows run up to a blank line or the end of the block.
            for (++j; j < lines.size() && !trimmed(lines[j]).empty(); ++j) {
                const int row = record.line + static_cast<int>(j);
                const std::vector<std::string_view> found = items(lines[j]);
                // The highest item read below is number 12, hence at least 13 items. Testing the
                // polarization here lets the code below treat whatever is not "TE" as TM.
                if (found.size() < 13 || (found[2] != "TE" && found[2] != "TM")) reader.fail(row);
                PeakResult& peak = result.peaks.emplace_back();
                // The mode is held as mode number, mode order and polarization, 0 for TE and 1 for
                // TM; the count of orders below relies on the order being at index 1.
                peak.mode = {reader.integer(found[0], row), reader.integer(found[1], row),
                             found[2] == "TE" ? 0 : 1};
                peak.wavelengthobs = reader.number(found[6], row);
                peak.wavelengthcalc = reader.number(found[7], row);
                peak.linewidthwavelength = reader.number(found[12], row);
                peak.listedwavelength = peak.wavelengthobs;
                peak.residual = peak.wavelengthobs - peak.wavelengthcalc;
                peak.quality = peak.linewidthwavelength != 0 ? peak.wavelengthcalc / peak.linewidthwavelength
                                                             : std::numeric_limits<wp>::infinity();
            }
            // The outer loop adds one again, so stepping back makes it go on at the line that
            // ended the rows and not past it.
            --j;
        }
    }
    // Radius and m0 at least: a frame's block always has them.
    if (result.p.size() < 2) reader.fail(parameters);

    bool finite = true;
    for (wp value : result.p) finite = finite && std::isfinite(value);
    result.status = finite ? FrameStatus::ok : FrameStatus::fit_failed;
    result.cmodes = static_cast<int>(result.peaks.size());
    std::vector<int> orders;
    wp squares = 0;
    for (const PeakResult& peak : result.peaks) {
        squares += peak.residual * peak.residual;
        // Counts each mode order once: orders 1, 2, 1 give 2.
        if (std::find(orders.begin(), orders.end(), peak.mode[1]) == orders.end())
            orders.push_back(peak.mode[1]);
    }
    result.orders = static_cast<int>(orders.size());
    // Without peaks the rms keeps its initial value, which avoids 0/0. Residuals of 0.3 and -0.4
    // give sqrt(0.25 / 2), about 0.354.
    if (!result.peaks.empty()) result.rmsresidual = std::sqrt(squares / static_cast<wp>(result.peaks.size()));
    // Comes last because it reads the parameters, the peaks and the midpoint filled in above.
    referencepoint(result, medium, result.midpointwavenumber);
    return result;
}

} // namespace

LegacyResults readlegacyresults(const std::string& filename) {
    LegacyResults read;
    const std::string text = readwholefile(filename);
    ResultsRecords divided = dividerecords(text, filename, ResultsLayout::blocks, '\t');
    if (divided.cut) {
        // The notice is put together before the cut record is removed from the list.
        read.notices.push_back(filename + ": " + divided.cutframe() +
                               " (the run that wrote it was killed while writing it); the frame is left out");
        divided.records.pop_back();
    }
    const LegacyReader reader(filename);

    // The medium's RI coefficients, from the header (1 without them).
    Medium medium;
    const std::vector<std::string_view> header = textlines(divided.header);
    for (std::size_t j = 0; j < header.size(); ++j) {
        if (!startswith(header[j], "The RI of the medium")) continue;
        const int line = static_cast<int>(j) + 2;
        if (j + 1 == header.size()) reader.fail(line);
        medium.coefficients = reader.numbers(header[j + 1], line);
        if (medium.coefficients.empty()) reader.fail(line);
    }
    for (const FrameRecord& record : divided.records)
        read.frames.push_back(readblock(reader, record, medium));
    return read;
}

} // namespace velmora

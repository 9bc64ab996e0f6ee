#include "readandwrite/growingpeaklist.hpp"

#include "core/errors.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/peaklistcsv.hpp"
#include "readandwrite/valuereader.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmora {

namespace {

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Calls f(one, other) for each column of the two peak lists, the same column of both.
template <typename F> void eachcolumn(PeakList& one, PeakList& other, F f) {
    f(one.frame, other.frame);
    f(one.wavelength, other.wavelength);
    f(one.line, other.line);
    f(one.known, other.known);
    f(one.sigma, other.sigma);
    f(one.fwhm, other.fwhm);
    f(one.fwhm_sigma, other.fwhm_sigma);
    f(one.amplitude, other.amplitude);
    f(one.snr, other.snr);
    f(one.instrumentfwhm, other.instrumentfwhm);
}

} // namespace

GrowingPeakList::GrowingPeakList(std::string filename, bool withknown)
    : filename_(std::move(filename)), withknown_(withknown) {
    peaks_.source = filename_;
}

void GrowingPeakList::append(std::string_view bytes) {
    for (const char c : bytes) {
        const bool pairedfeed = afterreturn_ && c == '\n';
        afterreturn_ = false;
        if (pairedfeed) continue;
        // A CSV row keeps a CR before its LF (the row reader drops it); elsewhere a lone CR ends a line.
        if (c == '\n' || (c == '\r' && format_ != Format::csv)) {
            line(partial_);
            partial_.clear();
            afterreturn_ = c == '\r';
            continue;
        }
        partial_.push_back(c);
        if (partial_.size() > maxline)
            throw InputOutputError(filename_, "line " + std::to_string(lines_ + 1) + ": longer than " +
                                                  std::to_string(maxline) + " bytes, which no peak line is");
    }
}

void GrowingPeakList::line(std::string_view text) {
    ++lines_;
    const std::size_t before = peaks_.frame.size();
    if (format_ == Format::unknown) {
        // The CSV list starts with its header row; a legacy list holds only numbers.
        format_ = iscsvpeaklist(text) ? Format::csv : Format::legacy;
        if (format_ == Format::csv) {
            if (withknown_)
                throw InputOutputError(filename_, "the CSV peak list carries no mode assignments, but the "
                                                  "settings ask for known assignments");
            layout_ = csvlayout(text);
            return;
        }
    }
    if (format_ == Format::csv) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (blank(text)) return;
        readcsvrow(filename_, text, lines_, layout_, previous_, peaks_);
    } else {
        legacyline(text);
    }
    if (peaks_.frame.size() > before && peaks_.frame.back() <= taken_)
        throw InputOutputError(filename_, "line " + std::to_string(peaks_.line.back()) + ": frame " +
                                              std::to_string(peaks_.frame.back()) +
                                              " was already analysed, as complete; a frame must be written "
                                              "whole before a later one begins or the file pauses");
}

void GrowingPeakList::legacyline(std::string_view text) {
    if (blank(text)) return;
    // A peak's values stand on its line: the batch reader, which counts one peak per line that holds
    // a value, refuses a file whose groups continue on the next line, at its end.
    LineStream probed(filename_, std::string(text), lines_);
    ValueReader probe(probed);
    probe.begingroup();
    probe.readreal("the frame number");
    for (int more = withknown_ ? 4 : 1; more > 0; --more) {
        if (!probe.valueahead())
            throw InputOutputError(
                filename_, "line " + std::to_string(lines_) +
                               ": too few values; a peak line holds the frame number, the "
                               "wavelength" +
                               (withknown_ ? " and the mode number, mode order and polarization" : ""));
        probe.readtext("a value");
    }
    LineStream line(filename_, std::string(text), lines_);
    ValueReader values(line);
    values.begingroup();
    readpeakgroup(values, withknown_, previous_, peaks_);
}

PeakList GrowingPeakList::take(int frame) {
    PeakList taken;
    taken.source = filename_;
    const auto end = std::upper_bound(peaks_.frame.begin(), peaks_.frame.end(), frame);
    const auto count = static_cast<std::size_t>(std::distance(peaks_.frame.begin(), end));
    // The columns a list does not carry stay empty.
    eachcolumn(peaks_, taken, [count](auto& from, auto& to) {
        const auto cut = from.begin() + static_cast<std::ptrdiff_t>(std::min(count, from.size()));
        to.assign(from.begin(), cut);
        from.erase(from.begin(), cut);
    });
    taken_ = std::max(taken_, frame);
    return taken;
}

} // namespace velmora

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

// Moves peaks [first, last) of `from` to the end of `to`.
void movepeaks(PeakList& from, std::size_t first, std::size_t last, PeakList& to) {
    const auto part = [&](auto member) {
        auto& source = from.*member;
        auto& target = to.*member;
        if (source.size() < last) return;
        target.insert(target.end(), source.begin() + static_cast<std::ptrdiff_t>(first),
                      source.begin() + static_cast<std::ptrdiff_t>(last));
    };
    part(&PeakList::frame);
    part(&PeakList::wavelength);
    part(&PeakList::line);
    part(&PeakList::known);
    part(&PeakList::sigma);
    part(&PeakList::fwhm);
    part(&PeakList::fwhm_sigma);
    part(&PeakList::amplitude);
    part(&PeakList::snr);
}

// Drops the first `count` peaks of `list`.
void droppeaks(PeakList& list, std::size_t count) {
    const auto part = [&](auto member) {
        auto& values = list.*member;
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(std::min(count, values.size())));
    };
    part(&PeakList::frame);
    part(&PeakList::wavelength);
    part(&PeakList::line);
    part(&PeakList::known);
    part(&PeakList::sigma);
    part(&PeakList::fwhm);
    part(&PeakList::fwhm_sigma);
    part(&PeakList::amplitude);
    part(&PeakList::snr);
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
            width_ = csvwidth(text);
            return;
        }
    }
    if (format_ == Format::csv) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (blank(text)) return;
        readcsvrow(filename_, text, lines_, width_, previous_, peaks_);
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
    ValueReader probe(filename_, std::string(text), lines_);
    probe.begingroup();
    probe.readreal("the frame number");
    for (int more = withknown_ ? 4 : 1; more > 0; --more) {
        if (!probe.valueahead())
            throw InputOutputError(filename_, "line " + std::to_string(lines_) +
                                                  ": too few values; a peak line holds the frame number, the "
                                                  "wavelength" +
                                                  (withknown_ ? " and the mode number, mode order and polarization"
                                                              : ""));
        probe.readtext("a value");
    }
    ValueReader values(filename_, std::string(text), lines_);
    values.begingroup();
    readpeakgroup(values, withknown_, previous_, peaks_, peaks_.frame.size());
}

PeakList GrowingPeakList::take(int frame) {
    PeakList taken;
    taken.source = filename_;
    const auto end = std::upper_bound(peaks_.frame.begin(), peaks_.frame.end(), frame);
    const auto count = static_cast<std::size_t>(std::distance(peaks_.frame.begin(), end));
    movepeaks(peaks_, 0, count, taken);
    droppeaks(peaks_, count);
    taken_ = std::max(taken_, frame);
    return taken;
}

} // namespace velmora

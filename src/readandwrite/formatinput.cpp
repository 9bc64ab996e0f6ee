#include "readandwrite/formatinput.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "readandwrite/valuereader.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora {

namespace {

[[noreturn]] void reject(const ValueReader& in, int line, const std::string& reason) {
    throw InputOutputError(in.filename(), "line " + std::to_string(line) + ": " + reason);
}

} // namespace

void readpeakgroup(ValueReader& values, bool withknown, int& previous, PeakList& list, std::size_t i) {
    const wp number = values.readreal("the frame number");
    const int numberline = values.linenumber();
    const wp whole = std::trunc(number);
    if (!(whole >= 1))
        reject(values, numberline,
               "frame number " + shown(number) + " is below 1; frames are numbered from 1");
    if (whole > std::numeric_limits<int>::max())
        reject(values, numberline,
               "frame number " + shown(number) + " lies beyond the range of frame numbers");
    const int frame = static_cast<int>(whole);
    if (frame < previous)
        reject(values, numberline,
               "frame " + std::to_string(frame) + " follows frame " + std::to_string(previous) +
                   ", but frame numbers must not decrease");
    previous = frame;
    if (list.frame.size() <= i) {
        list.frame.resize(i + 1);
        list.wavelength.resize(i + 1);
        list.line.resize(i + 1);
        if (withknown) list.known.resize(i + 1);
    }
    list.frame[i] = frame;
    list.line[i] = numberline;

    const wp wavelength = values.readreal("the wavelength");
    if (!(wavelength > 0) || !std::isfinite(wavelength))
        reject(values, values.linenumber(),
               "wavelength " + shown(wavelength) + " is not a positive finite number");
    list.wavelength[i] = wavelength;
    if (withknown) {
        ModeAssignment& mode = list.known[i];
        mode[0] = values.readinteger("the mode number");
        if (mode[0] < 1)
            reject(values, values.linenumber(), "mode number " + std::to_string(mode[0]) + " is below 1");
        mode[1] = values.readinteger("the mode order");
        if (mode[1] < 1 || mode[1] > 100)
            reject(values, values.linenumber(),
                   "mode order " + std::to_string(mode[1]) + " lies outside 1..100");
        mode[2] = values.readinteger("the polarization code");
    }
}

PeakList formatinput(const std::string& peaklistname, bool withknown, std::ostream& notices) {
    ValueReader in(peaklistname);
    PeakList list;
    list.source = peaklistname;

    // Counting pass: every line that holds a value is a peak.
    std::size_t nmax = 0;
    for (;;) {
        in.begingroup();
        if (!in.valueahead()) break;
        if (nmax == static_cast<std::size_t>(std::numeric_limits<int>::max()))
            reject(in, in.linenumber(), "more peak lines than can be counted");
        ++nmax;
    }
    if (nmax == 0) throw InputOutputError(peaklistname, "the peak list holds no peak");

    if (withknown) {
        notices << "The mode assignments are being read from the input file.\r\n";
        list.known.resize(nmax);
    }
    list.frame.resize(nmax);
    list.wavelength.resize(nmax);
    list.line.resize(nmax);

    // Storing pass.
    ValueReader values(peaklistname);
    int previous = 1;
    for (std::size_t i = 0; i < nmax; ++i) {
        values.begingroup();
        readpeakgroup(values, withknown, previous, list, i);
    }
    return list;
}

} // namespace velmora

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

int readpeakgroup(ValueReader& values, bool withknown, int& previous, PeakList& list) {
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

    const wp wavelength = values.readreal("the wavelength");
    if (!(wavelength > 0) || !std::isfinite(wavelength))
        reject(values, values.linenumber(),
               "wavelength " + shown(wavelength) + " is not a positive finite number");
    ModeAssignment mode{};
    if (withknown) {
        mode[0] = values.readinteger("the mode number");
        if (mode[0] < 1)
            reject(values, values.linenumber(), "mode number " + std::to_string(mode[0]) + " is below 1");
        mode[1] = values.readinteger("the mode order");
        if (mode[1] < 1 || mode[1] > 100)
            reject(values, values.linenumber(),
                   "mode order " + std::to_string(mode[1]) + " lies outside 1..100");
        mode[2] = values.readinteger("the polarization code");
        list.known.push_back(mode);
    }
    list.frame.push_back(frame);
    list.line.push_back(numberline);
    list.wavelength.push_back(wavelength);
    return numberline;
}

PeakList formatinput(const std::string& peaklistname, bool withknown, std::ostream& notices) {
    LineStream in(peaklistname);
    return formatinput(in, withknown, notices);
}

PeakList formatinput(LineStream& in, bool withknown, std::ostream& notices) {
    ValueReader values(in);
    PeakList list;
    list.source = in.filename();

    // One pass over the file. The peak count is that of the lines that hold a value; a peak whose
    // values continue on further lines uses up peaks of that count, and the file ends before the
    // last of them, as the reading of a count fixed beforehand ends.
    bool continued = false;
    int previous = 1;
    for (;;) {
        values.begingroup();
        if (!values.valueahead()) break;
        if (list.frame.empty() && withknown)
            notices << "The mode assignments are being read from the input file.\r\n";
        if (list.frame.size() == static_cast<std::size_t>(std::numeric_limits<int>::max()))
            reject(values, values.linenumber(), "more peak lines than can be counted");
        const int numberline = readpeakgroup(values, withknown, previous, list);
        continued = continued || values.linenumber() != numberline;
    }
    if (list.frame.empty()) throw InputOutputError(in.filename(), "the peak list holds no peak");
    // The peak the count still expects: "end of file while reading the frame number".
    if (continued) values.readreal("the frame number");
    return list;
}

} // namespace velmora

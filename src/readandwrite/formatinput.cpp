#include "readandwrite/formatinput.hpp"

#include "readandwrite/errors.hpp"
#include "readandwrite/valuereader.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora {

namespace {

[[noreturn]] void reject(const ValueReader& in, int line, const std::string& reason) {
    throw InputOutputError(in.filename(), "line " + std::to_string(line) + ": " + reason);
}

// The shortest text that reads back as the value, as a message shows it.
std::string shown(wp value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

} // namespace

PeakList formatinput(const std::string& peaklistname, int fknown, int ks, const std::vector<wp>& medri,
                     wp& minri, wp& maxri, wp& iri, std::ostream& notices) {
    ValueReader in(peaklistname);
    PeakList list;

    // Counting pass: every line that holds a value is a peak.
    for (;;) {
        in.begingroup();
        if (!in.valueahead()) break;
        if (list.nmax == std::numeric_limits<int>::max())
            reject(in, in.linenumber(), "more peak lines than can be counted");
        ++list.nmax;
    }
    if (list.nmax == 0) throw InputOutputError(peaklistname, "the peak list holds no peak");

    const bool withknown = fknown == 1;
    if (withknown) {
        notices << "The mode assignments are being read from the input file.\r\n";
        list.known.resize(static_cast<std::size_t>(list.nmax));
    }
    std::vector<int> frame(static_cast<std::size_t>(list.nmax));
    list.obsmodes.resize(static_cast<std::size_t>(list.nmax));

    // Storing pass.
    ValueReader values(peaklistname);
    int previous = 1;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        values.begingroup();
        const wp number = values.readreal("the frame number");
        const int numberline = values.linenumber();
        const wp whole = std::trunc(number);
        if (!(whole >= 1))
            reject(values, numberline,
                   "frame number " + shown(number) + " is below 1; frames are numbered from 1");
        if (whole > std::numeric_limits<int>::max())
            reject(values, numberline,
                   "frame number " + shown(number) + " lies beyond the range of frame numbers");
        frame[i] = static_cast<int>(whole);
        if (frame[i] < previous)
            reject(values, numberline,
                   "frame " + std::to_string(frame[i]) + " follows frame " + std::to_string(previous) +
                       ", but frame numbers must not decrease");
        previous = frame[i];

        const wp wavelength = values.readreal("the wavelength");
        if (!(wavelength > 0) || !std::isfinite(wavelength))
            reject(values, values.linenumber(),
                   "wavelength " + shown(wavelength) + " is not a positive finite number");
        if (withknown) {
            std::array<int, 3>& mode = list.known[i];
            mode[0] = values.readinteger("the mode number");
            if (mode[0] < 1)
                reject(values, values.linenumber(), "mode number " + std::to_string(mode[0]) + " is below 1");
            mode[1] = values.readinteger("the mode order");
            if (mode[1] < 1 || mode[1] > 100)
                reject(values, values.linenumber(),
                       "mode order " + std::to_string(mode[1]) + " lies outside 1..100");
            mode[2] = values.readinteger("the polarization code");
        }
        const wp w = 1 / wavelength;
        list.obsmodes[i] = w * ris(medri, ks, w);
    }

    list.nframes = frame.back();
    list.nmodes.resize(static_cast<std::size_t>(list.nframes));
    for (int f : frame) ++list.nmodes[static_cast<std::size_t>(f - 1)].count;
    int position = 1;
    for (PeakList::Frame& f : list.nmodes) {
        f.start = f.count == 0 ? -1 : position;
        position += f.count;
    }

    // The RI range relative to the medium, with as many grid points as the absolute one.
    const wp nri = std::round((maxri - minri) / iri) + 1;
    wp v1 = list.obsmodes[0], v2 = list.obsmodes[0];
    for (wp v : list.obsmodes) {
        if (v < v1) v1 = v;
        if (v > v2) v2 = v;
    }
    const wp ri1 = ris(medri, ks, v1), ri2 = ris(medri, ks, v2);
    if (ri2 > ri1) {
        minri = minri / ri2;
        maxri = maxri / ri1;
    } else {
        minri = minri / ri1;
        maxri = maxri / ri2;
    }
    if (nri > 1) iri = (maxri - minri) / (nri - 1);
    return list;
}

void checkframes(const RunParameters& run, int nframes) {
    auto reject = [&](const std::string& name, int value, const std::string& reason) {
        std::string where;
        if (auto line = run.valueline.find(name); line != run.valueline.end())
            where = "line " + std::to_string(line->second) + ": ";
        throw InputOutputError("parameters.in",
                               where + name + " is " + std::to_string(value) + ", but " + reason);
    };
    const std::string last =
        "the peak list " + run.peaklistname + " ends with frame " + std::to_string(nframes);
    if (run.fframe != -1 && run.fframe > nframes) reject("fframe", run.fframe, last);
    const long long final = run.fframe == -1 ? nframes : run.fframe;
    if (run.iframe == 0) reject("iframe", run.iframe, "the frame step must not be 0");
    // The counted loop makes no pass when the final frame lies before sframe in the step's direction.
    if (run.iframe > 0 ? final < run.sframe : final > run.sframe) return;
    const long long passes = (final - run.sframe) / run.iframe + 1;
    const long long first = run.sframe, finalvisited = run.sframe + (passes - 1) * run.iframe;
    for (long long visited : {first, finalvisited})
        if (visited < 1 || visited > nframes)
            reject(visited == first ? "sframe" : "fframe", visited == first ? run.sframe : run.fframe,
                   "the frame loop would visit frame " + std::to_string(visited) + " outside 1.." +
                       std::to_string(nframes) + " of " + run.peaklistname);
}

} // namespace velmora

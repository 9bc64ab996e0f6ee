// Reading of the peak list: one peak per line with its frame number, its vacuum wavelength and,
// when the assignments are given, its mode number, mode order and polarization code.
#pragma once

#include "readandwrite/readinput.hpp"
#include "working_precision/working_precision.hpp"

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace velmora {

// The peaks of a run, grouped by frame. Positions in obsmodes are counted from 1 where they are
// stored as numbers (start, and the frame loop's sposn): obsmodes[start - 1] is a frame's first peak.
struct PeakList {
    struct Frame {
        int count = 0;  // number of peaks of the frame
        int start = -1; // position of its first peak in obsmodes (from 1), -1 when it has none
    };

    int nmax = 0;                          // number of peak lines
    int nframes = 0;                       // frame number of the last line
    std::vector<wp> obsmodes;              // wavenumbers on the medium scale, in file order
    std::vector<Frame> nmodes;             // nmodes[f - 1] for frame f = 1 .. nframes
    std::vector<std::array<int, 3>> known; // with fknown 1: per line n, l, t; else empty
};

// Reads the peak list peaklistname in two passes: the first counts the lines that hold a value, the
// second reads per line the frame number (its integer part is the frame), the wavelength and, with
// fknown 1, the mode number, mode order and polarization code; further values on a line are
// ignored. Each wavelength lambda becomes the medium-scale wavenumber w * ris(w) with w = 1/lambda.
// With fknown 1 the notice "The mode assignments are being read from the input file." goes to
// notices (CR LF) before the second pass.
//
// minri, maxri and iri come in as the sphere's absolute RI range and leave relative to the medium:
// the lower end divided by the larger and the upper end by the smaller of the medium RIs at the
// smallest and largest wavenumber, the step recomputed for the same number of grid points.
//
// Throws InputOutputError naming the file and the line for a file that cannot be read, a value that
// is not a number, a premature end of the file, a file without any peak, a frame number below 1 or
// below that of an earlier line, a wavelength that is not a positive finite number, and with
// fknown 1 a mode order outside 1..100 or a mode number below 1.
PeakList formatinput(const std::string& peaklistname, int fknown, int ks, const std::vector<wp>& medri,
                     wp& minri, wp& maxri, wp& iri, std::ostream& notices);

// Rejects, naming "parameters.in" and the line of the setting, a final frame fframe (other than -1)
// beyond the last frame of the peak list, and a frame loop from sframe to the final frame (fframe,
// or the last frame for -1) in steps of iframe that would visit a frame outside 1..nframes.
void checkframes(const RunParameters& run, int nframes);

} // namespace velmora

// Reading the main results file BASE.txt back into frame results, for a results folder that has no
// tidy tables: the values the file holds and those that follow from them, which the column schema
// then turns into the tables' rows.
//
// The file: a header block (notes, the medium's RI coefficients, the mode ranges), then one block
// per frame with parameters: "Frame:", the parameters (radius, m0, m1, ...), the midpoint
// wavenumber and wavelength, the mode-assignment rows and the mean squared errors. Lines end with
// CR LF, LF or a lone CR; items are separated by tabs, blanks around them are ignored.
#pragma once

#include "analysis/frame.hpp"

#include <string>
#include <vector>

namespace velmora {

// The frames of a legacy results file, in the file's order, and the notices of the reading.
//
// Each frame result holds: its number, the parameters p, the midpoint wavenumber, every peak's mode,
// observed and calculated wavelength (the observed one standing for the listed one, which the file
// does not hold), signed residual observed - calculated, linewidth in wavelength and quality factor
// calculated / linewidth (infinite for a zero linewidth); the number of peaks and of distinct mode
// orders, the rms of the residuals, and the status: ok, or fit_failed for parameters that are not
// finite (the file does not tell the other statuses). The reference wavelength and the absolute RI
// there are the run's: at the midpoint wavenumber, the frame's reference, where the relative RI is
// m0; for a midpoint of 0 (no reference) at the mean observed wavelength, for a constant RI function
// (k 0) only. The uncertainties, the correlation and the margin are not in the file (NaN).
//
// A last frame block that a killed run left cut off is left out, with a notice naming the file. A
// line that is not what its place in the file needs throws InputOutputError naming the file and the
// line.
struct LegacyResults {
    std::vector<FrameResult> frames;
    std::vector<std::string> notices;
};
LegacyResults readlegacyresults(const std::string& filename);

} // namespace velmora

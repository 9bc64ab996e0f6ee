// The ranges of mode numbers worth considering in a search: for every mode order, the smallest and
// largest mode number whose peaks, for both polarizations, bracket every size parameter the
// search box can produce.
#pragma once

#include "core/modes.hpp"
#include "resonances/spheremodel.hpp"
#include "working_precision/working_precision.hpp"

#include <span>
#include <string>

namespace velmora {

// Mode-number ranges of the mode orders l = minl .. maxl for radii minrad .. maxrad, relative RIs
// minri .. maxri and the wavenumbers in vexp, of which only the smallest and the largest (NaN
// entries passed over) are used. On return both polarizations at minn(l) with RI minri lie at or
// below xmin = 2*pi*minrad*min(vexp), and both at maxn(l) with RI maxri at or above
// xmax = 2*pi*maxrad*max(vexp) (positions the model's peaks, or for a mode that has a resonance but
// no peak of its own the resonance position); a NaN position counts as satisfying its limit. The ranges start
// one mode number outside the model's estimates and never reach below mode number 2, where no resonance
// position is defined.
//
// A non-finite xmin or xmax (a wavelength of 0, an infinite radius limit, no number in vexp) would
// leave the search without bounds: it throws InputOutputError naming `source`, the file the
// wavenumbers or radii came from (the peak list, or the parameter file of a stored table's range).
ModeRanges bounds(const SphereModel& model, wp minrad, wp maxrad, wp minri, wp maxri, int minl, int maxl,
                  std::span<const wp> vexp, const std::string& source);

} // namespace velmora

// The ranges of mode numbers worth considering in a search: for every mode order, the smallest and
// largest mode number whose resonances, for both polarizations, bracket every size parameter the
// search box can produce.
#pragma once

#include "core/modes.hpp"
#include "resonances/airyroots.hpp"
#include "working_precision/working_precision.hpp"

#include <span>
#include <string>

namespace velmora {

// The mode number n whose two-term asymptotic position, m*x = nu + 2^(-1/3)*ar*nu^(1/3) with
// nu = n + 1/2, is nearest to the size parameter x at relative RI m and Airy zero ar: the real root
// of that cubic in nu^(1/3) in closed form, minus 1/2, rounded to the nearest integer with halves
// away from zero. The root carries the loss of digits of a difference of two nearly equal numbers,
// which the rounding hides. A NaN root gives 0; a root beyond the int range is clamped to it.
int xton(wp x, wp m, wp ar);

// Mode-number ranges of the mode orders l = minl .. maxl for radii minrad .. maxrad, relative RIs
// minri .. maxri and the wavenumbers in vexp, of which only the smallest and the largest (NaN
// entries passed over) are used. On return both polarizations at minn(l) with RI minri lie at or
// below xmin = 2*pi*minrad*min(vexp), and both at maxn(l) with RI maxri at or above
// xmax = 2*pi*maxrad*max(vexp); a NaN position counts as satisfying its limit. The ranges start one
// mode number outside the xton estimates and never reach below mode number 2, where no resonance
// position is defined.
//
// A non-finite xmin or xmax (a wavelength of 0, an infinite radius limit, no number in vexp) would
// leave the search without bounds: it throws InputOutputError naming `source`, the file the
// wavenumbers or radii came from (the peak list, or the parameter file of a stored table's range).
ModeRanges bounds(wp minrad, wp maxrad, wp minri, wp maxri, int minl, int maxl, std::span<const wp> vexp,
                  const AiryZeros& airy, const std::string& source);

} // namespace velmora

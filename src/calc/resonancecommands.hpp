// The resonance commands of velmora-calc: `mieres` (positions of given modes) and `modes` (every
// resonance of a sphere in a wavelength window).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora::calc {

// velmora-calc mieres: reads lines "n l m t" (mode number, mode order 1..100, relative RI,
// polarization 0 TE or other TM) from `in` and writes for each the real and imaginary part of the
// resonance position with 17 significant digits and the number of Newton steps, one CR LF line
// each. Blank lines are passed over. Takes no arguments. Returns the exit status: 0, or 2 after a
// line that cannot be read, with one line on `err` naming the line and the reason.
int mierescommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  std::ostream& err);

// velmora-calc modes RADIUS RELRI MEDRI LAMBDAMIN LAMBDAMAX [LMAX]: every resonance (n, l, TE/TM)
// of a sphere of the given radius and relative RI in a medium of RI MEDRI whose vacuum wavelength
// lies in LAMBDAMIN..LAMBDAMAX (the same length unit as the radius), for mode orders 1..LMAX
// (default 3), sorted by wavelength, with its full linewidth in wavelength and its quality factor.
// Returns the exit status: 0, or 2 for arguments it cannot use, with one line on `err`.
int modescommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                 std::ostream& err);

} // namespace velmora::calc

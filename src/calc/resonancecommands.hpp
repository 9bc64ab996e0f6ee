// The resonance subcommands of velmora-calc: mieres (the position of given modes) and modes (every
// resonance of a sphere in a wavelength window), line-by-line filters like the Bessel subcommands.
#pragma once

#include <iosfwd>

namespace velmora::calc {

// Each reads lines from in, writes results to out and diagnostics to err, and returns the exit
// status: 0, or 2 when a line was malformed (the remaining lines are still answered) or the output
// could not be written. Blank lines are skipped.

// Line "n l m t" (mode number, mode order 1..100, relative RI, polarization 0 TE or other TM):
// one line "re im steps", the resonance position with 17 significant digits and the number of
// Newton steps.
int mierescommand(std::istream& in, std::ostream& out, std::ostream& err);

// Line "radius relri medri lambdamin lambdamax [lmax]": the heading line "n l pol wavelength
// linewidth Q" and one line per resonance (n, l, TE/TM) of mode orders 1..lmax (default 3) whose
// vacuum wavelength lies in lambdamin..lambdamax, sorted by wavelength, with its full linewidth in
// wavelength and its quality factor; tab-separated. Lengths in one unit of the user's choice.
int modescommand(std::istream& in, std::ostream& out, std::ostream& err);

} // namespace velmora::calc

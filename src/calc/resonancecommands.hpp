// The resonance subcommands of velmora-calc: mieres (the position of given modes) and modes (every
// resonance of a sphere in a wavelength window), line-by-line filters like the Bessel subcommands.
#pragma once

#include "resonances/spheremodel.hpp"

#include <iosfwd>
#include <vector>

namespace velmora::calc {

// Each reads lines from in, writes results to out ("error" in place of the answer to a line that
// cannot be answered) and diagnostics to err, and returns the exit status: 0, or 2 when a line was
// malformed (the remaining lines are still answered) or the output could not be written. Blank
// lines are skipped.

// Line "n l m t" (mode number, mode order 1..100, relative RI, polarization 0 TE or other TM):
// one line "re im steps", the resonance position with 17 significant digits and the number of
// Newton steps.
int mierescommand(std::istream& in, std::ostream& out, std::ostream& err);

// The media of the modes command. Without a sphere RI the input lines give the relative RI and a
// constant medium RI; with one, the sphere's absolute RI m0 + m1*(v - v0) (v the vacuum wavenumber
// 1/wavelength, v0 = 1/lambda0, or 0 for lambda0 0) in a medium of RI medium[0] + medium[1]*v + ...
// The peaks are listed where `peaks` puts them.
struct ModesMedia {
    std::vector<double> sphere; // m0 or m0, m1; empty: the relative RI of the input lines
    std::vector<double> medium = {1.0};
    double lambda0 = 0;
    PeakModel peaks = PeakModel::pole;
};

// Line "radius relri medri lambdamin lambdamax [lmax]", or with media.sphere "radius lambdamin
// lambdamax [lmax]": the heading line "n l pol wavelength linewidth Q" and one line per resonance
// (n, l, TE/TM) of mode orders 1..lmax (default 3) whose vacuum wavelength lies in
// lambdamin..lambdamax, sorted by wavelength, with its full linewidth in wavelength and its quality
// factor; tab-separated. Lengths in one unit of the user's choice. With dispersive media each
// mode's vacuum wavelength solves 2*pi*radius*n_medium(1/lambda)/lambda = x, x its peak (Re mieres
// for the pole model) at the relative RI of that wavelength, and its linewidth is carried to
// wavelength by the derivative of that condition. Modes whose position is not a number (modes that do not
// exist) are left out. The listing is modelist's (analysis/modelist.hpp), which also words the refusals.
int modescommand(std::istream& in, std::ostream& out, std::ostream& err, const ModesMedia& media = {});

} // namespace velmora::calc

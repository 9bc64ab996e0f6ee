// The complex Bessel subcommands of velmora-calc: besselj, hankel and airy read one evaluation per
// input line and print one result line each, with 17 significant digits.
#pragma once

#include <iosfwd>

namespace velmora::calc {

// Each reads lines from in, writes results to out ("error" for a line that cannot be evaluated, so
// that every non-blank line has its answer line) and diagnostics to err, and returns the exit
// status: 0, or 2 when a line was malformed (the remaining lines are still evaluated) or the output
// could not be written.
int besselj(std::istream& in, std::ostream& out, std::ostream& err); // "re_z im_z fnu kode n"
int hankel(std::istream& in, std::ostream& out, std::ostream& err);  // "re_z im_z fnu kode m n"
int airy(std::istream& in, std::ostream& out, std::ostream& err);    // "re_z im_z id kode"

} // namespace velmora::calc

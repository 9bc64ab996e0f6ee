// The mode-table file "mode-table.dat": every filled entry of the mode table as text, one value per
// line, so that later runs can load the table instead of building it.
//
// Line format: one free-form record per value, a blank and the untrimmed 25-character field with 17
// significant digits (28 bytes with CR LF), which reads back to the identical double, negative zero
// included. Order: section 1 holds the positions, for RI point m = 0..nri+1 (outermost), mode order
// l = minl..maxl, mode number n = minn(l)..maxn(l), polarization t = 0, 1; section 2 holds slope
// and intercept, two lines per entry, for m = 1..nri in the same inner order. The file records no
// sizes; loading it checks it against the current grid instead (checkmodetable).
#pragma once

#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "resonances/airyroots.hpp"
#include "working_precision/working_precision.hpp"

#include <string>

namespace velmora {

// jsw 1 writes the table to `filename`, jsw 2 reads it; any other value does nothing. Reading assigns only
// the stored entries and never creates the file. A missing file, a value that is not a real, a file that ends
// before the table is complete (written for a smaller table, or cut short) and a file holding values beyond
// the table (written for a larger table) throw InputOutputError naming the file; so does a failed write.
void jswreadwrite(int jsw, ModeTable& modetable, const ModeRanges& modes, int nri,
                  const std::string& filename);

// After loading: recomputes the positions of the first and last mode number of every mode order at
// the first and last RI point (0 and nri+1), both polarizations, and compares them with the loaded
// ones (relative difference at most 1e-9). A disagreement means the file was written for another
// RI grid or other mode ranges and throws InputOutputError naming the file and the entry.
void checkmodetable(const ModeTable& modetable, const ModeRanges& modes, int nri, wp minri, wp iri,
                    const AiryZeros& airy, const std::string& filename);

} // namespace velmora

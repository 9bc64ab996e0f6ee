// The mode-table file "mode-table.dat": every filled entry of the mode table as text, one value per
// line, so that later runs can load the table instead of building it.
//
// Line format: one free-form record per value, a blank and the untrimmed 25-character field with 17
// significant digits (28 bytes with CR LF), which reads back to the identical double, negative zero
// included. Order: section 1 holds the positions, for RI point m = 0..nri+1 (outermost), mode order
// l = minl..maxl, mode number n = minn(l)..maxn(l), polarization t = 0, 1; section 2 holds slope
// and intercept, two lines per entry, for m = 1..nri in the same inner order. The file records no
// sizes: its description "mode-table.dat.info" beside it does (below).
//
// The description is a small text of LF lines "key value ...", numbers in the shortest text that
// reads back to the same double:
//   velmora mode table
//   format 2                       the layout of the table file and of this text
//   program 0.2.0                  the velmora that wrote it (recorded only, never compared)
//   ri_points 11                   the relative-RI grid: nri, point 1, point nri, step
//   ri_first 1.3226432...
//   ri_last 1.3426378...
//   ri_step 0.0019994...
//   radius 4900 5100               the radius range
//   wavenumbers 0.0015263... 0.0016802...   the medium-scale wavenumber range of the mode numbers
//   medium 1.00027                 the medium RI coefficients ms0 .. msks
//   peak_model pole                the peak model whose peaks the table holds ("pole" or
//                                  "scattering"); format 1, written by earlier velmoras, has no
//                                  such line and holds the peaks of "pole"
//   mode_orders 1 2
//   mode_numbers 1 60 75           per mode order: l, minn(l), maxn(l)
//   values 11760                   the number of values in the table file
//   digest sha256 <64 hex digits>  SHA-256 of the values in file order, each as its 8 bytes of IEEE
//                                  double, least significant first (every NaN as the one quiet NaN)
#pragma once

#include "analysis/plan.hpp"
#include "core/modes.hpp"
#include "core/modetable.hpp"
#include "working_precision/working_precision.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// jsw 1 writes the table to `filename`, jsw 2 reads it; any other value does nothing. Reading assigns only
// the stored entries and never creates the file. A missing file, a value that is not a real, a file that ends
// before the table is complete (written for a smaller table, or cut short) and a file holding values beyond
// the table (written for a larger table) throw InputOutputError naming the file; so does a failed write.
void jswreadwrite(int jsw, ModeTable& modetable, const ModeRanges& modes, int nri,
                  const std::string& filename);

// What the description of a stored table records.
struct ModeTableDescription {
    int format = 1;
    std::string program;
    int ripoints = 0;
    wp rifirst = 0, rilast = 0, ristep = 0;
    wp minrad = 0, maxrad = 0;
    wp vlow = 0, vhigh = 0;
    std::vector<wp> medium;
    PeakModel peakmodel = PeakModel::pole; // recorded from format 2 on
    ModeRanges modes;
    std::size_t values = 0;
    std::string digest; // lower-case hexadecimal SHA-256
};

// The format of the table file and its description that this velmora writes; it reads format 1 too.
inline constexpr int modetableformat = 2;

// The description of `modetable` as built for `plan`, with this velmora's version and the digest of
// the stored values.
ModeTableDescription describemodetable(const ModeTable& modetable, const SearchPlan& plan);

// The digest of the stored values of `modetable` (see the file's description above).
std::string modetabledigest(const ModeTable& modetable, const ModeRanges& modes, int nri);

// The description as text, and read back from the file `filename` (a malformed description throws
// InputOutputError naming the file and the line).
std::string descriptiontext(const ModeTableDescription& description);
ModeTableDescription readdescription(const std::string& filename);

// Stores the table of the run (jsw 1) in `filename` and its description beside it (the name +
// ".info"). An earlier description is removed first and the new one written last, so that
// a store that fails half-way never leaves a description that vouches for other values.
void storemodetable(const ModeTable& modetable, const SearchPlan& plan, const std::string& filename);

// Loads the stored table of the run (jsw 2) from `filename` and proves it, refusing with an InputOutputError
// that names what did not match. With a description: the description must match the run in every entry but
// the program, the values must match its count and digest, and the corners must agree with recomputation
// (checkmodetable). Without one (a table written by an earlier velmora): every line must hold a whole value
// as the writer writes it (checkwholevalues), and the values must pass provemodetable. A table of another
// peak model than the run's is refused first; one without the record (without a description, or of
// format 1) holds the peaks of "pole".
void loadmodetable(ModeTable& modetable, const SearchPlan& plan, const std::string& filename);

// Refuses a table file whose lines, blank lines aside, are not exactly the records the writer makes
// for the values read: a value cut short (the file's last value cut mid-number) or edited by hand.
void checkwholevalues(const ModeTable& modetable, const ModeRanges& modes, int nri,
                      const std::string& filename);

// After loading: recomputes (with the particle model) the positions of the first and last mode number of
// every mode order at the first and last RI point (0 and nri+1), both polarizations, and compares them with
// the loaded ones (relative difference at most 1e-9). A disagreement means the file was written for another
// RI grid or other mode ranges and throws InputOutputError naming the file and the entry.
void checkmodetable(const ModeTable& modetable, const ModeRanges& modes, int nri, wp minri, wp iri,
                    const SphereModel& model, const std::string& filename);

// The proof of a table loaded without a description, on top of checkmodetable: positions that are
// NaN must be NaN by recomputation too; the other positions must increase strictly with the mode
// number for every RI point, mode order and polarization; every slope and intercept must be what
// the build forms from the positions; and a sample of positions spread evenly over the table (every
// RI point, mode order and polarization among them) must agree with recomputation to 1e-9.
void provemodetable(const ModeTable& modetable, const ModeRanges& modes, int nri, wp minri, wp iri,
                    const SphereModel& model, const std::string& filename);

} // namespace velmora

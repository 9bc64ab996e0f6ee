// The keyword configuration "velmora.toml": the settings of a run under names a person reads, in
// sections per concern, in TOML. Every key is unique across the file, so that the same names serve
// as keyword arguments elsewhere; a key the file format does not know is an error.
//
//   [files]        peak_list, results
//   [units]        length_unit                                                 (optional: "nm")
//   [frames]       first_frame, last_frame, frame_step                         (optional: 1, -1, 1)
//   [search]       radius_min/_max/_step, ri_min/_max/_step,
//                  dispersion_min/_max/_step (optional with ri_degree 0), mode_order_min/_max
//   [ri_function]  ri_degree, reference_vacuum_wavelength (or the older reference_wavelength, on
//                  the medium's scale), ri_form                               (ri_form optional)
//   [medium]       medium_ri
//   [options]      reduced_search, reduced_radius_halfwidth, reduced_ri_halfwidth,
//                  known_assignments, grid_only                                (optional: off)
//   [mode_table]   mode_table, mode_table_file, mode_table_wavelength_min/_max (optional: build)
//
// The parts, of which this header is the entry: keyschema.hpp, the table of the keys that the
// reader and the writer follow; keywordreader.hpp, reading a file, or the same keys given by name
// instead of in a file (readkeywordvalues); keywordwriter.hpp, writing a file with a comment on
// every group of keys (meaning and unit).
#pragma once

#include "readandwrite/keyschema.hpp"
#include "readandwrite/keywordreader.hpp"
#include "readandwrite/keywordwriter.hpp"

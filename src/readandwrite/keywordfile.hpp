// The keyword configuration "velmora.toml": the settings of a run under names a person reads, in
// sections per concern, in TOML. Every key is unique across the file, so that the same names serve
// as keyword arguments elsewhere; a key the file format does not know is an error.
//
//   [files]        peak_list, results
//   [frames]       first_frame, last_frame, frame_step                         (optional: 1, -1, 1)
//   [search]       radius_min/_max/_step, ri_min/_max/_step,
//                  dispersion_min/_max/_step (optional with ri_degree 0), mode_order_min/_max
//   [ri_function]  ri_degree, reference_wavelength, ri_form                    (ri_form optional)
//   [medium]       medium_ri
//   [options]      reduced_search, reduced_radius_halfwidth, reduced_ri_halfwidth,
//                  known_assignments, grid_only                                (optional: off)
//   [mode_table]   mode_table, mode_table_file, mode_table_wavelength_min/_max (optional: build)
//
// keywordtext writes the file with a comment on every group of keys (meaning and unit);
// readkeywordvalues reads the same keys given by name instead of in a file.
#pragma once

#include "core/inputs.hpp"
#include "working_precision/working_precision.hpp"

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// Reads the keyword file `filename` into the settings of a run, with the file's folder as the
// folder of its relative file names and, for every setting, its origin (the file, the line and the
// key; line 0 for a key left out). Syntax errors, unknown sections and keys, missing keys, values
// of the wrong type and values outside the key's choices throw InputOutputError naming the file,
// the line, the key and the value; every other check of the values is the resolve step's.
Settings readkeywordfile(const std::string& filename);

// The same for a keyword file already in memory; `filename` names it in messages and gives the
// folder of its relative file names.
Settings readkeywordtext(std::string_view text, const std::string& filename);

// A key's value given by name: true or false, an integer, a real, a text, or a list of reals (the
// medium polynomial's coefficients).
using KeywordValue = std::variant<bool, long long, wp, std::string, std::vector<wp>>;

// The settings of a run from keys given by name, as a program's keyword arguments give them: each
// value is read as if it stood in its own section of a keyword file named `source`, with the same
// defaults, required keys, checks and messages (without line numbers), and relative file names
// are taken from the working directory. The keys of [files] are not taken: the caller gives the
// peaks itself and writes no results file. A name that is not a key (all such names are named) or
// that is a key of [files] throws InputOutputError naming `source`.
Settings readkeywordvalues(const std::map<std::string, KeywordValue>& values, const std::string& source);

// A key of the keyword file as documentation shows it: its name and section, the kind of value it
// takes, when it must be given, and the comment of its group of keys in the written file.
struct KeywordName {
    std::string_view name, section;
    std::string kind;      // as messages name it: "an integer", "a number", "true or false", ...
    std::string_view need; // "required", "optional", or when it is required
    std::string_view comment;
};

// Every key, in the order of the written file.
std::vector<KeywordName> keywordnames();

// The text of a keyword file holding `settings` (LF line ends): the opening comment, with `notes`
// after it as comment lines, then every section with its keys and their comments. Keys that only
// serve a switch that is off (the reduced search's half-widths, the stored table's wavelength
// range) are left out when they are 0, the value they take when absent. The advanced switches are
// written as read: settings with adv other than 1 should have them off.
std::string keywordtext(const Settings& settings, const std::vector<std::string>& notes = {});

// The settings of the template that velmora init writes: the bundled example's search (a droplet
// of about 5 um radius seen between 600 and 650 nm), results under the base name "results".
Settings templatesettings();

} // namespace velmora

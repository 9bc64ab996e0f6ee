// Reading the keyword file velmora.toml, parsed by toml++, into the settings of a run, and reading
// the same keys given by name, as a program's keyword arguments give them.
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

} // namespace velmora

// The keyword configuration "velmora.toml": the settings of a run under names a person reads, in
// sections per concern.
#pragma once

#include "core/inputs.hpp"

#include <string>

namespace velmora {

// Reads the keyword file `filename` into the settings of a run, with the file's folder as the folder
// of its relative file names and, for every setting, its origin (the file, the line and the key).
// Unknown keys, missing keys and values of the wrong type throw InputOutputError naming the file and
// the key.
Settings readkeywordfile(const std::string& filename);

} // namespace velmora

// Reading the run parameter files "parameters.in" and "advanced.in": fixed-order lines of labels
// and values (the syntax of ValueReader) into the settings of a run, as read.
#pragma once

#include "core/inputs.hpp"

#include <string>

namespace velmora {

// Reads the parameter file `parametersname` and, when its adv is 1, the advanced file
// `advancedname`; records for every setting the file and line it came from. The base name is cut
// to 100 characters. Nothing is checked or reconciled here beyond the types of the values: read
// errors throw InputOutputError naming the file, the line and the item; a medri that cannot be
// allocated throws std::bad_alloc.
Settings readinput(const std::string& parametersname = "parameters.in",
                   const std::string& advancedname = "advanced.in");

} // namespace velmora

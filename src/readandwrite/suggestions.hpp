// The suggestion after a name that is not known, such as an unknown key of the keyword file: the
// nearest known name by edit distance, if it is near enough to be the one meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// " (did you mean X?)" for the nearest of `names` to `name` within two edits (insertions, deletions
// or substitutions of one character; the first of equally near names), else "".
std::string suggestion(std::string_view name, const std::vector<std::string_view>& names);

} // namespace velmora

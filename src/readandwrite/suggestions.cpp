/*
 * Picks the known name closest to an unknown one by computing a full edit distance to each
 * candidate in turn, keeping the smallest.
 */
#include "readandwrite/suggestions.hpp"

#include <algorithm>
#include <cstddef>

namespace velmora {

namespace {

// Levenshtein distance, for the suggestion after an unknown name.
std::size_t distance(std::string_view a, std::string_view b) {
    // One row of the distance table is enough: after pass i, row[j] is the distance between the
    // first i characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, since the next column needs the previous pass's value as
            // its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string suggestion(std::string_view name, const std::vector<std::string_view>& names) {
    std::string_view best;
    // Starting at 3 with a strict comparison admits at most two edits: "fram" to "frame" scores 1
    // and passes.
    std::size_t bestdistance = 3;
    for (std::string_view candidate : names) {
        const std::size_t d = distance(name, candidate);
        if (d < bestdistance) {
            best = candidate;
            bestdistance = d;
        }
    }
    return best.empty() ? "" : " (did you mean " + std::string(best) + "?)";
}

} // namespace velmora

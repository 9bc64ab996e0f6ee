// Settings of a run given as named values (the Python package's keyword arguments): every name is
// one setting of the run, and names that are not settings are refused.
#pragma once

#include "core/inputs.hpp"
#include "working_precision/working_precision.hpp"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// A value as given: an integer, a real, a text, or a list of reals.
using KeywordValue = std::variant<long long, wp, std::string, std::vector<wp>>;

// The names, with whether a run needs them given (the others have defaults).
struct KeywordName {
    const char* name;
    bool required;
};
const std::vector<KeywordName>& keywordnames();

// The settings of a run from named values, each recorded with `source` as its origin (so that a
// message reads "<source>: maxl is 101, but mode orders must lie within 1..100"). Names:
//   sframe, fframe, iframe (integers; defaults 1, -1, 1), minrad, maxrad, irad, minri, maxri, iri
//   (reals; required), mindis, maxdis, idis (reals; defaults 0, 0, 1), minl, maxl (integers;
//   defaults 1, 3), k (integer; default 1), lambda0 (real; default -1), medri (a real or a list of
//   reals; default 1), ks (integer; when given, one less than the number of medri terms), fred
//   (integer), radfact, rifact (reals; defaults 0.01), fcau, jsw (integers), tableshort, tablelong
//   (reals), fknown, grdsearch (integers), modetablename, peaklistname, basename (texts).
// The advanced switches default to 0 and are always read (adv 1). An unknown name, a missing
// required one, a value of the wrong type and a ks that does not match medri throw
// InputOutputError naming `source` and the setting. The values themselves are checked later, by the
// resolve step.
Settings settingsfromkeywords(const std::map<std::string, KeywordValue>& values, const std::string& source);

} // namespace velmora

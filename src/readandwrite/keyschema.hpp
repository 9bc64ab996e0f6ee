// The keys of the keyword file velmora.toml, one table that its reader, its writer and the
// documentation of the keys all follow: for every key its section, the kind of value it takes,
// when it must be given, the setting it fills and the comment written before its group of keys.
#pragma once

#include "core/inputs.hpp"
#include "working_precision/working_precision.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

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

namespace keyschema {

// The kind of value a key takes.
// A step is a real or the word "auto": the resolve step then chooses it to fit the particle. A text
// names a file; a word is any other text that must not be empty (a unit's name).
enum class Kind { text, word, integer, real, step, coefficients, boolean, choice };

// When a key may be left out of the file.
enum class Need {
    always,
    optional,        // it then keeps the value of the settings before reading
    withdispersion,  // unless ri_degree is 0, which fits no dispersion term
    withreduced,     // when reduced_search is on
    withstoredtable, // when the mode table is stored or loaded
    withoutspectra,  // unless the run finds the peaks of spectra itself ([spectra])
};

// Whether the settings need a key of that need: a required key always, the others when the part of
// the run they belong to is switched on.
bool needed(Need need, const Settings& settings);

// One key of the file: its section, its kind, the setting it fills (its name in Settings::origin,
// which the resolve step's messages look up, and a second name some readers use) and the comment
// written before it.
struct Key {
    std::string_view section, name;
    Kind kind;
    Need need;
    std::string_view setting, alias = {};
    std::string Settings::*text = nullptr;
    int Settings::*integer = nullptr; // also the switches of the boolean and choice keys
    wp Settings::*real = nullptr;
    bool Settings::*automatic = nullptr;        // a step's "auto"
    std::vector<std::string_view> choices = {}; // the words for the values 0, 1, 2, ...
    std::string_view comment = {};
    // The keys that give lambda0, each on its own scale: which one this is. A file gives one of them,
    // and the written file the one the settings name.
    std::optional<ReferenceKey> reference = {};
};

// The keys in the order of the written file.
const std::vector<Key>& keys();

// Whether a key belongs to a part of the run that the settings switch off and holds no value of
// its own there, so that a written file leaves it out: the reduced search's and the stored table's
// keys at their value 0, the [spectra] section without spectra, and an empty peak list with them.
bool switchedoff(const Key& key, const Settings& settings);

// The sections in the order of the written file.
std::vector<std::string_view> sectionnames();

// The key of that name, or null.
const Key* findkey(std::string_view name);

// The other key that gives the same setting as `key` on another scale, or null.
const Key* alternative(const Key& key);

// The kind of value a key takes, as messages name it: "an integer", "a number", ..., or its choices
// ("\"build\", \"store\" or \"load\"").
std::string wanted(const Key& key);

} // namespace keyschema

} // namespace velmora

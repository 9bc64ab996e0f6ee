/*
 * Reads the TOML run configuration into Settings and writes Settings back in the same format, both
 * driven by the one table in keys(). An entry ties a section and key name to a kind, a need and
 * mostly a pointer to the member it fills, so reading, checking, listing and writing follow the
 * same entries. Text from a file and values from a call both become a toml::table, which
 * settingsof hands to a Reader. The Reader checks the layout, then reads every key, and looks for
 * missing ones last, because some keys are needed only for certain values of others. Faults found
 * on the way leave as InputOutputError.
 */
#include "readandwrite/keywordfile.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "readandwrite/valuereader.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <type_traits>

// Floats are read by std::from_chars, correctly rounded, so that a value reads to the same double
// as in the legacy parameter files.
#define TOML_FLOAT_CHARCONV 1
#include <toml++/toml.h>

namespace velmora {

namespace {

// Selects how a key's value is checked, stored, described in messages and written. The boolean and
// choice kinds both end in an int member; coefficients has no member pointer, because it fills
// medri, ks and their origins together.
enum class Kind { text, integer, real, coefficients, boolean, choice };

// When a key may be left out of the file.
enum class Need {
    always,
    optional,        // it then keeps the value of the settings before reading
    withdispersion,  // unless ri_degree is 0, which fits no dispersion term
    withreduced,     // when reduced_search is on
    withstoredtable, // when the mode table is stored or loaded
};

// Whether the settings need a key of that need: a required key always, the others when the part of
// the run they belong to is switched on.
bool needed(Need need, const Settings& settings) {
    // Judges by the settings as they stand at the call, so for the last three needs the answer
    // counts only once ri_degree, reduced_search and mode_table have been read. Any k other than 0
    // makes the dispersion keys needed.
    switch (need) {
    case Need::always:
        return true;
    case Need::optional:
        return false;
    case Need::withdispersion:
        return settings.k != 0;
    case Need::withreduced:
        return settings.fred == 1;
    case Need::withstoredtable:
        return settings.jsw == 1 || settings.jsw == 2;
    }
    return true;
}

// One key of the file: its section, its kind, the setting it fills (its name in Settings::origin,
// which the resolve step's messages look up, and a second name some readers use) and the comment
// written before it.
struct Key {
    // The member pointer that matches kind must be set (text; integer for integer, boolean and
    // choice; real), because Reader::read and keywordtext use it without testing it for null. The
    // views refer to string literals, so copies of them stay valid for the whole run.
    std::string_view section, name;
    Kind kind;
    Need need;
    std::string_view setting, alias = {};
    std::string Settings::*text = nullptr;
    int Settings::*integer = nullptr; // also the switches of the boolean and choice keys
    wp Settings::*real = nullptr;
    // A word's position is the value stored, so reordering the words would change the meaning of
    // existing files: build, store and load stand for jsw 0, 1 and 2.
    std::vector<std::string_view> choices = {}; // the words for the values 0, 1, 2, ...
    // Left empty when the comment of an earlier key covers this one too: keywordtext then writes
    // none, while keywordnames repeats the earlier one.
    std::string_view comment = {};
};

// The keys in the order of the written file.
const std::vector<Key>& keys() {
    // Built once, on first use, and constant from then on, so pointers and views into it stay
    // valid. Two rules hold for new entries. The keys of one section must stand together, because
    // sectionnames and keywordtext notice a new section only by its difference from the one
    // before. A key name must be unique across all sections, because findkey searches by name
    // alone.
    static const std::vector<Key> all = {
        {.section = "files",
         .name = "peak_list",
         .kind = Kind::text,
         .need = Need::always,
         .setting = "peaklistname",
         .text = &Settings::peaklistname,
         .comment = "The peak list: one peak per line, its frame number and its vacuum wavelength (with\n"
                    "known_assignments also its mode number, mode order and polarization, 0 TE, 1 TM)."},
        {.section = "files",
         .name = "results",
         .kind = Kind::text,
         .need = Need::always,
         .setting = "base name of the results files",
         .alias = "basename",
         .text = &Settings::basename,
         .comment = "Base name of the results files BASE.txt and BASE-IndexAndRadius.txt."},

        {.section = "frames",
         .name = "first_frame",
         .kind = Kind::integer,
         .need = Need::optional,
         .setting = "sframe",
         .integer = &Settings::sframe,
         .comment = "Optional: the frames analysed, first_frame, first_frame + frame_step, ... up to\n"
                    "last_frame (-1: the last frame of the peak list); a negative step runs backwards.\n"
                    "Left out, every frame of the peak list is analysed."},
        {.section = "frames",
         .name = "last_frame",
         .kind = Kind::integer,
         .need = Need::optional,
         .setting = "fframe",
         .integer = &Settings::fframe},
        {.section = "frames",
         .name = "frame_step",
         .kind = Kind::integer,
         .need = Need::optional,
         .setting = "iframe",
         .integer = &Settings::iframe},

        {.section = "search",
         .name = "radius_min",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "minrad",
         .real = &Settings::minrad,
         .comment = "The grid searched for each frame's mode assignment: minimum, maximum and step.\n"
                    "Sphere radius, in the length unit."},
        {.section = "search",
         .name = "radius_max",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "maxrad",
         .real = &Settings::maxrad},
        {.section = "search",
         .name = "radius_step",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "irad",
         .real = &Settings::irad},
        {.section = "search",
         .name = "ri_min",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "minri",
         .real = &Settings::minri,
         .comment = "The sphere's absolute refractive index m0 (no unit); velmora searches and fits it\n"
                    "relative to the medium."},
        {.section = "search",
         .name = "ri_max",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "maxri",
         .real = &Settings::maxri},
        {.section = "search",
         .name = "ri_step",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "iri",
         .real = &Settings::iri},
        {.section = "search",
         .name = "dispersion_min",
         .kind = Kind::real,
         .need = Need::withdispersion,
         .setting = "mindis",
         .real = &Settings::mindis,
         .comment = "The dispersion term m1 of the RI function, in the length unit (RI per unit of\n"
                    "wavenumber); optional with ri_degree 0, which fits no dispersion."},
        {.section = "search",
         .name = "dispersion_max",
         .kind = Kind::real,
         .need = Need::withdispersion,
         .setting = "maxdis",
         .real = &Settings::maxdis},
        {.section = "search",
         .name = "dispersion_step",
         .kind = Kind::real,
         .need = Need::withdispersion,
         .setting = "idis",
         .real = &Settings::idis},
        {.section = "search",
         .name = "mode_order_min",
         .kind = Kind::integer,
         .need = Need::always,
         .setting = "minl",
         .integer = &Settings::minl,
         .comment = "The mode orders l searched, within 1..100."},
        {.section = "search",
         .name = "mode_order_max",
         .kind = Kind::integer,
         .need = Need::always,
         .setting = "maxl",
         .integer = &Settings::maxl},

        {.section = "ri_function",
         .name = "ri_degree",
         .kind = Kind::integer,
         .need = Need::always,
         .setting = "k",
         .integer = &Settings::k,
         .comment = "Degree k of the sphere's RI relative to the medium, m0 + m1*(v - v0) + ... +\n"
                    "mk*(v - v0)^k, with v the wavenumber in the medium: 0 to 3 (a larger k runs as 3)."},
        {.section = "ri_function",
         .name = "reference_wavelength",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "lambda0",
         .real = &Settings::lambda0,
         .comment = "Reference wavelength lambda0 of the RI function, in the length unit: v0 = 1/lambda0;\n"
                    "-1 takes the mean wavenumber of each frame, 0 expands about v0 = 0."},
        {.section = "ri_function",
         .name = "ri_form",
         .kind = Kind::choice,
         .need = Need::optional,
         .setting = "fcau",
         .integer = &Settings::fcau,
         .choices = {"series", "cauchy"},
         .comment = "Optional: \"series\", the power series above, or \"cauchy\", the Cauchy form\n"
                    "m0 + m1*v^2 + m2*v^4 + ... about v = 0 (reference_wavelength is then not used)."},

        {.section = "medium",
         .name = "medium_ri",
         .kind = Kind::coefficients,
         .need = Need::always,
         .setting = "medri",
         .comment = "The medium's refractive index, a polynomial in the vacuum wavenumber v = 1/wavelength:\n"
                    "[ms0, ms1, ms2, ...] for ms0 + ms1*v + ms2*v^2 + ... (msj in the length unit to the\n"
                    "power j); one number for a constant RI."},

        {.section = "options",
         .name = "reduced_search",
         .kind = Kind::boolean,
         .need = Need::optional,
         .setting = "fred",
         .integer = &Settings::fred,
         .comment =
             "Optional, all off when left out.\n"
             "Reduced search: a coarse search, then a fine one in radius*(1 -+ reduced_radius_halfwidth)\n"
             "and m0*(1 -+ reduced_ri_halfwidth) about its result (relative half-widths, no unit;\n"
             "needed when reduced_search is true). It is off with ri_degree 0."},
        {.section = "options",
         .name = "reduced_radius_halfwidth",
         .kind = Kind::real,
         .need = Need::withreduced,
         .setting = "radfact",
         .real = &Settings::radfact},
        {.section = "options",
         .name = "reduced_ri_halfwidth",
         .kind = Kind::real,
         .need = Need::withreduced,
         .setting = "rifact",
         .real = &Settings::rifact},
        {.section = "options",
         .name = "known_assignments",
         .kind = Kind::boolean,
         .need = Need::optional,
         .setting = "fknown",
         .integer = &Settings::fknown,
         .comment =
             "The peak list gives every peak's mode (mode number, mode order, polarization): no search."},
        {.section = "options",
         .name = "grid_only",
         .kind = Kind::boolean,
         .need = Need::optional,
         .setting = "grdsearch",
         .integer = &Settings::grdsearch,
         .comment = "A simple grid search without the least-squares fit; it turns off the reduced search,\n"
                    "the known assignments and the Cauchy form, and uses ri_degree 1."},

        {.section = "mode_table",
         .name = "mode_table",
         .kind = Kind::choice,
         .need = Need::optional,
         .setting = "jsw",
         .integer = &Settings::jsw,
         .choices = {"build", "store", "load"},
         .comment = "Optional: the table of resonance positions over the search grid. \"build\" builds it\n"
                    "for the run, \"store\" builds it and writes it to mode_table_file, \"load\" reads it\n"
                    "from there instead (the search ranges and mode orders must be those of the run that\n"
                    "stored it)."},
        {.section = "mode_table",
         .name = "mode_table_file",
         .kind = Kind::text,
         .need = Need::optional,
         .setting = "modetablename",
         .text = &Settings::modetablename},
        {.section = "mode_table",
         .name = "mode_table_wavelength_min",
         .kind = Kind::real,
         .need = Need::withstoredtable,
         .setting = "shorter wavelength of the stored table",
         .alias = "tableshort",
         .real = &Settings::tableshort,
         .comment = "The vacuum wavelength range the stored table covers, in the length unit (needed with\n"
                    "\"store\" and \"load\"): the mode-number ranges come from it instead of the peak list."},
        {.section = "mode_table",
         .name = "mode_table_wavelength_max",
         .kind = Kind::real,
         .need = Need::withstoredtable,
         .setting = "longer wavelength of the stored table",
         .alias = "tablelong",
         .real = &Settings::tablelong},
    };
    return all;
}

// Holds no comment signs of its own: keywordtext puts them before each line, and the empty lines
// become a bare sign.
const char* const opening =
    "velmora run configuration: \"velmora run FOLDER\" reads it from its folder.\n"
    "\n"
    "TOML (toml.io): key = value, texts in quotes, \"#\" starts a comment. A key belongs in the\n"
    "section it is shown in, and a key velmora does not know is an error. Keys said to be optional\n"
    "may be left out; the others must be given.\n"
    "\n"
    "Units: the radius and every wavelength are in the length unit of the peak list's wavelengths\n"
    "(for instance nm), wavenumbers v = 1/wavelength in its inverse. File names are relative to the\n"
    "folder of this file.";

// Gives a TOML basic string. Quotes, backslashes and control characters are escaped, so a path
// with single backslashes is written with doubled ones; bytes from 0x80 up pass unchanged, which
// keeps UTF-8 text intact.
std::string tomlstring(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below; the unsigned value keeps them out of it.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                // A backslash, the letter u, four hexadecimal digits and the terminating null take
                // 7 of the 8 characters.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(byte));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// A real as TOML writes it: the shortest text that reads back as the value, always a float.
std::string realtext(wp value) {
    // TOML has its own words for these values, so they are settled before shown is asked for
    // digits.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string text = shown(value);
    // TOML tells integers from floats by their spelling. A text of digits alone, such as 625,
    // becomes 625.0, while one with a point or an exponent is a float already.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

// A value as a message shows it.
std::string showvalue(const toml::node& node) {
    // Each as_ call gives null when the node is of another type, so the first match decides.
    // Strings come back in quotes, which lets a message tell the text "5" from the number 5.
    // Whatever is left, such as an array or a date, is printed by the library's own stream output.
    if (const auto* s = node.as_string()) return tomlstring(s->get());
    if (const auto* i = node.as_integer()) return std::to_string(i->get());
    if (const auto* f = node.as_floating_point()) return realtext(f->get());
    if (const auto* b = node.as_boolean()) return b->get() ? "true" : "false";
    if (node.is_table()) return "a table";
    std::ostringstream text;
    node.visit([&](const auto& value) { text << value; });
    return text.str();
}

int lineof(const toml::source_region& source) {
    return static_cast<int>(std::min<std::uint32_t>(source.begin.line, std::numeric_limits<int>::max()));
}

// Levenshtein distance, for the suggestion after an unknown name.
std::size_t distance(std::string_view a, std::string_view b) {
    // One row of the edit table is enough. When round i starts, row[j] is the cost of turning the
    // first i - 1 characters of a into the first j characters of b; the first row is simply j
    // insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's entry at j - 1, which the inner loop has overwritten by the
        // time it is needed; above saves the next one in the same way.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The three candidates drop a character of a, insert one of b, or pair the two at no
            // cost when they are equal and at cost 1 when not.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean X?)" for the nearest of `names` within two edits, else "".
std::string suggestion(std::string_view name, const std::vector<std::string_view>& names) {
    std::string_view best;
    // With the strict comparison below, 3 lets distances of 0 to 2 through, and of equally near
    // names the first listed wins. For example, raduis_min is two replacements away from
    // radius_min, so that name is suggested.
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

std::vector<std::string_view> sectionnames() {
    std::vector<std::string_view> names;
    // Compares with the last name only, which gives each section once because its keys are
    // neighbours in the table.
    for (const Key& key : keys())
        if (names.empty() || names.back() != key.section) names.push_back(key.section);
    return names;
}

const Key* findkey(std::string_view name) {
    // The section is left out of the search on purpose of the callers: checklayout needs to find a
    // key that stands in the wrong section so that it can name the right one. Null means that no
    // section has such a key.
    for (const Key& key : keys())
        if (key.name == name) return &key;
    return nullptr;
}

// The kind of value a key takes, as messages name it.
std::string wanted(const Key& key) {
    // The choice kind alone leaves the switch; its description is put together from the words in
    // the table, so a new word appears in messages without a change here.
    switch (key.kind) {
    case Kind::text:
        return "a text in quotes";
    case Kind::integer:
        return "an integer";
    case Kind::real:
        return "a number";
    case Kind::coefficients:
        return "a number or an array of numbers";
    case Kind::boolean:
        return "true or false";
    case Kind::choice:
        break;
    }
    std::string words;
    // The last word is joined with "or" and those between with commas: "build", "store" or "load".
    for (std::size_t i = 0; i < key.choices.size(); ++i)
        words += (i == 0 ? "" : i + 1 == key.choices.size() ? " or " : ", ") + tomlstring(key.choices[i]);
    return words;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// Reads the keys of a parsed file (or of values placed in their sections) into settings. Without
// `files` the keys of [files] are neither read nor needed.
class Reader {
  public:
    // The Reader keeps references to root, file and settings, so all three must outlive it. It
    // expects checklayout first, then read for every key, and checkpresent only after that.
    Reader(const toml::table& root, const std::string& file, Settings& settings, bool files)
        : root_(root), file_(file), settings_(settings), files_(files) {}

    // Every section and key of the file must be one of the format's, in its own section. Of several
    // faults the first in the file is named (the tables hold their keys in sorted order).
    void checklayout() const {
        std::vector<std::pair<int, std::string>> faults;
        const std::vector<std::string_view> sections = sectionnames();
        std::vector<std::string_view> all;
        for (const Key& key : keys()) all.push_back(key.name);
        for (const auto& [name, node] : root_) {
            const std::string section(name.str());
            const int line = lineof(name.source());
            if (std::find(sections.begin(), sections.end(), section) == sections.end()) {
                // A key written before the first section header sits in the root table, where it
                // looks like an unknown section. Looking it up as a key lets the message say where
                // it belongs.
                const Key* key = findkey(section);
                faults.emplace_back(
                    line, key ? section + " belongs in section [" + std::string(key->section) + "]"
                              : "unknown section [" + section + "]" + suggestion(section, sections));
                continue;
            }
            const toml::table* table = node.as_table();
            // The name alone does not prove a section: mode_table is both a section and a key, so
            // mode_table = "store" at the top of the file passes the search above and is caught
            // here by its type.
            if (!table) {
                faults.emplace_back(line, section + " is " + showvalue(node) +
                                              ", but it must be the section [" + section + "]");
                continue;
            }
            for (const auto& [keyname, value] : *table) {
                const std::string key(keyname.str());
                const Key* known = findkey(key);
                // Both parts are needed: a known key in a foreign section is a fault as well, with
                // a message of its own.
                if (known && known->section == section) continue;
                faults.emplace_back(lineof(keyname.source()),
                                    known ? key + " belongs in section [" + std::string(known->section) +
                                                "], not [" + section + "]"
                                          : "unknown key " + key + " in section [" + section + "]" +
                                                suggestion(key, all));
            }
        }
        if (faults.empty()) return;
        // Compares the lines alone. min_element returns the first of equal elements, so two faults
        // on one line are settled by the order in which they were collected.
        const auto first = std::min_element(faults.begin(), faults.end(),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        fail(first->first, first->second);
    }

    void read(const Key& key) {
        if (!files_ && key.section == "files") return;
        // Indexing a missing section gives an empty view and as_table then gives null, so a
        // section left out is treated like one with all its keys left out.
        const toml::table* table = root_[key.section].as_table();
        const toml::node* node = table ? table->get(key.name) : nullptr;
        if (!node) {
            remember(key, 0);
            return;
        }
        // The set holds views; this one refers to the static key table and so outlives the Reader.
        present_.insert(key.name);
        const int line = lineof(node->source());
        remember(key, line);
        const std::string name(key.name);
        switch (key.kind) {
        case Kind::text: {
            const auto* text = node->as_string();
            // wrongtype does not return, so text is not null in the lines below.
            if (!text) wrongtype(key, *node);
            if (text->get().empty()) fail(line, name + " is \"\", but it must name a file");
            settings_.*key.text = text->get();
            break;
        }
        case Kind::integer:
            settings_.*key.integer = integer(key, *node);
            break;
        case Kind::real:
            settings_.*key.real = real(key, *node);
            break;
        case Kind::boolean: {
            const auto* flag = node->as_boolean();
            if (!flag) wrongtype(key, *node);
            settings_.*key.integer = flag->get() ? 1 : 0;
            break;
        }
        case Kind::choice: {
            const auto* word = node->as_string();
            // A value that is no string and a word that is not in the list both end at
            // choices.end(), so one test gives both the message that lists the allowed words.
            const auto found =
                word ? std::find(key.choices.begin(), key.choices.end(), word->get()) : key.choices.end();
            if (found == key.choices.end()) wrongtype(key, *node);
            // The position found is the setting: "cauchy" stores 1 in fcau and "load" stores 2 in
            // jsw.
            settings_.*key.integer = static_cast<int>(found - key.choices.begin());
            break;
        }
        case Kind::coefficients:
            coefficients(key, *node);
            break;
        }
    }

    // A key left out that the settings read need.
    void checkpresent(const Key& key) const {
        // Goes by the keys found rather than by their values, because 0 is a value a file may well
        // give, as in dispersion_min = 0.
        if (present_.count(key.name) || (!files_ && key.section == "files")) return;
        if (!needed(key.need, settings_)) return;
        std::string reason;
        // An optional key has already returned above, since needed is false for it, and a key that
        // is always needed has no condition to explain. The other cases name the setting that asks
        // for the key.
        switch (key.need) {
        case Need::optional:
        case Need::always:
            break;
        case Need::withdispersion:
            reason = "; it is needed unless ri_degree is 0";
            break;
        case Need::withreduced:
            reason = "; reduced_search = true needs it";
            break;
        case Need::withstoredtable:
            // This need holds for jsw 1 and 2 alone, so a value other than 1 is "load" here.
            reason = std::string("; mode_table = ") + (settings_.jsw == 1 ? "\"store\"" : "\"load\"") +
                     " needs it";
            break;
        }
        fail(0, "missing key " + std::string(key.name) + " in section [" + std::string(key.section) + "]" +
                    reason);
    }

  private:
    [[noreturn]] void fail(int line, const std::string& text) const {
        throw InputOutputError(file_, (line > 0 ? "line " + std::to_string(line) + ": " : "") + text);
    }

    [[noreturn]] void wrongtype(const Key& key, const toml::node& node) const {
        fail(lineof(node.source()),
             std::string(key.name) + " is " + showvalue(node) + ", but it must be " + wanted(key));
    }

    void remember(const Key& key, int line) {
        // The same origin goes under the setting's name and, if there is one, its alias, so either
        // lookup finds it: the key results is filed both as "base name of the results files" and
        // as "basename". An entry that is already there is replaced.
        const SettingOrigin origin{file_, line, std::string(key.name)};
        settings_.origin[std::string(key.setting)] = origin;
        if (!key.alias.empty()) settings_.origin[std::string(key.alias)] = origin;
    }

    int integer(const Key& key, const toml::node& node) const {
        // No conversion takes place: as_integer matches TOML integers only, so mode_order_min =
        // 1.0 is refused as a wrong type.
        const auto* value = node.as_integer();
        if (!value) wrongtype(key, node);
        const std::int64_t v = value->get();
        // TOML integers have 64 bits, so the range is tested before the cast narrows the value.
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            fail(lineof(node.source()), std::string(key.name) + " is " + std::to_string(v) +
                                            ", but it must lie within -2147483648..2147483647");
        return static_cast<int>(v);
    }

    // A real key takes a float or an integer.
    wp real(const Key& key, const toml::node& node) const {
        if (const auto* f = node.as_floating_point()) return f->get();
        // Lets a whole number stand without a decimal point, as in radius_min = 4900.
        if (const auto* i = node.as_integer()) return static_cast<wp>(i->get());
        wrongtype(key, node);
    }

    // The medium polynomial: one number (a constant RI) or an array of its coefficients.
    void coefficients(const Key& key, const toml::node& node) {
        // Emptied first, so that the coefficients of this key replace what the settings held
        // instead of following it.
        settings_.medri.clear();
        if (node.is_number()) {
            settings_.medri.push_back(real(key, node));
            // A single number is filed as a polynomial with one term, under the same origin name
            // as the first element of an array, so a later lookup need not tell the two spellings
            // apart.
            settings_.origin["medri(0)"] = {file_, lineof(node.source()), std::string(key.name)};
        } else {
            const auto* array = node.as_array();
            if (!array) wrongtype(key, node);
            if (array->empty())
                fail(lineof(node.source()),
                     std::string(key.name) + " is [], but it must hold at least one coefficient");
            for (std::size_t j = 0; j < array->size(); ++j) {
                const toml::node& element = *array->get(j);
                // Indices start at 0 like the powers: of [1.33, 3000.0], the second number is
                // medium_ri[1] in messages and medri(1) among the origins. The line is kept per
                // element because an array may run over several lines.
                const std::string name = std::string(key.name) + "[" + std::to_string(j) + "]";
                if (!element.is_number())
                    fail(lineof(element.source()),
                         name + " is " + showvalue(element) + ", but a coefficient must be a number");
                settings_.medri.push_back(real(key, element));
                settings_.origin["medri(" + std::to_string(j) + ")"] = {file_, lineof(element.source()),
                                                                        name};
            }
        }
        // ks is the degree, one less than the number of coefficients: three give 2 and a single
        // number gives 0. It cannot become negative, as an empty array was refused above.
        settings_.ks = static_cast<int>(settings_.medri.size()) - 1;
        // ks has no key of its own in the file, so its origin points to the key it was derived
        // from.
        settings_.origin["ks"] = {file_, lineof(node.source()), std::string(key.name)};
    }

    const toml::table& root_;
    const std::string& file_;
    Settings& settings_;
    bool files_;
    // The keys that read found, kept for checkpresent.
    std::set<std::string_view> present_;
};

// The settings of the keys of `root`, with `file` as their source in messages.
Settings settingsof(const toml::table& root, const std::string& file, bool files) {
    Settings settings;
    settings.source = file;
    // Every frame of the peak list unless the keys say otherwise; the advanced settings are part
    // of the one configuration.
    settings.sframe = 1;
    settings.fframe = -1;
    settings.iframe = 1;
    settings.adv = 1;
    Reader reader(root, file, settings, files);
    // Comes first, so that a misspelt key is reported as unknown, with its suggestion, and not as
    // a missing key under its right name.
    reader.checklayout();
    // Two loops, because a need can depend on a key further down the table: dispersion_min comes
    // before ri_degree, and only after ri_degree has been read is it known whether dispersion_min
    // may be absent.
    for (const Key& key : keys()) reader.read(key);
    for (const Key& key : keys()) reader.checkpresent(key);
    return settings;
}

} // namespace

Settings readkeywordtext(std::string_view text, const std::string& filename) {
    // A lone CR ends a line, as in every other input file of the program.
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair stays, and any other CR, also one at the very end, becomes LF. So
        // X CR Y CR LF Z is read as three lines. One character replaces one character, which
        // leaves the columns in messages unchanged.
        normal += text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n') ? '\n' : text[i];
    }
    toml::table root;
    try {
        // A syntax fault arrives as the library's exception and is passed on as InputOutputError
        // with its line and column, so callers handle one type for syntax and content alike.
        root = toml::parse(normal, filename);
    } catch (const toml::parse_error& error) {
        const toml::source_position& at = error.source().begin;
        throw InputOutputError(filename, "line " + std::to_string(at.line) + ", column " +
                                             std::to_string(at.column) + ": " +
                                             std::string(error.description()));
    }

    Settings settings = settingsof(root, filename, true);
    // For a bare file name without a directory part the parent path is empty, and so is folder.
    settings.folder = std::filesystem::path(filename).parent_path().string();
    return settings;
}

// Builds the table that a parsed file would have given, with each value in its key's own section,
// so values from a call pass the same type, range and need checks as a file. The nodes have no
// position in a text, so the messages name the source without a line.
Settings readkeywordvalues(const std::map<std::string, KeywordValue>& values, const std::string& source) {
    std::vector<std::string_view> names;
    for (const Key& key : keys()) names.push_back(key.name);
    // Collected over the whole map before anything is thrown, so that one message names every
    // offending key. Unknown keys are reported ahead of those of [files].
    std::vector<std::string> unknown, files;
    toml::table root;
    for (const auto& [name, value] : values) {
        const Key* key = findkey(name);
        if (!key) {
            unknown.push_back(name + suggestion(name, names));
            continue;
        }
        if (key->section == "files") {
            files.push_back(name);
            continue;
        }
        // emplace leaves an existing entry alone and returns it, so the first key of a section
        // creates its table and later ones join it.
        toml::table& section = *root.emplace(key->section, toml::table{}).first->second.as_table();
        // A structured binding cannot be captured by every compiler the project supports.
        const std::string& keyname = name;
        // Chooses the TOML type by the type held: a vector becomes an array, a long long a TOML
        // integer, and any other alternative is inserted as it is. Whether that type suits the key
        // is left to Reader::read.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::vector<wp>>) {
                    toml::array array;
                    for (const wp term : v) array.push_back(term);
                    section.insert_or_assign(keyname, std::move(array));
                } else if constexpr (std::is_same_v<T, long long>) {
                    section.insert_or_assign(keyname, static_cast<std::int64_t>(v));
                } else {
                    section.insert_or_assign(keyname, v);
                }
            },
            value);
    }
    if (!unknown.empty())
        throw InputOutputError(source,
                               (unknown.size() == 1 ? "unknown key " : "unknown keys ") + listed(unknown));
    if (!files.empty())
        throw InputOutputError(source, listed(files) + (files.size() == 1 ? " is" : " are") +
                                           " not taken here: the peaks come with the call, and no results "
                                           "file is written");
    // With false for files, peak_list and results are not demanded, although their need is always.
    Settings settings = settingsof(root, source, false);
    // Messages about the frames name the peaks' source.
    settings.peaklistname = source;
    return settings;
}

std::vector<KeywordName> keywordnames() {
    std::vector<KeywordName> names;
    std::string_view comment;
    for (const Key& key : keys()) {
        // Carries the latest comment forward, so radius_max and radius_step get the one written
        // for radius_min. The first key of each section has its own comment, so none is carried
        // into the next section.
        if (!key.comment.empty()) comment = key.comment;
        std::string_view need;
        // These phrases put the conditions of needed into words, as the reasons in checkpresent
        // do; a change to one of the three has to be made in the others.
        switch (key.need) {
        case Need::always:
            need = "required";
            break;
        case Need::optional:
            need = "optional";
            break;
        case Need::withdispersion:
            need = "required unless ri_degree is 0";
            break;
        case Need::withreduced:
            need = "required when reduced_search is true";
            break;
        case Need::withstoredtable:
            need = "required when mode_table is \"store\" or \"load\"";
            break;
        }
        names.push_back({key.name, key.section, wanted(key), need, comment});
    }
    return names;
}

// The name serves three purposes: it finds the file, it heads the messages, and its directory
// becomes the settings' folder.
Settings readkeywordfile(const std::string& filename) {
    return readkeywordtext(readwholefile(filename), filename);
}

// Writes the opening, then the notes as further comment lines, then the keys in table order under
// their section headers. The settings are taken as they are, without a check of their ranges or
// needs.
std::string keywordtext(const Settings& settings, const std::vector<std::string>& notes) {
    std::string out;
    const auto comment = [&](std::string_view text) {
        std::size_t start = 0;
        // With <= an empty text still gives one bare comment sign, and a text that ends in a line
        // end gives a last empty comment line.
        while (start <= text.size()) {
            // After the last line end find returns npos, which min turns into the end of the text,
            // so the last line is taken whole.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line = text.substr(start, end - start);
            out += line.empty() ? "#\n" : "# " + std::string(line) + "\n";
            start = end + 1;
        }
    };
    comment(opening);
    if (!notes.empty()) {
        out += "#\n";
        for (const std::string& note : notes) comment(note);
    }
    std::string_view section;
    // A positive zero is the value of a real key left out.
    const auto absent = [&](const Key& key) {
        // Reads the real member without a look at the kind. This holds because the keys with the
        // needs withreduced and withstoredtable, the only ones it is asked about, are all real; a
        // key of another kind with such a need would have to be tested differently. A negative
        // zero counts as given.
        return settings.*key.real == 0 && !std::signbit(settings.*key.real);
    };
    // Only the keys of the reduced search and the stored table can be skipped. With fred 0 and
    // radfact 0.01 the half-width is still written, so the value is not lost; with radfact 0 it is
    // left out. Dispersion keys are written even when ri_degree is 0.
    for (const Key& key : keys()) {
        // A key of a switched-off part of the run is written only when it holds a value.
        if ((key.need == Need::withreduced || key.need == Need::withstoredtable) &&
            !needed(key.need, settings) && absent(key))
            continue;
        // Reached only by keys that are written, so a section whose keys were all skipped would
        // leave no empty header behind.
        if (key.section != section) {
            section = key.section;
            out += "\n[" + std::string(section) + "]\n";
        }
        if (!key.comment.empty()) comment(key.comment);
        std::string value;
        switch (key.kind) {
        case Kind::text:
            value = tomlstring(settings.*key.text);
            break;
        case Kind::integer:
            value = std::to_string(settings.*key.integer);
            break;
        case Kind::real:
            value = realtext(settings.*key.real);
            break;
        case Kind::boolean:
            // Tests for 1, as needed does for fred, so any other value of the switch is written as
            // false.
            value = settings.*key.integer == 1 ? "true" : "false";
            break;
        case Kind::choice: {
            // Only the values of the choices' words have a meaning of their own; any other switch
            // value acts as the first (the legacy files: only 1 turns a switch on).
            const int v = settings.*key.integer;
            // jsw 2 gives "load", while 5 or -1 falls back to position 0, "build". The sign is
            // tested before the conversion to an unsigned type.
            value = tomlstring(key.choices[v >= 0 && static_cast<std::size_t>(v) < key.choices.size()
                                               ? static_cast<std::size_t>(v)
                                               : 0]);
            break;
        }
        case Kind::coefficients:
            // Uses the array form for a single coefficient too; the reader gives [x] and x the
            // same medri and a ks of 0.
            value = "[";
            for (std::size_t j = 0; j < settings.medri.size(); ++j)
                value += (j == 0 ? "" : ", ") + realtext(settings.medri[j]);
            value += "]";
            break;
        }
        out += std::string(key.name) + " = " + value + "\n";
    }
    return out;
}

// Gives a filled-in set of example values. Switches that are not assigned here, such as fred,
// fknown and jsw, keep the defaults of Settings.
Settings templatesettings() {
    Settings s;
    s.peaklistname = "peaks.txt";
    s.basename = "results";
    s.sframe = 1;
    s.fframe = -1;
    s.iframe = 1;
    // The ranges are whole multiples of their steps: the radius spans 100 steps of 2, the
    // refractive index 10 steps of 0.002 and the dispersion 8 steps of 2.
    s.minrad = 4900;
    s.maxrad = 5100;
    s.irad = 2;
    s.minri = 1.323;
    s.maxri = 1.343;
    s.iri = 0.002;
    s.mindis = 0;
    s.maxdis = 16;
    s.idis = 2;
    s.minl = 1;
    s.maxl = 2;
    s.k = 1;
    s.lambda0 = 625;
    // Has to stay one less than the number of coefficients in medri, because nothing derives it
    // here as the Reader does.
    s.ks = 0;
    s.medri = {1.00027};
    s.adv = 1;
    // These two and the two table wavelengths are not zero, so keywordtext writes their keys even
    // when the reduced search and the stored table are off.
    s.radfact = 0.01;
    s.rifact = 0.01;
    s.tableshort = 595;
    s.tablelong = 655;
    return s;
}

} // namespace velmora

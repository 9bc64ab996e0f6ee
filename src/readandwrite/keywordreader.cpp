/*
 * Turns the text of a keyword file, or a map of values given by name, into a Settings object. Both
 * routes first produce a TOML table with one subtable per section and then go through settingsof,
 * which checks the layout, reads the keys in the order of the schema and only then looks for
 * missing ones. What has been read is kept in a set of names that the later steps consult, so that
 * order matters. Each setting also gets an origin, the source, line and key that later messages
 * can quote. Faults leave as InputOutputError, with a line number where one is known.
 */
#include "readandwrite/keywordreader.hpp"

#include "core/errors.hpp"
#include "readandwrite/keyschema.hpp"
#include "readandwrite/suggestions.hpp"
#include "readandwrite/tomltext.hpp"
#include "readandwrite/valuereader.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <type_traits>
#include <utility>

// Floats are read by std::from_chars, correctly rounded, so that a value reads to the same double
// as in the legacy parameter files.
#define TOML_FLOAT_CHARCONV 1
#include <toml++/toml.h>

namespace velmora {

using namespace keyschema;

namespace {

// A value as a message shows it.
std::string showvalue(const toml::node& node) {
    // Strings longer than longestquote go through excerpt, so that a message stays short however
    // long the value is.
    if (const auto* s = node.as_string())
        return s->get().size() <= longestquote ? tomlstring(s->get()) : "\"" + excerpt(s->get()) + "\"";
    if (const auto* i = node.as_integer()) return std::to_string(i->get());
    if (const auto* f = node.as_floating_point()) return realtext(f->get());
    if (const auto* b = node.as_boolean()) return b->get() ? "true" : "false";
    if (node.is_table()) return "a table";
    if (node.is_date()) return "a date";
    if (node.is_time()) return "a time";
    if (node.is_date_time()) return "a date and time";
    // An array element by element, as TOML writes it ("[ 1.0, 2.0 ]"): toml++'s own printing of
    // numbers is not defined for every value.
    const auto* array = node.as_array();
    // The other node types have been handled above, so what arrives here should be an array. The
    // null test still comes first, so that nothing is read through a null pointer.
    if (!array || array->empty()) return "[]";
    // Elements are shown by recursion, so nested arrays work too. The loop ends early only when
    // the text has already passed longestquote, and in that case the return below cuts it and adds
    // the dots, so elements left out are always marked as such.
    std::string text = "[ ";
    for (std::size_t i = 0; i < array->size() && text.size() <= longestquote; ++i)
        text += (i == 0 ? "" : ", ") + showvalue(*array->get(i));
    return text.size() <= longestquote ? text + " ]" : text.substr(0, longestquote) + "... ]";
}

int lineof(const toml::source_region& source) {
    // The parser counts lines in 32 unsigned bits. The value is limited to the largest int before
    // the cast, so it cannot turn negative, which fail would take for an unknown line.
    return static_cast<int>(std::min<std::uint32_t>(source.begin.line, std::numeric_limits<int>::max()));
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
    // Keeps references to the table, the file name and the settings, not copies, so all three must
    // outlive the reader. The calls must come in the order checklayout, read for every key, then
    // checkpresent.
    Reader(const toml::table& root, const std::string& file, Settings& settings, bool files)
        : root_(root), file_(file), settings_(settings), files_(files) {}

    // Every section and key of the file must be one of the format's, in its own section. Of several
    // faults the first in the file is named (the tables hold their keys in sorted order).
    void checklayout() const {
        // Faults are collected, not thrown at once, because the tables are walked in sorted order
        // and the first one met need not be the first in the file.
        std::vector<std::pair<int, std::string>> faults;
        const std::vector<std::string_view> sections = sectionnames();
        std::vector<std::string_view> all;
        for (const Key& key : keys()) all.push_back(key.name);
        for (const auto& [name, node] : root_) {
            const std::string section(name.str());
            const int line = lineof(name.source());
            if (std::find(sections.begin(), sections.end(), section) == sections.end()) {
                // A key written above the first section header lands at the root and looks like a
                // section. If the schema knows it, the message says where it belongs: ri_degree
                // there gives "ri_degree belongs in section [ri_function]".
                const Key* key = findkey(section);
                faults.emplace_back(
                    line, key ? section + " belongs in section [" + std::string(key->section) + "]"
                              : "unknown section [" + section + "]" + suggestion(section, sections));
                continue;
            }
            const toml::table* table = node.as_table();
            // Catches a section name used as a plain key. A line mode_table = "store" at the root
            // arrives here, since mode_table is the name of both a section and a key.
            if (!table) {
                faults.emplace_back(line, section + " is " + showvalue(node) +
                                              ", but it must be the section [" + section + "]");
                continue;
            }
            for (const auto& [keyname, value] : *table) {
                const std::string key(keyname.str());
                const Key* known = findkey(key);
                if (known && known->section == section) continue;
                faults.emplace_back(lineof(keyname.source()),
                                    known ? key + " belongs in section [" + std::string(known->section) +
                                                "], not [" + section + "]"
                                          : "unknown key " + key + " in section [" + section + "]" +
                                                suggestion(key, all));
            }
        }
        if (faults.empty()) return;
        // The comparison is by line alone, and min_element returns the first of equals, so of two
        // faults on one line the one collected first is reported.
        const auto first = std::min_element(faults.begin(), faults.end(),
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        fail(first->first, first->second);
    }

    void read(const Key& key) {
        if (!files_ && key.section == "files") return;
        // A missing section yields a null table, so a key in it is treated just like a key missing
        // from a section that is there.
        const toml::table* table = root_[key.section].as_table();
        const toml::node* node = table ? table->get(key.name) : nullptr;
        const Key* other = alternative(key);
        if (!node) {
            // A setting given by the other of its keys keeps that key's origin.
            if (!other || !given(*other)) remember(key, 0);
            return;
        }
        present_.insert(key.name);
        const int line = lineof(node->source());
        // Only the row read second can find its partner present, so the line named is that of
        // reference_wavelength, the later row of the schema, wherever the two stand in the file.
        if (other && given(*other))
            fail(line, std::string(key.name) + " and " + std::string(other->name) +
                           " both give the reference wavelength, each on its own scale: keep one "
                           "(reference_vacuum_wavelength, a vacuum wavelength like the peak list's)");
        remember(key, line);
        // The number goes into lambda0 unconverted, so this field is what tells later code on
        // which scale to take it.
        if (key.reference) settings_.referencekey = *key.reference;
        const std::string name(key.name);
        switch (key.kind) {
        case Kind::text:
        case Kind::word: {
            const auto* text = node->as_string();
            // wrongtype does not return, so the pointer can be used below without another test.
            // The other cases rely on this too.
            if (!text) wrongtype(key, *node);
            if (text->get().empty())
                fail(line, name + " is \"\", but it must " +
                               (key.kind == Kind::text ? "name a file" : "not be empty"));
            settings_.*key.text = text->get();
            break;
        }
        case Kind::integer:
            settings_.*key.integer = integer(key, *node);
            break;
        case Kind::real:
            settings_.*key.real = real(key, *node);
            break;
        // "auto" sets only the flag and leaves the number as it was. Any other word goes on to
        // real, which rejects it with a message that mentions "auto".
        case Kind::step: {
            const auto* word = node->as_string();
            if (word && word->get() == "auto")
                settings_.*key.automatic = true;
            else
                settings_.*key.real = real(key, *node);
            break;
        }
        case Kind::boolean: {
            const auto* flag = node->as_boolean();
            if (!flag) wrongtype(key, *node);
            settings_.*key.integer = flag->get() ? 1 : 0;
            break;
        }
        case Kind::choice: {
            const auto* word = node->as_string();
            // A value that is not a string is given the same end iterator as an unknown word, so
            // one test covers both.
            const auto found =
                word ? std::find(key.choices.begin(), key.choices.end(), word->get()) : key.choices.end();
            if (found == key.choices.end()) wrongtype(key, *node);
            // The position of the word is the stored value: "load" is third in its list and gives
            // 2.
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
        // Keys of [files] are excused when the peaks come with the call, in step with read, which
        // skips them.
        if (present_.count(key.name) || (!files_ && key.section == "files")) return;
        if (const Key* other = alternative(key); other && given(*other)) return;
        // Depends on settings filled by other keys: reduced_search = true has set fred to 1, and
        // that makes both half-widths required.
        if (!needed(key.need, settings_)) return;
        std::string reason;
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
            // needed has let through only the values 1 and 2, so anything other than 1 is "load"
            // here.
            reason = std::string("; mode_table = ") + (settings_.jsw == 1 ? "\"store\"" : "\"load\"") +
                     " needs it";
            break;
        case Need::withoutspectra:
            reason = "; it is needed unless [spectra] gives spectra_file";
            break;
        }
        fail(0, "missing key " + std::string(key.name) + " in section [" + std::string(key.section) + "]" +
                    reason);
    }

  private:
    bool given(const Key& key) const { return present_.count(key.name) != 0; }

    // A line of 0 means that no place is known, as for a missing key or a value that did not come
    // from a file, and the message then has no line part.
    [[noreturn]] void fail(int line, const std::string& text) const {
        throw InputOutputError(file_, (line > 0 ? "line " + std::to_string(line) + ": " : "") + text);
    }

    [[noreturn]] void wrongtype(const Key& key, const toml::node& node) const {
        fail(lineof(node.source()),
             std::string(key.name) + " is " + showvalue(node) + ", but it must be " + wanted(key));
    }

    // Files the origin under the setting's name, not the key's, and a second time under the alias
    // if there is one. A later call for the same setting overwrites the earlier one.
    void remember(const Key& key, int line) {
        const SettingOrigin origin{file_, line, std::string(key.name)};
        settings_.origin[std::string(key.setting)] = origin;
        if (!key.alias.empty()) settings_.origin[std::string(key.alias)] = origin;
    }

    int integer(const Key& key, const toml::node& node) const {
        const auto* value = node.as_integer();
        if (!value) wrongtype(key, node);
        // TOML integers have 64 bits, so the range is checked before the cast. A value of
        // 3000000000 is refused instead of being changed without notice.
        const std::int64_t v = value->get();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            fail(lineof(node.source()), std::string(key.name) + " is " + std::to_string(v) +
                                            ", but it must lie within -2147483648..2147483647");
        return static_cast<int>(v);
    }

    // A real key takes a float or an integer.
    wp real(const Key& key, const toml::node& node) const {
        if (const auto* f = node.as_floating_point()) return f->get();
        if (const auto* i = node.as_integer()) return static_cast<wp>(i->get());
        wrongtype(key, node);
    }

    // The medium polynomial: one number (a constant RI) or an array of its coefficients.
    void coefficients(const Key& key, const toml::node& node) {
        // Cleared first, since the coefficients are appended and any held before would shift the
        // powers.
        settings_.medri.clear();
        if (node.is_number()) {
            settings_.medri.push_back(real(key, node));
            settings_.origin["medri(0)"] = {file_, lineof(node.source()), std::string(key.name)};
        } else {
            const auto* array = node.as_array();
            if (!array) wrongtype(key, node);
            if (array->empty())
                fail(lineof(node.source()),
                     std::string(key.name) + " is [], but it must hold at least one coefficient");
            // The index is both the power of the wavenumber and part of the origin's name. For
            // [1.32, 3000] the entries are medri(0) and medri(1), each with the line of its own
            // element, so an array spread over several lines is reported precisely.
            for (std::size_t j = 0; j < array->size(); ++j) {
                const toml::node& element = *array->get(j);
                const std::string name = std::string(key.name) + "[" + std::to_string(j) + "]";
                if (!element.is_number())
                    fail(lineof(element.source()),
                         name + " is " + showvalue(element) + ", but a coefficient must be a number");
                settings_.medri.push_back(real(key, element));
                settings_.origin["medri(" + std::to_string(j) + ")"] = {file_, lineof(element.source()),
                                                                        name};
            }
        }
        // ks is the degree, one less than the number of coefficients: a single number gives 0. It
        // cannot become -1, because an empty array has been refused above.
        settings_.ks = static_cast<int>(settings_.medri.size()) - 1;
        settings_.origin["ks"] = {file_, lineof(node.source()), std::string(key.name)};
    }

    const toml::table& root_;
    const std::string& file_;
    Settings& settings_;
    bool files_;
    // The views refer to names in the static schema, not to the parsed text, so they stay valid.
    std::set<std::string_view> present_;
};

// The settings of the keys of `root`, with `file` as their source in messages.
Settings settingsof(const toml::table& root, const std::string& file, bool files) {
    Settings settings;
    settings.source = file;
    // Every frame of the peak list unless the keys say otherwise; the advanced settings are part
    // of the one configuration.
    settings.sframe = 1;
    // Set before the reader runs, because an optional key left out keeps what is here. The value
    // -1 stands for the last frame of the peak list.
    settings.fframe = -1;
    settings.iframe = 1;
    settings.adv = 1;
    Reader reader(root, file, settings, files);
    reader.checklayout();
    // Reading and checking are two loops because a key's need can hang on a later row: the
    // dispersion keys come before ri_degree, and peak_list before spectra_file. In one loop they
    // would be judged by values not yet read.
    for (const Key& key : keys()) reader.read(key);
    for (const Key& key : keys()) reader.checkpresent(key);
    return settings;
}

} // namespace

Settings readkeywordtext(std::string_view text, const std::string& filename) {
    // A lone CR ends a line, as in every other input file of the program.
    std::string normal;
    // One character goes in for each one taken, so lines and columns found later match this text.
    // A CR LF pair is kept as it is, while a CR followed by anything else, or by the end of the
    // text, becomes LF.
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        normal += text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n') ? '\n' : text[i];
    }
    // The parser sees the text only once it has parsed the text's ASCII stand-in, whose characters
    // beyond ASCII are "@", so that none of them lies where the parser would classify it
    // (tomltext.hpp).
    checktomlcharacters(normal, filename);
    // Used for both passes, but the character at fault is always looked up in the normalized text.
    // Where the first pass stumbles over an "@" that stands for a unit sign, the message thus
    // names the real character. A character below 0x80 gets the parser's own description.
    const auto parse = [&](const std::string& text) {
        try {
            return toml::parse(text, filename);
        } catch (const toml::parse_error& error) {
            const toml::source_position& at = error.source().begin;
            const char32_t there =
                characterat(normal, static_cast<int>(at.line), static_cast<int>(at.column));
            const std::string reason =
                there >= 0x80 ? "the character " + codepoint(there) +
                                    " lies outside the quotes of a text and outside a comment, where TOML "
                                    "allows ASCII alone; write a unit in a comment (# ...) after the value"
                              : std::string(error.description());
            throw InputOutputError(filename, "line " + std::to_string(at.line) + ", column " +
                                                 std::to_string(at.column) + ": " + reason);
        }
    };
    // Run only for the error it may throw; the result is dropped, since its texts hold the
    // replaced characters. It must come before the parse of the real text.
    parse(asciistandin(normal));
    const toml::table root = parse(normal);

    Settings settings = settingsof(root, filename, true);
    // Taken from the path as given, so a bare file name leaves the folder empty. The route through
    // named values does not set it.
    settings.folder = std::filesystem::path(filename).parent_path().string();
    return settings;
}

// Places each value in a table shaped like a parsed file, so the same checks and messages apply to
// both routes. Names are sorted into unknown, refused and accepted first, so one message can list
// all the names at fault; unknown ones are reported before refused ones.
Settings readkeywordvalues(const std::map<std::string, KeywordValue>& values, const std::string& source) {
    std::vector<std::string_view> names;
    for (const Key& key : keys()) names.push_back(key.name);
    std::vector<std::string> unknown, files;
    toml::table root;
    for (const auto& [name, value] : values) {
        const Key* key = findkey(name);
        if (!key) {
            unknown.push_back(name + suggestion(name, names));
            continue;
        }
        if (key->section == "files" || key->section == "spectra") {
            files.push_back(name);
            continue;
        }
        // emplace adds the section only if it is not there yet and otherwise returns the existing
        // one, so the keys of a section gather in one table.
        toml::table& section = *root.emplace(key->section, toml::table{}).first->second.as_table();
        // A structured binding cannot be captured by every compiler the project supports.
        const std::string& keyname = name;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // A vector must become a TOML array element by element, and a long long is cast to
                // the 64-bit type in which toml++ stores integers. The remaining types go in as
                // they are.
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
    // Passing false leaves out [files], so peak_list and results are not asked for. The nodes made
    // here have no position, so the messages carry the source without a line.
    Settings settings = settingsof(root, source, false);
    // Messages about the frames name the peaks' source.
    settings.peaklistname = source;
    return settings;
}

// The same name serves for opening the file, for the messages and for the folder of the settings.
Settings readkeywordfile(const std::string& filename) {
    // A keyword file holds a few kilobytes; a file of megabytes is of another kind.
    return readkeywordtext(readwholefile(filename, 1 << 20), filename);
}

} // namespace velmora

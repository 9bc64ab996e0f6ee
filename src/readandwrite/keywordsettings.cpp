/*
 * Turns named values into a Settings through one table that pairs each name with the kind of value
 * it takes and a setter. settingsfromkeywords puts in the defaults, checks the given values
 * against the table, runs the setters in table order and last compares ks with the degree that
 * medri fixed. The setters take their value unchecked, so the checking pass has to come first.
 * keywordnames is drawn from the same table, so the published names and the accepted ones cannot
 * drift apart.
 */
#include "readandwrite/keywordsettings.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"

#include <cmath>
#include <functional>
#include <limits>

namespace velmora {

namespace {

enum class Kind { integer, real, text, reals };

// The setter reads the variant with std::get, which throws std::bad_variant_access on another
// alternative; fits must have accepted the value for this kind before set is called.
struct Entry {
    KeywordName key;
    Kind kind;
    std::function<void(Settings&, const KeywordValue&)> set;
};

template <typename T> const T& as(const KeywordValue& value) {
    return std::get<T>(value);
}

// The cast to int narrows without a test of its own; settingsfromkeywords has already refused
// numbers outside the range of int.
Entry integer(const char* name, int Settings::*member) {
    return {{name, false}, Kind::integer, [member](Settings& s, const KeywordValue& v) {
                s.*member = static_cast<int>(as<long long>(v));
            }};
}

// A whole number is taken as well, so that 5 serves where 5.0 is meant; it arrives as the long
// long alternative and needs its own conversion.
Entry real(const char* name, wp Settings::*member, bool required = false) {
    return {{name, required}, Kind::real, [member](Settings& s, const KeywordValue& v) {
                s.*member =
                    std::holds_alternative<long long>(v) ? static_cast<wp>(as<long long>(v)) : as<wp>(v);
            }};
}

Entry text(const char* name, std::string Settings::*member) {
    return {{name, false}, Kind::text, [member](Settings& s, const KeywordValue& v) {
                s.*member = as<std::string>(v);
            }};
}

// Every name, in the order of the settings.
const std::vector<Entry>& entries() {
    // Setters run in this order whatever order the caller's map has. A new setting needs one line
    // here, and the checks, the list of names and the test for missing keys follow from it.
    static const std::vector<Entry> table = {
        text("peaklistname", &Settings::peaklistname),
        text("basename", &Settings::basename),
        integer("sframe", &Settings::sframe),
        integer("fframe", &Settings::fframe),
        integer("iframe", &Settings::iframe),
        real("minrad", &Settings::minrad, true),
        real("maxrad", &Settings::maxrad, true),
        real("irad", &Settings::irad, true),
        real("minri", &Settings::minri, true),
        real("maxri", &Settings::maxri, true),
        real("iri", &Settings::iri, true),
        real("mindis", &Settings::mindis),
        real("maxdis", &Settings::maxdis),
        real("idis", &Settings::idis),
        integer("minl", &Settings::minl),
        integer("maxl", &Settings::maxl),
        integer("k", &Settings::k),
        real("lambda0", &Settings::lambda0),
        integer("ks", &Settings::ks),
        {{"medri", false},
         Kind::reals,
         [](Settings& s, const KeywordValue& v) {
             // A lone number becomes a list of one term, so 1.33 and [1.33] give the same medium.
             if (std::holds_alternative<std::vector<wp>>(v))
                 s.medri = as<std::vector<wp>>(v);
             else
                 s.medri = {std::holds_alternative<long long>(v) ? static_cast<wp>(as<long long>(v))
                                                                 : as<wp>(v)};
             // The degree is derived here and nowhere else: three terms give ks 2, one term gives
             // 0. An empty list would give -1, which is why it is refused before any setter runs.
             s.ks = static_cast<int>(s.medri.size()) - 1;
         }},
        integer("fred", &Settings::fred),
        real("radfact", &Settings::radfact),
        real("rifact", &Settings::rifact),
        integer("fcau", &Settings::fcau),
        integer("jsw", &Settings::jsw),
        real("tableshort", &Settings::tableshort),
        real("tablelong", &Settings::tablelong),
        integer("fknown", &Settings::fknown),
        integer("grdsearch", &Settings::grdsearch),
        text("modetablename", &Settings::modetablename),
    };
    return table;
}

// Real settings accept integers too, and a list setting accepts everything but a text; integer
// settings do not accept a real, not even 3.0.
bool fits(Kind kind, const KeywordValue& value) {
    switch (kind) {
    case Kind::integer:
        return std::holds_alternative<long long>(value);
    case Kind::real:
        return std::holds_alternative<long long>(value) || std::holds_alternative<wp>(value);
    case Kind::text:
        return std::holds_alternative<std::string>(value);
    case Kind::reals:
        return !std::holds_alternative<std::string>(value);
    }
    return false;
}

const char* needed(Kind kind) {
    switch (kind) {
    case Kind::integer:
        return "an integer is needed";
    case Kind::real:
        return "a real number is needed";
    case Kind::text:
        return "a text is needed";
    case Kind::reals:
        return "a real number or a list of them is needed";
    }
    return "";
}

// For messages only. The last branch may assume a list because the other three alternatives have
// returned; the text starts as "[", so a length above 1 means that a term is already there and a
// comma is due.
std::string showvalue(const KeywordValue& value) {
    if (std::holds_alternative<long long>(value)) return std::to_string(as<long long>(value));
    if (std::holds_alternative<wp>(value)) return shown(as<wp>(value));
    if (std::holds_alternative<std::string>(value)) return "\"" + as<std::string>(value) + "\"";
    std::string list = "[";
    for (wp term : as<std::vector<wp>>(value)) list += (list.size() > 1 ? ", " : "") + shown(term);
    return list + "]";
}

} // namespace

// Built once, on the first call, so the returned reference stays valid for later callers.
const std::vector<KeywordName>& keywordnames() {
    static const std::vector<KeywordName> names = [] {
        std::vector<KeywordName> list;
        for (const Entry& entry : entries()) list.push_back(entry.key);
        return list;
    }();
    return names;
}

// Fields without a default below keep what Settings gives them on construction. Nothing is
// returned unless every check passes, so a caller never sees half-filled settings.
Settings settingsfromkeywords(const std::map<std::string, KeywordValue>& values, const std::string& source) {
    Settings settings;
    settings.source = source;
    settings.peaklistname = source;
    settings.basename = "velmora";
    settings.sframe = 1, settings.fframe = -1, settings.iframe = 1;
    settings.mindis = 0, settings.maxdis = 0, settings.idis = 1;
    settings.minl = 1, settings.maxl = 3;
    settings.k = 1;
    settings.lambda0 = -1;
    settings.ks = 0;
    settings.medri = {1};
    settings.adv = 1;
    settings.radfact = 0.01, settings.rifact = 0.01;

    // This pass only checks and records origins. It follows the map's sorted order, so of several
    // bad values the alphabetically first is reported, and a missing key only once all given
    // values have passed.
    for (const auto& [name, value] : values) {
        const Entry* entry = nullptr;
        for (const Entry& candidate : entries())
            if (name == candidate.key.name) entry = &candidate;
        if (!entry) throw InputOutputError(source, name + " is not a setting of a run");
        if (!fits(entry->kind, value))
            throw InputOutputError(source, name + " is " + showvalue(value) + ", but " + needed(entry->kind));
        if (entry->kind == Kind::integer) {
            const long long number = as<long long>(value);
            // 3000000000 fits long long but not int; without this test the setter's cast would
            // silently store another number.
            if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
                throw InputOutputError(source, name + " is " + showvalue(value) +
                                                   ", but it lies beyond the integers");
        }
        if (entry->kind == Kind::reals && std::holds_alternative<std::vector<wp>>(value) &&
            as<std::vector<wp>>(value).empty())
            throw InputOutputError(source, name + " is [], but at least one term is needed");
        settings.origin[name] = {source, 0, name};
    }
    for (const Entry& entry : entries()) {
        const auto found = values.find(entry.key.name);
        if (found == values.end()) {
            if (entry.key.required)
                throw InputOutputError(source,
                                       std::string(entry.key.name) + " is missing, but a run needs it");
            continue;
        }
        // ks is never stored from the caller, so settings.ks keeps describing the terms actually
        // held and the comparison after the loop has something to test against.
        if (std::string(entry.key.name) == "ks") continue;
        entry.set(settings, found->second);
    }
    // The medium's terms fix its degree; a ks given beside them must agree.
    const auto ks = values.find("ks");
    // Without medri the single default term counts, so ks 0 passes and ks 2 is refused; with three
    // terms only ks 2 passes. Reading a long long is certain here, as the first pass checked the
    // kind.
    if (ks != values.end() && as<long long>(ks->second) != settings.ks)
        throw InputOutputError(source, "ks is " + showvalue(ks->second) + ", but medri has " +
                                           std::to_string(settings.medri.size()) + " terms (degree " +
                                           std::to_string(settings.ks) + ")");
    return settings;
}

} // namespace velmora

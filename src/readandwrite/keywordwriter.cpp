/*
 * Builds the text of a keyword file from a settings record, and supplies the settings that a new
 * template starts with. keywordtext appends to one string: the opening comment, the notes, then
 * the keys in the order of the schema's list. A schema entry carries pointers to members of
 * Settings, so a single loop can fetch each value without knowing the key by name. A section
 * heading is written where the section changes from one written key to the next, so the schema
 * must keep the keys of a section together.
 */
#include "readandwrite/keywordwriter.hpp"

#include "readandwrite/keyschema.hpp"
#include "readandwrite/tomltext.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace velmora {

using namespace keyschema;

namespace {

// The opening comment of every written file.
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

} // namespace

std::string keywordtext(const Settings& settings, const std::vector<std::string>& notes) {
    std::string out;
    // Appends `text` as comment lines to `out`. An empty line becomes a bare "#" without a
    // trailing blank: "a\n\nb" gives "# a", "#" and "# b".
    const auto comment = [&](std::string_view text) {
        std::size_t start = 0;
        // The test is <= so that an empty last line is still written. Once find meets no further
        // line end, `end` is clamped to the size, `start` becomes size + 1 and the loop stops.
        while (start <= text.size()) {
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
    // The reference wavelength under the key of its scale; the legacy files' lambda0 is on the
    // medium's scale, as reference_wavelength is.
    const ReferenceKey reference = settings.referencekey == ReferenceKey::reference_vacuum_wavelength
                                       ? ReferenceKey::reference_vacuum_wavelength
                                       : ReferenceKey::reference_wavelength;
    for (const Key& key : keys()) {
        if (switchedoff(key, settings)) continue;
        // Two keys can stand for the one reference wavelength, each on its own scale. Only the one
        // matching `reference` is written, so the file never gives the value twice.
        if (key.reference && *key.reference != reference) continue;
        if (key.section != section) {
            section = key.section;
            out += "\n[" + std::string(section) + "]\n";
        }
        if (!key.comment.empty()) comment(key.comment);
        std::string value;
        // The kind decides which member pointers are followed, so a schema entry must set those
        // its kind reads: a step needs both `automatic` and `real`, a choice needs `integer` and
        // at least one word.
        switch (key.kind) {
        case Kind::text:
        case Kind::word:
            value = tomlstring(settings.*key.text);
            break;
        case Kind::integer:
            value = std::to_string(settings.*key.integer);
            break;
        case Kind::real:
            // A vacuum reference wavelength is often one converted from the medium's scale (velmora
            // convert): 17 significant digits show the converted double in full.
            value = key.reference == ReferenceKey::reference_vacuum_wavelength
                        ? realtext(settings.*key.real, 17)
                        : realtext(settings.*key.real);
            break;
        case Kind::step:
            // With the automatic flag set, the number in the real field is not written.
            value = settings.*key.automatic ? "\"auto\"" : realtext(settings.*key.real);
            break;
        case Kind::boolean:
            // Only 1 counts as true; 0, 2 and -1 are all written as false.
            value = settings.*key.integer == 1 ? "true" : "false";
            break;
        case Kind::choice: {
            // Only the values of the choices' words have a meaning of their own; any other switch
            // value acts as the first (the legacy files: only 1 turns a switch on).
            const int v = settings.*key.integer;
            // The sign is tested before the cast, since a negative number would turn into a huge
            // index. With three choices, 2 picks the third word, while 3 and -1 pick the first.
            value = tomlstring(key.choices[v >= 0 && static_cast<std::size_t>(v) < key.choices.size()
                                               ? static_cast<std::size_t>(v)
                                               : 0]);
            break;
        }
        case Kind::coefficients:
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

Settings templatesettings() {
    Settings s;
    s.peaklistname = "peaks.txt";
    s.basename = "results";
    s.sframe = 1;
    s.fframe = -1;
    s.iframe = 1;
    s.minrad = 4900;
    s.maxrad = 5100;
    // The three steps are automatic, so no numbers are set for irad, iri and idis.
    s.autoirad = s.autoiri = s.autoidis = true;
    s.minri = 1.323;
    s.maxri = 1.343;
    s.mindis = 0;
    s.maxdis = 16;
    s.minl = 1;
    s.maxl = 2;
    s.k = 1;
    s.lambda0 = 625;
    // Decides the key under which keywordtext writes the 625 of lambda0: the vacuum one.
    s.referencekey = ReferenceKey::reference_vacuum_wavelength;
    // ks is one less than the number of medri terms, so the two must change together: one
    // coefficient here, hence 0.
    s.ks = 0;
    s.medri = {1.00027};
    s.adv = 1;
    s.radfact = 0.01;
    s.rifact = 0.01;
    s.tableshort = 595;
    s.tablelong = 655;
    return s;
}

} // namespace velmora

/*
 * Keeps one table that describes each key of the keyword file, and answers the questions its users
 * put to that table. A row holds pointers to members of Settings, so code that walks the rows can
 * fill or inspect a setting without knowing which one it is. Whether a key is needed or switched
 * off is worked out from a Settings object passed in, so those answers are only as good as the
 * fields already filled. The lookups return pointers into the table, which is built once and stays
 * constant. The wording for messages and documentation comes from the same rows, so a new key
 * needs a row here and no separate text.
 */
#include "readandwrite/keyschema.hpp"

#include "readandwrite/tomltext.hpp"

#include <cmath>

namespace velmora {

namespace keyschema {

// Answers from the settings as they stand at the call, so k, fred, jsw and spectraname must
// already hold their final values. The reader therefore calls it only after every key has been
// read. With jsw at 0 the two wavelength limits of the stored table are not needed, with 1 or 2
// they are.
bool needed(Need need, const Settings& settings) {
    switch (need) {
    case Need::always:
        return true;
    // An optional key is not needed under any settings; a caller that finds it missing leaves the
    // field at the value it had before.
    case Need::optional:
        return false;
    case Need::withdispersion:
        // Tests for a value other than 0, not for a range, so a degree of 1 or 5 asks for the
        // three dispersion keys alike. Only degree 0 releases them.
        return settings.k != 0;
    case Need::withreduced:
        // A boolean key is stored as an int, 1 for true and 0 for false, hence the comparison with
        // 1.
        return settings.fred == 1;
    case Need::withstoredtable:
        // The numbers are positions in the choices of the mode_table row: "build" is 0, "store" 1
        // and "load" 2. Reordering those words, or putting a new one before them, changes what
        // this line tests, and the message in the reader's checkpresent, which tells 1 from 2,
        // must change with it.
        return settings.jsw == 1 || settings.jsw == 2;
    case Need::withoutspectra:
        // This need runs the other way from the others: naming spectra releases the key, because
        // the run then finds the peaks itself. Only the name is looked at, not whether such a file
        // exists.
        return settings.spectraname.empty();
    }
    // Reached only by a value outside the enumerators, which counts as needed. The switch has no
    // default, so a compiler that checks switches over enums can point out a Need added without a
    // case of its own.
    return true;
}

// Goes from the widest rule to the narrowest and gives false for each row that none of them
// covers. Dispersion keys are such rows: with ri_degree 0 they are not needed, yet they are not
// switched off either. The last test reads through key.real, which is reached only for the needs
// withreduced and withstoredtable, so each row with one of these needs must set real. A value of
// -0.0 equals 0 but has its sign bit set, so it counts as a value of its own and the key stays in.
bool switchedoff(const Key& key, const Settings& settings) {
    // Decided by section before the need is looked at, because the keys of this section are all
    // optional and the need could not tell them apart. Without spectra_file the whole section
    // goes, including a min_snr that has been given a value.
    if (key.section == "spectra") return settings.spectraname.empty();
    // Both halves must hold: spectra are named and the peak list is empty. If both names are set,
    // the key is kept and its text is not lost. The text pointer is followed for this need, so a
    // row with the need withoutspectra must set it.
    if (key.need == Need::withoutspectra) return !needed(key.need, settings) && (settings.*key.text).empty();
    // A positive zero is the value of a real key left out.
    return (key.need == Need::withreduced || key.need == Need::withstoredtable) &&
           !needed(key.need, settings) && settings.*key.real == 0 && !std::signbit(settings.*key.real);
}

// The table is built on the first call and lives until the program ends, so references and
// pointers to its rows, and the views of string literals in them, stay valid. Each row must set
// the pointer that its kind is read through: text for text and word, integer for integer, boolean
// and choice, real for real and step, and automatic as well for step. Coefficients need none,
// since the reader fills the polynomial's vector directly. A pointer left out is null, and the
// reader follows it without a test.
const std::vector<Key>& keys() {
    // The order of the rows carries meaning. Rows of one section must stand together, because
    // sectionnames compares neighbours only. A row without a comment belongs to the group of the
    // last row above it that has one, so a row moved elsewhere can end up under the wrong
    // description. The designated initializers must also follow the order in which Key declares
    // its members.
    static const std::vector<Key> all = {
        {.section = "files",
         .name = "peak_list",
         .kind = Kind::text,
         .need = Need::withoutspectra,
         .setting = "peaklistname",
         .text = &Settings::peaklistname,
         .comment = "The peak list: one peak per line, its frame number and its vacuum wavelength (with\n"
                    "known_assignments also its mode number, mode order and polarization, 0 TE, 1 TM),\n"
                    "or the CSV peak list velmora peaks writes. To find the peaks of recorded spectra\n"
                    "instead, leave it out and give a [spectra] section with spectra_file."},
        {.section = "files",
         .name = "results",
         .kind = Kind::text,
         .need = Need::always,
         .setting = "base name of the results files",
         .alias = "basename",
         .text = &Settings::basename,
         .comment = "Base name of the results files BASE.txt and BASE-IndexAndRadius.txt."},

        {.section = "spectra",
         .name = "spectra_file",
         .kind = Kind::text,
         .need = Need::optional,
         .setting = "spectraname",
         .text = &Settings::spectraname,
         .comment = "Optional: the run finds the peaks of recorded spectra itself, in place of a peak\n"
                    "list, and writes them to BASE-found-peaks.csv. The spectra: a text matrix (the first\n"
                    "column the vacuum wavelength, each further column a frame), a folder of per-frame\n"
                    "two-column files, or an HDF5 file (/wavelength, /intensity, optionally /frame)."},
        {.section = "spectra",
         .name = "instrument_fwhm",
         .kind = Kind::real,
         .need = Need::optional,
         .setting = "instrumentfwhm",
         .real = &Settings::instrumentfwhm,
         .comment = "Optional: the FWHM of the instrument's Gaussian line shape, in the length unit\n"
                    "(0: fitted with each peak); the least signal-to-noise ratio of a peak (5); the\n"
                    "least separation of two peaks and the half width of the baseline's clipping, in\n"
                    "pixels (3 and 100); the wavelength window searched (0 leaves a side open)."},
        {.section = "spectra",
         .name = "min_snr",
         .kind = Kind::real,
         .need = Need::optional,
         .setting = "minsnr",
         .real = &Settings::minsnr},
        {.section = "spectra",
         .name = "min_separation",
         .kind = Kind::real,
         .need = Need::optional,
         .setting = "minseparation",
         .real = &Settings::minseparation},
        {.section = "spectra",
         .name = "baseline_width",
         .kind = Kind::integer,
         .need = Need::optional,
         .setting = "baselinewidth",
         .integer = &Settings::baselinewidth},
        {.section = "spectra",
         .name = "window_min",
         .kind = Kind::real,
         .need = Need::optional,
         .setting = "windowmin",
         .real = &Settings::windowmin},
        {.section = "spectra",
         .name = "window_max",
         .kind = Kind::real,
         .need = Need::optional,
         .setting = "windowmax",
         .real = &Settings::windowmax},
        {.section = "units",
         .name = "length_unit",
         .kind = Kind::word,
         .need = Need::optional,
         .setting = "lengthunit",
         .text = &Settings::lengthunit,
         .comment = "Optional: the name of the peak list's length unit, and so of the radius and of every\n"
                    "wavelength in this file and the results (\"nm\", \"um\", ...). Plots show it in their\n"
                    "labels; nothing is computed with it. Left out, \"nm\"."},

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
                    "A step \"auto\" is chosen to fit the particle: one step then moves no predicted\n"
                    "mode by more than half the typical gap between neighbouring modes (the 10th\n"
                    "percentile of the gaps in the peaks' window), so that the search cannot swap the\n"
                    "modes of close peaks; a coarser step gets a notice with the step that would do.\n"
                    "Sphere radius, in the length unit."},
        {.section = "search",
         .name = "radius_max",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "maxrad",
         .real = &Settings::maxrad},
        {.section = "search",
         .name = "radius_step",
         .kind = Kind::step,
         .need = Need::always,
         .setting = "irad",
         .real = &Settings::irad,
         .automatic = &Settings::autoirad},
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
         .kind = Kind::step,
         .need = Need::always,
         .setting = "iri",
         .real = &Settings::iri,
         .automatic = &Settings::autoiri},
        {.section = "search",
         .name = "dispersion_min",
         .kind = Kind::real,
         .need = Need::withdispersion,
         .setting = "mindis",
         .real = &Settings::mindis,
         .comment =
             "The dispersion term m1 of the RI function (below), in the length unit: the slope dm/dv\n"
             "of the sphere's RI relative to the medium, m = n_sphere / n_medium, against the\n"
             "wavenumber in the medium, v = n_medium / vacuum wavelength. A literature dn/dw of the\n"
             "sphere's absolute RI against the vacuum wavenumber w = 1/wavelength is divided by the\n"
             "medium's RI squared (for a medium of constant RI): polystyrene near 600 nm has\n"
             "dn/dlambda = -9.5e-5 per nm, so dn/dw = 600^2 * 9.5e-5 = 34 nm, and m1 = 34 / 1.333^2 =\n"
             "19 nm in water, 34 / 1.00027^2 = 34 nm in air. Optional with ri_degree 0, which fits no\n"
             "dispersion."},
        {.section = "search",
         .name = "dispersion_max",
         .kind = Kind::real,
         .need = Need::withdispersion,
         .setting = "maxdis",
         .real = &Settings::maxdis},
        {.section = "search",
         .name = "dispersion_step",
         .kind = Kind::step,
         .need = Need::withdispersion,
         .setting = "idis",
         .real = &Settings::idis,
         .automatic = &Settings::autoidis},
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
         .name = "reference_vacuum_wavelength",
         .kind = Kind::real,
         .need = Need::always,
         .setting = "lambda0",
         .real = &Settings::lambda0,
         .comment = "Reference wavelength of the RI function, a vacuum wavelength in the length unit like\n"
                    "the peak list's (the middle of your peaks, for instance): v0 is its wavenumber in the\n"
                    "medium, the medium's RI there over the wavelength, and the results' ri_absolute is the\n"
                    "sphere's RI at it (lambda_ref). -1 takes the mean wavenumber of each frame, 0 expands\n"
                    "about v0 = 0. The older key reference_wavelength, in its place, is read on the\n"
                    "medium's scale, v0 = 1/value, as the legacy files' lambda0.",
         .reference = ReferenceKey::reference_vacuum_wavelength},
        {.section = "ri_function",
         .name = "reference_wavelength",
         .kind = Kind::real,
         .need = Need::optional,
         .setting = "lambda0",
         .real = &Settings::lambda0,
         .comment = "Reference wavelength of the RI function on the medium's scale, as the legacy files'\n"
                    "lambda0: v0 = 1/reference_wavelength (reference_vacuum_wavelength gives it in\n"
                    "vacuum); -1 takes the mean wavenumber of each frame, 0 expands about v0 = 0.",
         .reference = ReferenceKey::reference_wavelength},
        {.section = "ri_function",
         .name = "ri_form",
         .kind = Kind::choice,
         .need = Need::optional,
         .setting = "fcau",
         .integer = &Settings::fcau,
         .choices = {"series", "cauchy"},
         .comment = "Optional: \"series\", the power series above, or \"cauchy\", the Cauchy form\n"
                    "m0 + m1*v^2 + m2*v^4 + ... about v = 0 (the reference wavelength is then not used)."},

        {.section = "medium",
         .name = "medium_ri",
         .kind = Kind::coefficients,
         .need = Need::always,
         .setting = "medri",
         .comment = "The medium's refractive index, a polynomial in the vacuum wavenumber v = 1/wavelength:\n"
                    "[ms0, ms1, ms2, ...] for ms0 + ms1*v + ms2*v^2 + ... (msj in the length unit to the\n"
                    "power j); one number for a constant RI."},

        {.section = "model",
         .name = "peak_model",
         .kind = Kind::choice,
         .need = Need::optional,
         .setting = "peakmodel",
         .integer = &Settings::peakmodel,
         .choices = {"pole", "scattering"},
         .comment =
             "Optional: where the spectra show a mode's peak. \"pole\" (the default): at its resonance\n"
             "position, as in emission spectra (cavity-enhanced fluorescence, Raman). \"scattering\": at\n"
             "the maximum of the mode's own scattering coefficient, as in elastic-scattering spectra\n"
             "(white light or a tuned laser), which lies blue of the resonance position by about\n"
             "0.2 x/Q^2 of the wavelength (x the size parameter, Q the mode's quality factor): some\n"
             "tenths of a nm for a 3 um polystyrene bead in water (Q 100 to 200), below 1e-3 nm for Q\n"
             "above 1e4. A stored mode table holds the peaks of one model."},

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
    // Hands out the table by reference; a copy would give its rows other addresses, and
    // alternative tells two rows apart by address.
    return all;
}

// Collects each section as the walk first meets it, and drops a name only if it equals the one
// just before. The two rows of "files" thus give one entry, but a section whose rows were split by
// another would be listed twice. The order is that of the table, not alphabetical.
std::vector<std::string_view> sectionnames() {
    std::vector<std::string_view> names;
    for (const Key& key : keys())
        if (names.empty() || names.back() != key.section) names.push_back(key.section);
    return names;
}

// Compares the name alone, letter for letter, and takes the first match. Names must therefore be
// unique over all sections, not just within one. The reader relies on this to tell where a
// misplaced key belongs: it looks the name up here and then compares the section of the row. The
// pointer refers to the static table, so the caller must not delete it and may keep it.
const Key* findkey(std::string_view name) {
    for (const Key& key : keys())
        if (key.name == name) return &key;
    return nullptr;
}

// Finds the partner by looking for another row that also has a reference. It compares addresses,
// so the key passed in must be a row of the table itself; a copy would find its own original. For
// reference_vacuum_wavelength it returns the row of reference_wavelength, and the other way round.
// Only the first partner is returned, so the scheme holds for two such rows and a third would need
// a different return type.
const Key* alternative(const Key& key) {
    // Most keys leave here, so callers can ask about any row without checking first and read null
    // as having no partner.
    if (!key.reference) return nullptr;
    for (const Key& other : keys())
        if (other.reference && &other != &key) return &other;
    return nullptr;
}

// Chooses the phrase by kind so that it completes a sentence such as "radius_min is true, but it
// must be a number". Text and word share one phrase, because they differ only in the message for
// an empty string.
std::string wanted(const Key& key) {
    switch (key.kind) {
    case Kind::text:
    case Kind::word:
        return "a text in quotes";
    case Kind::integer:
        return "an integer";
    case Kind::real:
        return "a number";
    case Kind::step:
        return "a number or \"auto\"";
    case Kind::coefficients:
        return "a number or an array of numbers";
    case Kind::boolean:
        return "true or false";
    // The one kind whose wording depends on the row, so it leaves the switch and the phrase is put
    // together below from the row's own words.
    case Kind::choice:
        break;
    }
    // Each word is quoted by tomlstring and put behind a separator picked by its position: nothing
    // before the first, " or " before the last, a comma otherwise. Two choices give "series" or
    // "cauchy"; with three, index 1 gets the comma and index 2 the " or ". The first position is
    // tested before the last, so a single choice would stand without a separator.
    std::string words;
    for (std::size_t i = 0; i < key.choices.size(); ++i)
        words += (i == 0 ? "" : i + 1 == key.choices.size() ? " or " : ", ") + tomlstring(key.choices[i]);
    return words;
}

} // namespace keyschema

using namespace keyschema;

// Makes one entry per row, in table order, and turns each Need into a phrase. These phrases name
// other keys literally, such as ri_degree and reduced_search, so renaming a key in the table means
// changing them here too. The views in the entries point at the table's literals and stay valid
// after the call; only the kind is an owned string, as it is built anew for each row.
std::vector<KeywordName> keywordnames() {
    std::vector<KeywordName> names;
    // Declared outside the loop so that it survives from row to row. Inside, each row without a
    // comment would come out with an empty one.
    std::string_view comment;
    for (const Key& key : keys()) {
        // A row with a comment opens a group, and the rows after it inherit that comment:
        // radius_max and radius_step show the one written at radius_min. Nothing resets it where a
        // section changes, so the first row of each section has to bring its own.
        if (!key.comment.empty()) comment = key.comment;
        std::string_view need;
        switch (key.need) {
        case Need::always:
            // The table marks reference_vacuum_wavelength as always needed, but the reader accepts
            // its partner instead, so plain "required" would mislead. The phrase names the partner
            // outright and fits only as long as this is the one always needed row with a
            // reference.
            need = key.reference ? "required, or reference_wavelength in its place" : "required";
            break;
        case Need::optional:
            // The counterpart of the case above: this key may be left out, but it is not an extra,
            // as a file that gives both keys is refused.
            need = key.reference ? "optional, in place of reference_vacuum_wavelength" : "optional";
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
        case Need::withoutspectra:
            need = "required unless [spectra] gives spectra_file";
            break;
        }
        // The members are filled by position: name, section, kind, need, comment. Four of them are
        // views of the same type, so a change of their order in KeywordName would still compile
        // and put texts in the wrong places.
        names.push_back({key.name, key.section, wanted(key), need, comment});
    }
    return names;
}

} // namespace velmora

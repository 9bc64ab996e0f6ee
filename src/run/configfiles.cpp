#include "run/configfiles.hpp"

#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "core/inputs.hpp"
#include "core/numbers.hpp"
#include "readandwrite/keywordfile.hpp"
#include "readandwrite/readinput.hpp"
#include "resonances/medium.hpp"
#include "run/driver.hpp"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// The refusal of `command` to replace the existing file `name`.
[[noreturn]] void refuseexisting(const std::string& name, const char* command) {
    throw InputOutputError(name, std::string("already exists; velmora ") + command +
                                     " does not replace it (remove it first to write a new one)");
}

// Creates `name` with `text`; never replaces an existing file, also not one that appears meanwhile.
void createfile(const std::string& name, const std::string& text, const char* command) {
    // Mode "x" makes the existence test and the creation one step, which the earlier
    // checknotexisting cannot do. The unique_ptr closes the file when a throw below leaves the
    // function.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "wx"), std::fclose);
    if (!file) {
        if (errno == EEXIST) refuseexisting(name, command);
        throw InputOutputError(name, std::string("cannot create: ") + std::strerror(errno));
    }
    // A short text may sit in the stdio buffer, so fwrite can succeed on a full disk; the flush
    // brings that error out here.
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
        throw InputOutputError(name, std::string("cannot write: ") + std::strerror(errno));
    // release() gives up ownership first, so the deleter does not close the file a second time.
    if (std::fclose(file.release()) != 0)
        throw InputOutputError(name, std::string("cannot write: ") + std::strerror(errno));
}

// Refuses before any work when `name` exists already (a dangling link too).
void checknotexisting(const std::string& name, const char* command) {
    std::error_code error;
    // exists follows links and is false for a dangling one, hence the second test. With an
    // error_code neither throws: a path that cannot be examined counts as absent, and createfile
    // decides.
    if (fs::exists(name, error) || fs::is_symlink(name, error)) refuseexisting(name, command);
}

// Reals are the same when their bits are, NaNs of either sign being one value.
bool same(wp a, wp b) {
    // Stricter than == for zeros: 0.0 and -0.0 differ here.
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The first setting in which two settings differ in what a run does with them, or "".
std::string difference(const Settings& a, const Settings& b) {
    const auto on = [](int flag) { return flag == 1; };
    if (a.peaklistname != b.peaklistname) return "peaklistname";
    if (a.basename != b.basename) return "base name";
    if (a.sframe != b.sframe || a.fframe != b.fframe || a.iframe != b.iframe) return "frames";
    const wp Settings::*reals[] = {
        &Settings::minrad,  &Settings::maxrad, &Settings::irad,       &Settings::minri,    &Settings::maxri,
        &Settings::iri,     &Settings::mindis, &Settings::maxdis,     &Settings::idis,     &Settings::lambda0,
        &Settings::radfact, &Settings::rifact, &Settings::tableshort, &Settings::tablelong};
    for (const auto member : reals)
        if (!same(a.*member, b.*member)) return "a search range, reference wavelength or table range";
    if (a.referencekey != b.referencekey) return "the scale of the reference wavelength";
    if (a.minl != b.minl || a.maxl != b.maxl || a.k != b.k || a.ks != b.ks) return "mode orders or degrees";
    for (std::size_t j = 0; j < a.medri.size(); ++j)
        if (!same(a.medri[j], b.medri[j])) return "medri";
    if (on(a.fred) != on(b.fred) || on(a.fcau) != on(b.fcau) || on(a.grdsearch) != on(b.grdsearch) ||
        a.jsw != b.jsw || a.fknown != b.fknown)
        return "a switch";
    if (a.modetablename != b.modetablename) return "modetablename";
    return "";
}

// The legacy lambda0, a wavelength on the medium's scale, as the keyword file's vacuum reference
// wavelength: the vacuum wavelength whose wavenumber in the medium is 1/lambda0, by the fixed point
// that vacuumwavenumber solves, so that the run of the keyword file expands the RI function about
// v0 = 1/lambda0 up to rounding (its results within 1e-12 of the legacy run's). -1, 0 and the other
// negative values (each frame's mean, as -1) keep their meaning. Returns a note for the file when
// the value changes other than by the conversion, or when no conversion exists and lambda0 stays on
// the medium's scale under the older key reference_wavelength.
std::string vacuumreference(Settings& settings) {
    const wp lambda0 = settings.lambda0;
    if (lambda0 == 0 || lambda0 == -1) {
        settings.referencekey = ReferenceKey::reference_vacuum_wavelength;
        return "";
    }
    if (lambda0 < 0) {
        settings.lambda0 = -1;
        settings.referencekey = ReferenceKey::reference_vacuum_wavelength;
        return "lambda0 " + shown(lambda0) +
               " takes the mean wavenumber of each frame, as -1 does: reference_vacuum_wavelength = -1.";
    }
    const wp vacuum = 1 / vacuumwavenumber(settings.medri, settings.ks, 1 / lambda0);
    if (!(vacuum > 0) || !std::isfinite(vacuum)) {
        settings.referencekey = ReferenceKey::reference_wavelength;
        return "lambda0 " + shown(lambda0) +
               " has no vacuum wavelength in this medium (its RI polynomial does not invert there): it stays "
               "on the medium's scale as reference_wavelength.";
    }
    settings.lambda0 = vacuum;
    settings.referencekey = ReferenceKey::reference_vacuum_wavelength;
    return "";
}

} // namespace

WrittenConfiguration writetemplate(const std::string& folder) {
    WrittenConfiguration written;
    written.file = infolder(folder, "velmora.toml");
    checknotexisting(written.file, "init");
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder)) {
        fs::create_directories(folder, error);
        if (error) throw InputOutputError(folder, "cannot create the folder: " + error.message());
    }
    createfile(
        written.file,
        keywordtext(templatesettings(),
                    {"The example values are those of velmora's bundled example: a water droplet of about\n"
                     "5 um radius in air, its peaks between 600 and 650 nm."}),
        "init");
    // Worth reporting because readconfiguration refuses a folder holding both files unless
    // --config chooses one.
    written.legacybeside = fs::exists(infolder(folder, "parameters.in"), error);
    return written;
}

WrittenConfiguration convertlegacy(const std::string& folder) {
    WrittenConfiguration written;
    written.file = infolder(folder, "velmora.toml");
    written.legacybeside = true;
    checknotexisting(written.file, "convert");
    const std::string parameters = infolder(folder, "parameters.in"),
                      advanced = infolder(folder, "advanced.in");
    Settings settings = readinput(parameters, advanced);
    validatesettings(settings);

    std::error_code error;
    const bool advancedread = settings.adv == 1;
    if (!advancedread) {
        written.notes.push_back(
            "The last value of parameters.in is " + std::to_string(settings.adv) +
            ", not 1: " + (fs::exists(advanced, error) ? "advanced.in was not read and " : "") +
            "every option is off, as in the legacy run.");
        settings = advancedapplied(settings);
        settings.adv = 1;
    }
    if (const std::string note = vacuumreference(settings); !note.empty()) written.notes.push_back(note);
    if (settings.basename.size() > 96)
        written.notes.push_back(
            "The legacy run cut the names of its results files to 100 and 115 characters; "
            "the run of this file names them in full, " +
            settings.basename + ".txt and " + settings.basename + "-IndexAndRadius.txt.");

    std::vector<std::string> comment = {std::string("Converted by velmora convert from parameters.in") +
                                        (advancedread ? " and advanced.in" : "") + "."};
    comment.insert(comment.end(), written.notes.begin(), written.notes.end());
    const std::string text = keywordtext(settings, comment);
    // The file must read back to the very settings, or a run from it could differ.
    std::string differs;
    try {
        differs = difference(readkeywordtext(text, written.file), settings);
    } catch (const InputOutputError& failure) {
        differs = failure.what();
    }
    if (!differs.empty())
        throw InputOutputError(parameters, "cannot be written as a keyword file unchanged (" + differs + ")");
    createfile(written.file, text, "convert");
    return written;
}

} // namespace velmora

/*
 * Identifies a run by the program version, a SHA-256 digest of its settings and one of its peak
 * list, and converts that identity to and from a five-line text. runidentity computes the digests,
 * runidentitytext writes them, and readrunidentity reads them back without recomputing anything.
 * Writer and reader share the heading constant but spell out the other keys separately, so keys,
 * their order and the format number must be changed in both together.
 */
#include "readandwrite/runidentity.hpp"

#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "core/version.hpp"
#include "readandwrite/digest.hpp"
#include "readandwrite/inputtext.hpp"
#include "readandwrite/keywordwriter.hpp"

#include <cstdint>
#include <string_view>

namespace velmora {

namespace {

constexpr std::string_view heading = "velmora results";

// Hashes the settings as keyword text, after blanking those that are not to count: the file names,
// the base name and the frame selection. Two runs that differ only in these get the same digest.
std::string settingsdigest(const Settings& resolved) {
    Settings s = advancedapplied(resolved);
    s.peaklistname.clear();
    s.basename.clear();
    s.modetablename.clear();
    s.sframe = s.fframe = s.iframe = 0;
    s.frames.reset();
    // Values 1 and 2 of jsw count as the same setting here.
    if (s.jsw == 1) s.jsw = 2;
    Sha256 digest;
    const std::string text = keywordtext(s);
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line feed ends at the end of the text; `at` then passes the size
        // and the loop stops.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        // Lines starting with '#' are left out, so a change in them alone does not alter the
        // digest. The line feed added after each kept line holds neighbours apart: "ab", "c" and
        // "a", "bc" hash differently.
        if (!line.starts_with('#')) {
            digest.add(line);
            digest.add("\n");
        }
        at = end + 1;
    }
    return digest.hex();
}

std::string peaklistdigest(const PeakList& peaks) {
    Sha256 digest;
    // Each column with its length, so that no two lists give one sequence of bytes.
    digest.add(static_cast<std::int64_t>(peaks.frame.size()));
    // Integers are widened to 64 bits before hashing, so the bytes do not depend on the platform's
    // width of int or size_t.
    for (const int frame : peaks.frame) digest.add(static_cast<std::int64_t>(frame));
    for (const auto* column :
         {&peaks.wavelength, &peaks.sigma, &peaks.fwhm, &peaks.fwhm_sigma, &peaks.amplitude, &peaks.snr}) {
        // An empty column still adds its length 0, so values cannot pass from one column to the
        // next unnoticed.
        digest.add(static_cast<std::int64_t>(column->size()));
        for (const wp value : *column) digest.add(value);
    }
    digest.add(static_cast<std::int64_t>(peaks.known.size()));
    for (const ModeAssignment& mode : peaks.known)
        for (const int value : mode) digest.add(static_cast<std::int64_t>(value));
    return digest.hex();
}

} // namespace

RunIdentity runidentity(const Settings& resolved, const PeakList& peaks) {
    return RunIdentity{velmoraversion, settingsdigest(resolved), peaklistdigest(peaks)};
}

std::string runidentitytext(const RunIdentity& identity) {
    return std::string(heading) + "\nformat 1\nprogram " + identity.program + "\nsettings sha256 " +
           identity.settings + "\npeak_list sha256 " + identity.peaklist + "\n";
}

RunIdentity readrunidentity(const std::string& filename) {
    LineStream in(filename);
    RunIdentity identity;
    // Takes the next line, checks its key and returns what follows the key and one blank. The
    // heading must match the whole line and yields an empty string. At the end of the file the
    // error names the line after the last one read.
    const auto line = [&](std::string_view key) {
        std::string_view text;
        if (!in.next(text))
            throw InputOutputError(filename, "line " + std::to_string(in.linenumber() + 1) +
                                                 ": the file ends before its line " + std::string(key));
        if (key == heading ? text != heading : !text.starts_with(std::string(key) + " "))
            throw InputOutputError(filename, "line " + std::to_string(in.linenumber()) + ": '" +
                                                 excerpt(text) + "' is not the line " + std::string(key) +
                                                 " of a run file of velmora results");
        return std::string(text.substr(key == heading ? text.size() : key.size() + 1));
    };
    const auto digest = [&](std::string_view key) {
        const std::string value = line(key);
        // 71 is the 7 characters of "sha256 " plus 64 digits; the search for other characters
        // starts at 7, past that prefix. Upper-case digits are refused.
        const bool hex = value.size() == 71 && value.starts_with("sha256 ") &&
                         value.find_first_not_of("0123456789abcdef", 7) == std::string::npos;
        if (!hex)
            throw InputOutputError(filename, "line " + std::to_string(in.linenumber()) + ": '" +
                                                 excerpt(value) +
                                                 "' is not a SHA-256 digest of 64 hexadecimal digits");
        return value.substr(7);
    };
    // Called for its check alone. Each call uses up one line, so the calls must stay in the order
    // of the file.
    line(heading);
    // Checked before the remaining lines are read, so a file of another format is refused for its
    // format and not for a later line that differs.
    if (const std::string format = line("format"); format != "1")
        throw InputOutputError(filename, "line 2: format " + excerpt(format) +
                                             " is not one this velmora reads (1); the results were written "
                                             "by another velmora");
    identity.program = line("program");
    identity.settings = digest("settings");
    identity.peaklist = digest("peak_list");
    return identity;
}

} // namespace velmora

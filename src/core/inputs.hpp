// What a user gives velmora: the settings of a run and the peak list, both as read. Nothing changes
// them afterwards; the resolve step (analysis/setup.hpp) derives everything the analysis needs from
// them, and every check of their values happens there.
#pragma once

#include "core/errors.hpp"
#include "core/modes.hpp"
#include "working_precision/working_precision.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Where a setting was read: the file, its line (0 when the format has no lines to count) and the
// name under which the file holds it, so that a message can name all three.
struct SettingOrigin {
    std::string file;
    int line = 0;
    std::string name;
};

// A frame selection given apart from the settings (the command line's --frames, a piece of a long
// run): frames first, first + step, ... up to last (-1: the last frame of the peak list).
struct FrameSelection {
    int first = 1, last = -1, step = 1;
};

// The key that gave the reference wavelength lambda0, which fixes its scale.
enum class ReferenceKey {
    lambda0,              // the legacy files' lambda0: a wavelength in the medium, v0 = 1/lambda0
    reference_wavelength, // the keyword file's older key, read as lambda0 is (a run names the newer key)
    reference_vacuum_wavelength, // a vacuum wavelength: v0 = ris(1/lambda0) / lambda0
};

// Every setting of a run, as read. A setting that the source did not give keeps its default (0,
// the switches off). Names are those of the program's parameter files.
struct Settings {
    std::string peaklistname;               // peak-list file, at most 100 characters
    std::string basename;                   // base name of the results files, at most 100 characters
    int sframe = 0, fframe = 0, iframe = 0; // first frame, final frame (-1: the last one), step
    wp minrad = 0, maxrad = 0, irad = 0;    // radius range and step, in the peaks' length unit
    wp minri = 0, maxri = 0, iri = 0;       // range and step of the sphere's absolute RI
    wp mindis = 0, maxdis = 0, idis = 0;    // range and step of the dispersion term m1
    // Steps given as "auto", to be chosen by the resolve step so that the grid fits the particle
    // (their values above are then not used).
    bool autoirad = false, autoiri = false, autoidis = false;
    int minl = 0, maxl = 0; // range of mode orders
    int k = 0;              // degree of the sphere's RI function
    wp lambda0 = 0;         // reference wavelength (-1: each frame's mean, 0: none)
    ReferenceKey referencekey = ReferenceKey::lambda0; // the key that gave lambda0: its scale
    int ks = 0;                                        // degree of the medium RI polynomial
    std::vector<wp> medri;                             // medium RI coefficients, indices 0..ks
    int adv = 0;                                       // 1: the advanced settings below were read
    int fred = 0;                                      // 1: reduced search
    wp radfact = 0, rifact = 0;                        // relative half-widths of the narrowed ranges
    int fcau = 0;                                      // 1: Cauchy form of the RI function
    int jsw = 0;                                       // 0 build, 1 build and store, 2 load the mode table
    wp tableshort = 0, tablelong = 0;                  // vacuum wavelength range of the stored mode table
    int fknown = 0;                                    // 1: the peak list carries the assignments
    int grdsearch = 0;                                 // 1: simple grid search without fit
    // Where the spectra show a mode's peak: 0 at its resonance position ("pole"), 1 at the maximum of
    // its scattering coefficient ("scattering"); the keyword file's peak_model.
    int peakmodel = 0;
    std::string modetablename = "mode-table.dat";
    // The name of the peak list's length unit, for the labels of plots only: nothing is computed
    // with it.
    std::string lengthunit = "nm";

    // Spectra whose peaks the run finds itself, in place of a peak list (the [spectra] section of
    // the keyword file): the spectra (a text matrix, a folder of per-frame files or an HDF5 file;
    // empty: the run reads peaklistname), the FWHM of the instrument's Gaussian line shape (0:
    // fitted with each peak), the least signal-to-noise ratio of a peak, the least separation of two
    // peaks in pixels, the half width of the baseline's clipping in pixels, and the wavelength
    // window searched (0 for an open side).
    std::string spectraname;
    wp instrumentfwhm = 0, minsnr = 5, minseparation = 3, windowmin = 0, windowmax = 0;
    int baselinewidth = 100;

    // When above 0, the results file names are cut to namewidth characters (base name + ".txt") and
    // namewidth + 15 (base name + "-IndexAndRadius.txt"), the fixed text widths of the legacy files.
    std::size_t namewidth = 0;

    // The folder that relative file names (peak list, results base name, mode table) are relative to:
    // the folder of the settings' file; empty for the working directory.
    std::string folder;

    // Replaces sframe, fframe and iframe when given; the progress lines keep the "of" figure of the
    // settings' own selection, so that the pieces of a run read as the whole run does.
    std::optional<FrameSelection> frames;

    // Where each setting came from, by the names above ("medri(1)" for a medium coefficient).
    std::map<std::string, SettingOrigin> origin;
    // The file named in messages about a setting without an origin.
    std::string source = "parameters.in";

    // A file name of the settings as the run opens it: inside `folder` unless it is absolute.
    std::string path(const std::string& name) const {
        if (folder.empty() || folder == "." || name.empty() || std::filesystem::path(name).is_absolute())
            return name;
        return (std::filesystem::path(folder) / name).string();
    }

    // The name under which the source holds the setting `name` ("maxl", "mode_order_max"), for
    // messages that mention one setting while refusing another.
    std::string label(const std::string& name) const {
        const auto found = origin.find(name);
        return found == origin.end() || found->second.name.empty() ? name : found->second.name;
    }

    // Refuses through the origin of the setting `name`: throws InputOutputError with the line
    // "<file>: line <n>: <text>" (without "line <n>: " when the format has no lines; from `source`
    // when the setting has no origin).
    [[noreturn]] void refuse(const std::string& name, const std::string& text) const {
        const auto found = origin.find(name);
        if (found == origin.end()) throw InputOutputError(source, text);
        const SettingOrigin& from = found->second;
        throw InputOutputError(from.file,
                               (from.line > 0 ? "line " + std::to_string(from.line) + ": " : "") + text);
    }

    // Refuses the setting `name`, shown with `value`: "<file>: line <n>: <name> is <value>, but
    // <reason>", the name as its origin gives it.
    [[noreturn]] void reject(const std::string& name, const std::string& value,
                             const std::string& reason) const {
        const auto found = origin.find(name);
        refuse(name,
               (found == origin.end() ? name : found->second.name) + " is " + value + ", but " + reason);
    }
};

// The peak list as read: per peak line its frame number (the integer part of the value read), its
// vacuum wavelength, the line of the file it came from, and with given assignments its mode.
struct PeakList {
    std::string source;                // the file (or other source) named in messages
    std::vector<int> frame;            // frame numbers, never decreasing, from 1
    std::vector<wp> wavelength;        // vacuum wavelengths, positive and finite
    std::vector<int> line;             // line of each peak in the file
    std::vector<ModeAssignment> known; // with given assignments: per peak n, l, t; else empty

    // From a peak list with line shapes (velmora peaks' CSV peak list), per peak: the standard
    // deviation of its wavelength, the FWHM of its fitted profile and the FWHM's standard
    // deviation (all in the wavelengths' unit), its amplitude (height above the baseline) and its
    // signal-to-noise ratio. Empty when the list has none.
    std::vector<wp> sigma, fwhm, fwhm_sigma, amplitude, snr;
    // The FWHM of the Gaussian instrument function each peak was fitted with (given, or fitted with
    // the peak), in the wavelengths' unit; empty when the list does not say.
    std::vector<wp> instrumentfwhm;

    // The last frame of the source when it may hold frames past the last peak's, frames without a
    // peak (spectra: the last frame recorded); 0 when the last peak's frame ends the source.
    int lastframe = 0;
    // The wavelength range in which the source may hold peaks, when it is known beyond the peaks
    // listed (spectra: their wavelengths within the window searched), so that the mode-number ranges
    // and the steps chosen for the grid are the same whichever of its frames are analysed; 0 for both
    // when the peaks' own extremes stand.
    wp shortest = 0, longest = 0;
};

} // namespace velmora

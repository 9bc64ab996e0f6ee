#include "analysis/setup.hpp"

#include "analysis/bounds.hpp"
#include "analysis/gridfit.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "resonances/medium.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora {

namespace {

// The checks of validatesettings, each refusing through the setting's origin.
class Checker {
  public:
    explicit Checker(const Settings& settings) : settings_(settings) {}

    std::string label(const std::string& name) const { return settings_.label(name); }

    template <typename T>
    [[noreturn]] void reject(const std::string& name, T value, const std::string& reason) const {
        settings_.reject(name, shown(value), reason);
    }

    void finite(const std::string& name, wp value, const char* what) const {
        if (!std::isfinite(value)) reject(name, value, std::string(what) + " must be a finite number");
    }

    // A search range: finite limits and step, a positive step, the maximum not below the minimum,
    // and no more than WorkLimits::gridcount points, the count taken in reals so that it cannot wrap.
    void range(const char* minname, wp min, const char* maxname, wp max, const char* stepname, wp step,
               const char* points, bool automatic = false) const {
        finite(minname, min, "a range limit");
        finite(maxname, max, "a range limit");
        if (automatic) {
            if (max < min)
                reject(maxname, max, "it must not be below " + label(minname) + " (" + shown(min) + ")");
            return;
        }
        finite(stepname, step, "a grid step");
        if (!(step > 0)) reject(stepname, step, "a grid step must be positive");
        if (max < min)
            reject(maxname, max, "it must not be below " + label(minname) + " (" + shown(min) + ")");
        const wp count = std::round((max - min) / step) + 1;
        if (!(count <= WorkLimits::gridcount))
            reject(stepname, step,
                   "it makes " + shown(count) + " " + points + " over " + label(minname) + " .. " +
                       label(maxname) +
                       ", more than the 10000000 a search axis may have; use a coarser step");
    }

    // A value that must be a finite number above 0.
    void positive(const std::string& name, wp value, const std::string& what) const {
        if (!(value > 0) || !std::isfinite(value))
            reject(name, value, what + " must be a finite number above 0");
    }

  private:
    const Settings& settings_;
};

// The [spectra] settings of a run that finds the peaks of spectra itself.
void checkspectra(const Settings& settings, const Reconciled& r, const Checker& check) {
    if (!settings.peaklistname.empty())
        settings.refuse("peaklistname", "give either " + check.label("peaklistname") + " or " +
                                            check.label("spectraname") + ", not both");
    if (r.fknown == 1)
        settings.reject("fknown", "true", "the peaks found in spectra carry no mode assignments");
    if (!(settings.instrumentfwhm >= 0) || !std::isfinite(settings.instrumentfwhm))
        check.reject("instrumentfwhm", settings.instrumentfwhm,
                     "the instrument's FWHM must be a finite number, at least 0 (0: fitted)");
    check.positive("minsnr", settings.minsnr, "the least signal-to-noise ratio");
    if (!(settings.minseparation >= 1) || !std::isfinite(settings.minseparation))
        check.reject("minseparation", settings.minseparation,
                     "the least separation must be a finite number of pixels, at least 1");
    if (settings.baselinewidth < 1)
        check.reject("baselinewidth", settings.baselinewidth,
                     "the baseline's half width is at least 1 pixel");
    for (const auto& [name, value] :
         {std::pair<const char*, wp>{"windowmin", settings.windowmin}, {"windowmax", settings.windowmax}})
        if (!(value >= 0) || !std::isfinite(value))
            check.reject(name, value, "a window limit must be a finite wavelength, at least 0 (0: open)");
    if (settings.windowmax > 0 && !(settings.windowmin < settings.windowmax))
        check.reject("windowmax", settings.windowmax,
                     "it must lie above " + check.label("windowmin") + " (" + shown(settings.windowmin) +
                         ")");
}

// Number of passes of the frame loop from sframe to the final frame in steps of iframe: fixed
// before the first pass, zero when the final frame lies before sframe in the step's direction,
// however near (a step longer than the distance would otherwise make one pass of the truncated
// count).
long long framepasses(long long sframe, long long final, long long iframe) {
    if (iframe > 0 ? final < sframe : final > sframe) return 0;
    return (final - sframe) / iframe + 1;
}

// "line <n>" of peak i in its file; "peak <i + 1>" for a peak list made in memory without lines.
std::string peakat(const PeakList& peaks, std::size_t i) {
    return i < peaks.line.size() ? "line " + std::to_string(peaks.line[i]) : "peak " + std::to_string(i + 1);
}

// Refuses a peak list that breaks what the peak-list reader ensures of a file (a list made in memory
// may): at least one peak, frame numbers from 1 and never decreasing, wavelengths (and stated
// uncertainties, where given) positive and finite, with given modes mode orders within 1..100 and mode
// numbers from 1, and given modes whenever the setting `known` (its name; empty when the assignments are not
// given) asks for them.
void checkpeaks(const PeakList& peaks, const std::string& known) {
    if (peaks.wavelength.empty()) throw InputOutputError(peaks.source, "the peak list holds no peak");
    const std::size_t count = peaks.wavelength.size();
    if (peaks.frame.size() != count || (!peaks.known.empty() && peaks.known.size() != count) ||
        (!peaks.sigma.empty() && peaks.sigma.size() != count))
        throw InputOutputError(peaks.source,
                               "the frame numbers, wavelengths, modes and uncertainties differ in length");
    if (!known.empty() && peaks.known.empty())
        throw InputOutputError(peaks.source,
                               known + " asks for known mode assignments, but the peak list holds no modes");
    int previous = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string peak = peakat(peaks, i) + ": ";
        const int frame = peaks.frame[i];
        if (frame < 1)
            throw InputOutputError(peaks.source, peak + "frame number " + shown(frame) +
                                                     " is below 1; frames are numbered from 1");
        if (frame < previous)
            throw InputOutputError(peaks.source, peak + "frame " + shown(frame) + " follows frame " +
                                                     shown(previous) +
                                                     ", but frame numbers must not decrease");
        previous = frame;
        const wp wavelength = peaks.wavelength[i];
        if (!(wavelength > 0) || !std::isfinite(wavelength))
            throw InputOutputError(peaks.source, peak + "wavelength " + shown(wavelength) +
                                                     " is not a positive finite number");
        if (!peaks.sigma.empty() && (!(peaks.sigma[i] > 0) || !std::isfinite(peaks.sigma[i])))
            throw InputOutputError(peaks.source, peak + "sigma " + shown(peaks.sigma[i]) +
                                                     " is not a positive finite number");
        if (peaks.known.empty()) continue;
        const ModeAssignment& mode = peaks.known[i];
        if (mode[0] < 1)
            throw InputOutputError(peaks.source, peak + "mode number " + shown(mode[0]) + " is below 1");
        if (mode[1] < 1 || mode[1] > 100)
            throw InputOutputError(peaks.source,
                                   peak + "mode order " + shown(mode[1]) + " lies outside 1..100");
    }
}

// Refuses a final frame beyond the last frame of the peak list, a frame loop that would visit a
// frame outside 1..nframes, and one that would visit more than WorkLimits::framevisits frame
// numbers: that one names the setting holding the largest frame visited, or the peak-list line of
// the last frame when the loop runs to the end of the peak list.
void checkframes(const Settings& settings, const PeakList& peaks, const std::string& noun,
                 const std::string& peaklistname, int nframes) {
    const std::string last = noun + " " + peaklistname + " ends with frame " + std::to_string(nframes);
    if (settings.fframe != -1 && settings.fframe > nframes)
        settings.reject("fframe", shown(settings.fframe), last);
    const long long final = settings.fframe == -1 ? nframes : settings.fframe;
    if (settings.iframe == 0)
        settings.reject("iframe", shown(settings.iframe), "the frame step must not be 0");
    const long long passes = framepasses(settings.sframe, final, settings.iframe);
    if (passes == 0) return;
    const long long first = settings.sframe, finalvisited = settings.sframe + (passes - 1) * settings.iframe;
    for (long long visited : {first, finalvisited})
        if (visited < 1 || visited > nframes)
            settings.reject(visited == first ? "sframe" : "fframe",
                            shown(visited == first ? settings.sframe : settings.fframe),
                            "the frame loop would visit frame " + std::to_string(visited) + " outside 1.." +
                                std::to_string(nframes) + " of " + peaklistname);
    if (passes <= WorkLimits::framevisits) return;
    const std::string visits = "the frame loop from frame " + std::to_string(first) + " to frame " +
                               std::to_string(final) + " in steps of " + std::to_string(settings.iframe) +
                               " would visit " + std::to_string(passes) +
                               " frame numbers, more than the 10000000 a run may visit";
    if (settings.iframe < 0) settings.reject("sframe", shown(settings.sframe), visits);
    if (settings.fframe != -1) settings.reject("fframe", shown(settings.fframe), visits);
    const std::string where = peaks.frame.empty() ? "" : peakat(peaks, peaks.frame.size() - 1) + ": ";
    throw InputOutputError(peaks.source,
                           where + "frame " + std::to_string(nframes) + " ends " + noun + ", but " + visits);
}

// The medium RI at the vacuum wavenumber w, required to be a finite number above 0; `at()` tells
// where the wavenumber comes from.
template <typename Where> wp mediumri(const Settings& settings, wp w, const Where& at) {
    const wp ri = ris(settings.medri, settings.ks, w);
    if (ri > 0 && std::isfinite(ri)) return ri;
    if (settings.ks == 0) settings.reject("medri(0)", shown(ri), "the medium RI must be above 0");
    settings.refuse("medri(0)", "the medium RI polynomial gives " + shown(ri) + " at the wavelength " +
                                    shown(1 / w) + " of " + at() + ", but the medium RI must be above 0");
}

// A figure of a message to `digits` significant digits.
std::string approx(wp value, int digits = 4) {
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

// The unit a power of 1000 away in which a wavelength would be `ratio` times nearer to where it
// belongs: the exponent k (scale 1000^k, from -3 to 3), 0 when no such unit is nearer.
int unitpower(wp ratio) {
    const long k = std::lround(std::log10(ratio) / 3);
    return k < -3 || k > 3 ? 0 : static_cast<int>(k);
}

// "written in a unit 1000 times smaller (nanometres in place of micrometres), this wavelength would
// be 604.8736" for k = 1.
std::string unithint(wp wavelength, int k) {
    static const char* const examples[] = {
        "metres in place of nanometres",      "millimetres in place of nanometres",
        "micrometres in place of nanometres", "",
        "nanometres in place of micrometres", "nanometres in place of millimetres",
        "nanometres in place of metres"};
    static const char* const factors[] = {"10^9", "10^6", "1000", "", "1000", "10^6", "10^9"};
    return "written in a unit " + std::string(factors[k + 3]) +
           (k > 0 ? " times smaller (" : " times larger (") + examples[k + 3] +
           "), this wavelength would be " + shown(wavelength * std::pow(1000.0, k));
}

// The steps given as "auto": for each, the largest step that moves no predicted mode by more than
// half the typical gap between neighbouring modes (gridfit.hpp) divided among the axes searched
// (the grid point nearest the truth may be half a step off on every axis at once), rounded down to
// two significant digits, from the settings and the range of medium-scale wavenumbers vlow .. vhigh
// alone (the whole peak list's, or a stored table's); the RI step for the sphere's absolute RI, by the
// medium's lowest RI there. A range narrower than its step is searched in one step over its width. Each
// choice is said in a notice, and the setting is named as "auto" in messages about it.
void autosteps(Settings& settings, const Reconciled& r, const SphereModel& model, const RIFunction& rif,
               wp minri, wp maxri, wp vlow, wp vhigh, wp medium, std::vector<std::string>& notices) {
    const GridFit grid = gridfit(model, rif, settings.minrad, settings.maxrad, minri, maxri, settings.minl,
                                 settings.maxl, vlow, vhigh);
    // The grid point nearest the truth lies up to half a step away on every axis at once, and the
    // errors add: each searched axis gets an equal share of the allowance.
    const bool dispersion = r.k != 0 && settings.maxdis > settings.mindis;
    const wp axes = dispersion ? 3 : 2;
    const auto choose = [&](const char* name, bool& automatic, wp& step, wp per, wp unit, wp width) {
        if (!automatic) return;
        automatic = false;
        step = roundeddown(grid.step(per) * unit / axes);
        if (!std::isfinite(step) || !(step > 0) || (width > 0 && step > width)) step = width > 0 ? width : 1;
        notices.push_back(settings.label(name) + " \"auto\": " + shown(step) +
                          ": one step moves no predicted mode by more than half of " + approx(grid.gap, 3) +
                          " in size parameter, the 10th-percentile gap between neighbouring predicted modes, "
                          "shared among the " +
                          shown(static_cast<int>(axes)) + " axes searched.");
        if (const auto found = settings.origin.find(name); found != settings.origin.end())
            found->second.name = settings.label(name) + " (\"auto\")";
    };
    choose("irad", settings.autoirad, settings.irad, grid.perradius, 1, settings.maxrad - settings.minrad);
    choose("iri", settings.autoiri, settings.iri, grid.perri, medium, settings.maxri - settings.minri);
    if (r.k != 0)
        choose("idis", settings.autoidis, settings.idis, grid.perdispersion, 1,
               settings.maxdis - settings.mindis);
    settings.autoidis = false;
}

} // namespace

std::string referencenotice(const Settings& settings) {
    if (settings.referencekey != ReferenceKey::reference_wavelength) return "";
    const std::string key = settings.label("lambda0"), newer = "reference_vacuum_wavelength";
    const wp lambda0 = settings.lambda0;
    if (!(lambda0 > 0)) {
        // -1, every other negative value and 0 mean the same under both keys.
        const char* word = lambda0 == 0 ? "0" : "-1";
        return key + " is the older name of " + newer + ", which means the same with " + shown(lambda0) +
               " (" + (lambda0 == 0 ? "an expansion about v0 = 0" : "the mean wavenumber of each frame") +
               "): write " + newer + " = " + word + " in its place.";
    }
    // The vacuum wavelength whose wavenumber in the medium is 1/lambda0.
    const wp vacuum = 1 / vacuumwavenumber(settings.medri, settings.ks, 1 / lambda0);
    const std::string given = shown(lambda0);
    std::string text = key + " " + given + " is read on the medium's scale, v0 = 1/" + given +
                       ", unlike the vacuum wavelengths of the peak list";
    if (vacuum > 0 && std::isfinite(vacuum))
        text += ": it is the vacuum wavelength " + approx(vacuum, 10) + " (" + given +
                " times the medium's RI " + approx(vacuum / lambda0, 6) + " there), which " + newer + " = " +
                shown(vacuum) + " gives as well";
    return text + ". For the vacuum wavelength " + given + " write " + newer + " = " + given +
           " in its place.";
}

wp referencewavenumber(const Settings& settings) {
    // Settings made in code may lack the medium's coefficients; their reference is then no number.
    if (settings.ks < 0 || settings.medri.size() <= static_cast<std::size_t>(settings.ks))
        return std::numeric_limits<wp>::quiet_NaN();
    const wp w = 1 / settings.lambda0;
    return w * ris(settings.medri, settings.ks, w);
}

Reconciled reconcile(const Settings& settings) {
    Reconciled r;
    r.k = settings.k;
    r.mindis = settings.mindis;
    r.maxdis = settings.maxdis;
    r.idis = settings.idis;
    if (settings.lambda0 == -1) {
        r.v0 = -1;
    } else if (settings.lambda0 == 0) {
        r.v0 = 0;
    } else if (settings.referencekey == ReferenceKey::reference_vacuum_wavelength) {
        r.v0 = referencewavenumber(settings);
    } else {
        r.v0 = 1 / settings.lambda0;
    }
    const Settings advanced = advancedapplied(settings);
    r.fred = advanced.fred;
    r.fcau = advanced.fcau;
    r.jsw = advanced.jsw;
    r.fknown = advanced.fknown;
    r.grdsearch = advanced.grdsearch;

    // The order of these rules matters: with grdsearch 1 and k 0 the dispersion range collapses
    // although k ends as 1, and the Cauchy rule never applies to a grid search.
    if (r.fcau == 1 && r.grdsearch != 1) r.v0 = 0;
    if (r.k == 0) {
        r.mindis = 0;
        r.maxdis = 0;
        r.idis = 1;
        r.fred = 0;
    }
    if (r.k > 3) {
        r.notices.emplace_back("k>3 is currently not implemented, will instead use k=3.");
        r.k = 3;
    }
    if (r.grdsearch == 1) {
        r.notices.emplace_back("Using a simple grid search. Options such 'Modes are known' and 'Reduced "
                               "Search' are turned off.");
        r.notices.emplace_back(
            "For the grid search k is always equal to one and the RI function is simply m0 + m1*(v-v0).");
        r.fred = 0;
        r.k = 1;
        r.fknown = 0;
        r.fcau = 0;
    }
    return r;
}

Settings advancedapplied(Settings settings) {
    if (settings.adv == 1) return settings;
    settings.fred = settings.fcau = settings.jsw = settings.fknown = settings.grdsearch = 0;
    settings.radfact = settings.rifact = settings.tableshort = settings.tablelong = 0;
    return settings;
}

void validatesettings(const Settings& settings) {
    const Reconciled r = reconcile(settings);
    const Checker check(settings);
    if (settings.sframe < 1) check.reject("sframe", settings.sframe, "frames are numbered from 1");
    if (settings.iframe == 0) check.reject("iframe", settings.iframe, "the frame step must not be 0");
    // A step given as "auto" is checked once it is chosen.
    check.range("minrad", settings.minrad, "maxrad", settings.maxrad, "irad", settings.irad,
                "radius grid points", settings.autoirad);
    if (!(settings.minrad > 0)) check.reject("minrad", settings.minrad, "radii must be above 0");
    check.range("minri", settings.minri, "maxri", settings.maxri, "iri", settings.iri, "RI grid points",
                settings.autoiri);
    if (!(settings.minri > 0)) check.reject("minri", settings.minri, "the sphere's RI must be above 0");
    check.range("mindis", r.mindis, "maxdis", r.maxdis, "idis", r.idis, "dispersion grid points",
                settings.autoidis && r.k != 0);
    if (settings.minl < 1 || settings.minl > 100)
        check.reject("minl", settings.minl, "mode orders must lie within 1..100");
    if (settings.maxl < 1 || settings.maxl > 100)
        check.reject("maxl", settings.maxl, "mode orders must lie within 1..100");
    if (settings.minl > settings.maxl)
        check.reject("minl", settings.minl,
                     "it must not exceed " + check.label("maxl") + " (" + shown(settings.maxl) + ")");
    if (r.k < 0) check.reject("k", r.k, "the degree of the RI function must not be negative");
    check.finite("lambda0", settings.lambda0, "the reference wavelength");
    // A vacuum wavelength is positive, or one of the two words -1 and 0; the medium's scale takes
    // every negative value for -1, as the legacy files always have.
    if (settings.referencekey == ReferenceKey::reference_vacuum_wavelength && settings.lambda0 < 0 &&
        settings.lambda0 != -1)
        check.reject("lambda0", settings.lambda0,
                     "it must be a vacuum wavelength above 0, -1 (the mean wavenumber of each frame) or 0 "
                     "(an expansion about v0 = 0)");
    if (settings.ks < 0)
        check.reject("ks", settings.ks, "the degree of the medium RI polynomial must not be negative");
    for (int j = 0; j <= settings.ks; ++j)
        check.finite("medri(" + std::to_string(j) + ")", settings.medri[static_cast<std::size_t>(j)],
                     "a medium RI coefficient");
    // The narrowing factors and the stored table's wavelengths are checked only where the run uses them.
    if (r.fred == 1) {
        check.positive("radfact", settings.radfact, "the relative half-width of the narrowed radius range");
        check.positive("rifact", settings.rifact, "the relative half-width of the narrowed RI range");
    }
    if (r.jsw < 0 || r.jsw > 2) check.reject("jsw", r.jsw, "it must be 0, 1 or 2");
    if (r.jsw == 1 || r.jsw == 2) {
        check.positive("shorter wavelength of the stored table", settings.tableshort, "a wavelength");
        check.positive("longer wavelength of the stored table", settings.tablelong, "a wavelength");
    }
    if (r.fknown != 0 && r.fknown != 1) check.reject("fknown", r.fknown, "it must be 0 or 1");
    if (settings.peakmodel != 0 && settings.peakmodel != 1)
        check.reject("peakmodel", settings.peakmodel, "it must be 0 (pole) or 1 (scattering)");
    if (!settings.spectraname.empty()) checkspectra(settings, r, check);
    // A control character in a file name (a NUL byte ends the name the system sees) would send the
    // files elsewhere than the name says.
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"peaklistname", &settings.peaklistname},
          {"base name of the results files", &settings.basename},
          {"modetablename", &settings.modetablename}})
        if (std::any_of(value->begin(), value->end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            settings.reject(name, "\"" + excerpt(*value) + "\"",
                            "a file name must not hold control characters (a NUL byte, a tab, a line end)");
}

FramePeaks RunPeaks::of(int frame) const {
    FramePeaks peaks;
    peaks.frame = frame;
    const auto found = std::lower_bound(index.begin(), index.end(), frame,
                                        [](const FrameIndex& at, int f) { return at.frame < f; });
    if (found == index.end() || found->frame != frame) return peaks;
    const auto first = static_cast<std::size_t>(found->start - 1),
               count = static_cast<std::size_t>(found->count);
    peaks.vexp = std::span<const wp>(vexp).subspan(first, count);
    if (!wavelengths.empty()) peaks.wavelength = std::span<const wp>(wavelengths).subspan(first, count);
    if (!known.empty()) peaks.known = std::span<const ModeAssignment>(known).subspan(first, count);
    if (!sigma.empty()) peaks.sigma = std::span<const wp>(sigma).subspan(first, count);
    if (!fwhm.empty()) {
        peaks.fwhm = std::span<const wp>(fwhm).subspan(first, count);
        peaks.fwhmsigma = std::span<const wp>(fwhmsigma).subspan(first, count);
        peaks.instrument = std::span<const wp>(instrument).subspan(first, count);
    }
    return peaks;
}

namespace {

// The settings with a separate frame selection in place of sframe, fframe and iframe, each named as
// the selection's part in messages.
Settings selected(const Settings& settings) {
    Settings s = settings;
    const FrameSelection& frames = *settings.frames;
    s.sframe = frames.first;
    s.fframe = frames.last;
    s.iframe = frames.step;
    s.origin["sframe"] = {"--frames", 0, "the first frame"};
    s.origin["fframe"] = {"--frames", 0, "the last frame"};
    s.origin["iframe"] = {"--frames", 0, "the frame step"};
    return s;
}

} // namespace

FrameLoop frameloop(const Settings& asread, const PeakList& peaks) {
    const Settings settings = asread.frames ? selected(asread) : asread;
    FrameLoop frames;
    frames.last = std::max(peaks.frame.empty() ? 0 : peaks.frame.back(), peaks.lastframe);
    if (settings.spectraname.empty())
        checkframes(settings, peaks, "the peak list", settings.peaklistname, frames.last);
    else
        checkframes(settings, peaks, "the spectra", settings.spectraname, frames.last);
    frames.first = settings.sframe;
    frames.step = settings.iframe;
    frames.figure = settings.fframe != -1 ? settings.fframe : frames.last;
    frames.passes = static_cast<int>(framepasses(frames.first, frames.figure, frames.step));
    if (asread.frames)
        frames.figure = asread.fframe != -1 && asread.fframe <= frames.last ? asread.fframe : frames.last;
    return frames;
}

namespace {

// The file the peaks' messages name: the peak list, or the peaks found in the run's spectra.
const std::string& peaksname(const Settings& settings, const PeakList& peaks) {
    return settings.spectraname.empty() ? settings.peaklistname : peaks.source;
}

} // namespace

RunPeaks mediumpeaks(const Settings& settings, const PeakList& peaks, bool known) {
    RunPeaks runpeaks;
    const std::size_t count = peaks.wavelength.size();
    const std::string& listname = peaksname(settings, peaks);
    runpeaks.vexp.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const wp w = 1 / peaks.wavelength[i];
        runpeaks.vexp[i] = w * mediumri(settings, w, [&] { return listname + " " + peakat(peaks, i); });
    }
    runpeaks.wavelengths = peaks.wavelength;
    if (known) runpeaks.known = peaks.known;
    // A wavelength's standard deviation carried to the medium-scale wavenumber u = w n(w), w = 1 /
    // lambda: |du/dlambda| = w^2 (n(w) + w n'(w)), the sum of (j + 1) ms_j w^j.
    if (peaks.sigma.size() == count) {
        runpeaks.sigma.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const wp w = 1 / peaks.wavelength[i];
            wp derivative = 0;
            for (int j = settings.ks; j >= 0; --j)
                derivative = derivative * w + (j + 1) * settings.medri[static_cast<std::size_t>(j)];
            runpeaks.sigma[i] = peaks.sigma[i] * w * w * std::fabs(derivative);
        }
    }
    // The measured widths, where the list gives them with the instrument's and the uncertainties
    // that weigh the peaks.
    if (!runpeaks.sigma.empty() && peaks.fwhm.size() == count && peaks.fwhm_sigma.size() == count &&
        peaks.instrumentfwhm.size() == count) {
        runpeaks.fwhm = peaks.fwhm;
        runpeaks.fwhmsigma = peaks.fwhm_sigma;
        runpeaks.instrument = peaks.instrumentfwhm;
    }
    // The index is searched by frame number (frames start at 1 and never decrease, see checkpeaks).
    for (std::size_t i = 0; i < count; ++i) {
        if (runpeaks.index.empty() || runpeaks.index.back().frame != peaks.frame[i])
            runpeaks.index.push_back({peaks.frame[i], 0, static_cast<int>(i) + 1});
        ++runpeaks.index.back().count;
    }
    return runpeaks;
}

namespace {

// The resolve of a run with its peak list, or, without one (null), of a live run, whose peaks are
// not known in advance: the stored table's range then stands in for the peak list's.
ResolvedSearch resolve(const Settings& asread, const PeakList* given) {
    Settings settings = asread.frames ? selected(asread) : asread;
    validatesettings(settings);
    Reconciled r = reconcile(settings);
    const bool live = given == nullptr;
    const PeakList none;
    const PeakList& peaks = live ? none : *given;
    if (live) {
        const Checker check(settings);
        check.positive("shorter wavelength of the stored table", settings.tableshort, "a wavelength");
        check.positive("longer wavelength of the stored table", settings.tablelong, "a wavelength");
        if (settings.iframe < 0)
            settings.reject("iframe", shown(settings.iframe), "a live run follows the frames upwards");
    } else {
        checkpeaks(peaks, r.fknown == 1 ? settings.label("fknown") : "");
    }

    ResolvedSearch resolved;
    SearchPlan& plan = resolved.plan;
    plan.peakmodel = settings.peakmodel == 1 ? PeakModel::scattering : PeakModel::pole;
    plan.model =
        spheremodel(Medium{std::vector<wp>(settings.medri.begin(), settings.medri.begin() + settings.ks + 1)},
                    plan.peakmodel);
    plan.rif = RIFunction{r.k, r.fcau == 1 ? RIForm::cauchy : RIForm::series, r.v0};
    plan.strategy = r.grdsearch == 1 ? Strategy::gridonly
                    : r.fknown == 1  ? Strategy::known
                    : r.fred == 1    ? Strategy::reduced
                                     : Strategy::grid;
    plan.rifact = settings.rifact;
    plan.radfact = settings.radfact;
    const Medium& medium = plan.medium();

    // The frame loop, before anything is sized by it; a live run's has no end.
    if (live) {
        resolved.frames.first = settings.sframe;
        resolved.frames.step = settings.iframe;
    } else {
        resolved.frames = frameloop(asread, peaks);
    }

    const std::string& listname = peaksname(settings, peaks);

    // The peaks of one run come from one band of wavelengths: a peak far from the median was written
    // in another unit or mistyped. A live run's band is the stored table's range, and its peaks are
    // checked against it as they come (checkfollowedpeaks).
    const std::size_t count = peaks.wavelength.size();
    std::vector<wp> sorted = peaks.wavelength;
    if (live) sorted = {settings.tableshort, settings.tablelong};
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                     sorted.end());
    const wp medianwavelength = sorted[sorted.size() / 2];
    const auto inband = [&](wp wavelength) {
        return wavelength >= medianwavelength / WorkLimits::referencefactor &&
               wavelength <= medianwavelength * WorkLimits::referencefactor;
    };
    const auto bandhint = [&](wp wavelength) {
        const int k = unitpower(medianwavelength / wavelength);
        return k == 0 ? std::string() : "; " + unithint(wavelength, k);
    };
    const std::string band =
        "it lies more than a factor of 10 from the median wavelength of the peak list (" +
        shown(medianwavelength) + " in " + listname + ")";
    for (std::size_t i = 0; i < count; ++i)
        if (!inband(peaks.wavelength[i]))
            throw InputOutputError(
                peaks.source, peakat(peaks, i) + ": wavelength " + shown(peaks.wavelength[i]) +
                                  " is far from the other peaks: " + band + bandhint(peaks.wavelength[i]));
    if (!live && (r.jsw == 1 || r.jsw == 2))
        for (const auto& [name, wavelength] :
             {std::pair<std::string, wp>{"shorter wavelength of the stored table", settings.tableshort},
              {"longer wavelength of the stored table", settings.tablelong}})
            if (!inband(wavelength)) settings.reject(name, shown(wavelength), band + bandhint(wavelength));

    // The peaks on the medium scale, grouped by frame; the extremes with their peaks.
    plan.peaks = mediumpeaks(settings, peaks, r.fknown == 1);
    const std::vector<wp>& vexp = plan.peaks.vexp;
    std::size_t lowest = 0, highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (vexp[i] < vexp[lowest]) lowest = i;
        if (vexp[i] > vexp[highest]) highest = i;
    }
    int largestframe = 0;
    for (const FrameIndex& frame : plan.peaks.index) largestframe = std::max(largestframe, frame.count);

    // The stored table's range as medium-scale wavenumbers, w n_medium(w) as every peak's: a table
    // for a sphere in water covers the modes its peaks have (dividing by the medium RI, as earlier
    // versions did, put it a factor n_medium^2 off, where no peak of the range finds its mode).
    // A live run builds its table for that range whatever the table mode, and takes the range for
    // the band of its peaks: the wavenumbers that peaks at the range's ends would have.
    const bool stored = live || r.jsw == 1 || r.jsw == 2;
    wp tablehigh = 0, tablelow = 0;
    if (stored) {
        const auto at = [] { return std::string("the stored table's range"); };
        const wp wshort = 1 / settings.tableshort, wlong = 1 / settings.tablelong;
        const wp rishort = mediumri(settings, wshort, at), rilong = mediumri(settings, wlong, at);
        tablehigh = wshort * rishort;
        tablelow = wlong * rilong;
        // The peaks are held against the table's range, converted as the peaks themselves are, so
        // that a peak at one of its wavelengths counts as inside.
        plan.fixedrange = true;
        const auto outside =
            std::count_if(vexp.begin(), vexp.end(), [&](wp v) { return !(v >= tablelow && v <= tablehigh); });
        if (outside > 0)
            resolved.notices.push_back(shown(static_cast<int>(outside)) + " of the " +
                                       shown(static_cast<int>(count)) +
                                       " peaks lie outside the stored mode table's wavelengths " +
                                       shown(settings.tableshort) + " .. " + shown(settings.tablelong) +
                                       ": the table holds none of their modes, so they are left out of every "
                                       "frame's search and fit, flagged outside_table in the peaks table.");
    }

    // The RI range relative to the medium, with as many grid points as the absolute one.
    wp minri = settings.minri, maxri = settings.maxri;
    // The extremes of the peaks, or of the range the source may hold peaks in (see PeakList), or in
    // a live run the band of the stored table's range.
    const bool spanned = peaks.shortest > 0 && peaks.longest >= peaks.shortest;
    const auto spanend = [&](wp wavelength) {
        const wp w = 1 / wavelength;
        return w * mediumri(settings, w, [&] { return peaks.source + "'s wavelength range"; });
    };
    const wp v1 = live ? std::min(tablelow, tablehigh) : spanned ? spanend(peaks.longest) : vexp[lowest];
    const wp v2 = live ? std::max(tablelow, tablehigh) : spanned ? spanend(peaks.shortest) : vexp[highest];
    const wp ri1 = medium.ri(v1), ri2 = medium.ri(v2);
    const std::string over = live ? " over the stored table's range" : " over the peak list";
    if (ri2 > ri1) {
        minri = minri / ri2;
        maxri = maxri / ri1;
    } else {
        minri = minri / ri1;
        maxri = maxri / ri2;
    }
    // Size parameters the resonance model can handle: at the largest radius and RI at most
    // WorkLimits::modenumber, and above (n + 1/2) / m for the lowest mode number n = 2 at the largest
    // relative RI m, since a mode lies between the caustics, at a size parameter between nu / m and nu. The
    // hint aims at the peaks' median size parameter when that one is comfortable, else at 100.
    if (!(maxri <= WorkLimits::relativeri))
        settings.reject("maxri", shown(settings.maxri),
                        "relative to the medium's RI (" + approx(std::min(ri1, ri2), 6) + over +
                            ") the sphere's RI reaches " + approx(maxri) +
                            ", beyond the 10 the resonance model is made for; check the medium's RI "
                            "coefficients");
    const wp lowestresonance = 2.5 / maxri;
    const wp median = twopi * settings.maxrad / medianwavelength;
    const wp target = median >= lowestresonance && median <= 1e4 ? median : 100;
    const auto sizeparameter = [&](wp v, wp wavelength, const std::string& where,
                                   const std::string& setting) {
        const wp x = twopi * settings.maxrad * v;
        std::string reason;
        // The mode numbers there are about the size parameter inside the sphere, m * x.
        const wp modes = x * std::max<wp>(maxri, 1);
        if (!(modes <= WorkLimits::modenumber))
            reason = "gives a size parameter of " + approx(x) + " at " + settings.label("maxrad") + " " +
                     shown(settings.maxrad) + ", where the modes reach mode number " + approx(modes) +
                     ", beyond the 1.5e+05 the resonance model handles in a reasonable time";
        else if (x < lowestresonance)
            reason = "gives a size parameter of only " + approx(x) + " at " + settings.label("maxrad") + " " +
                     shown(settings.maxrad) + ", below " + approx(lowestresonance) +
                     ", under which no mode of mode number 2 or more lies (2.5 / the largest relative RI)";
        else
            return;
        reason = "wavelength " + shown(wavelength) + " " + reason;
        // The hint scales the vacuum wavenumber, since a medium polynomial written for another unit
        // may be far off too.
        if (const int k = unitpower(twopi * settings.maxrad / wavelength / target); k != 0) {
            const wp w = 1 / (wavelength * std::pow(1000.0, k));
            reason += "; the wavelengths and the radius range must be in one length unit: " +
                      unithint(wavelength, k) + ", a size parameter of " +
                      approx(twopi * settings.maxrad * w * ris(settings.medri, settings.ks, w));
        }
        if (setting.empty()) throw InputOutputError(peaks.source, where + reason);
        settings.refuse(setting, reason);
    };
    if (!live)
        for (std::size_t i : {highest, lowest})
            sizeparameter(vexp[i], peaks.wavelength[i], peakat(peaks, i) + ": ", "");
    if (stored) {
        sizeparameter(tablehigh, settings.tableshort, "", "shorter wavelength of the stored table");
        sizeparameter(tablelow, settings.tablelong, "", "longer wavelength of the stored table");
    }

    // A mode is confined only where the sphere's RI exceeds the medium's; positions at or below it
    // are NaN and never match a peak.
    if (!(maxri > 1))
        settings.reject("maxri", shown(settings.maxri),
                        "the sphere's RI range lies wholly at or below the medium's RI (" +
                            approx(std::min(ri1, ri2), 6) + over + "): no mode is confined in the sphere");
    if (!(minri > 1))
        resolved.notices.push_back("The sphere's RI range " + shown(settings.minri) + " .. " +
                                   shown(settings.maxri) + " reaches down to the medium's RI (" +
                                   approx(std::max(ri1, ri2), 6) +
                                   "): RI grid points at or below it have no confined mode.");

    // A vacuum reference wavelength becomes a wavenumber in the medium by the medium's RI there.
    const bool vacuumreference =
        settings.referencekey == ReferenceKey::reference_vacuum_wavelength && settings.lambda0 > 0;
    if (vacuumreference) mediumri(settings, 1 / settings.lambda0, [&] { return settings.label("lambda0"); });
    // A reference wavelength far from every peak makes the powers of (v - v0) of the RI function
    // huge or infinite.
    if (r.v0 > 0) {
        const auto [shortest, longest] = std::minmax_element(sorted.begin(), sorted.end());
        if (!(settings.lambda0 >= *shortest / WorkLimits::referencefactor &&
              settings.lambda0 <= *longest * WorkLimits::referencefactor))
            settings.reject("lambda0", shown(settings.lambda0),
                            "the reference wavelength must lie within a factor of 10 of the " +
                                std::string(live ? "stored table's range (" : "peak list's wavelengths (") +
                                shown(*shortest) + " .. " + shown(*longest) +
                                (live ? "" : " in " + listname) + ")");
        // The frames report the sphere's RI at the vacuum wavelength given, as given.
        if (vacuumreference) plan.referencewavelength = settings.lambda0;
    }
    if (const std::string text = referencenotice(settings); !text.empty()) resolved.notices.push_back(text);

    // Steps given as "auto" fit the grid to the wavenumbers its mode table covers: a stored table's
    // range, so that a table stored for one peak list serves every other within that range, else the
    // peak list's. A step given is judged against the peaks' own window (in a live run the table's).
    const wp gridlow = stored ? std::min(tablelow, tablehigh) : v1,
             gridhigh = stored ? std::max(tablelow, tablehigh) : v2;
    const wp gridmedium = std::min(medium.ri(gridlow), medium.ri(gridhigh));

    // Steps given as "auto" are chosen to fit the particle, and the settings checked again with them.
    if (settings.autoirad || settings.autoiri || settings.autoidis) {
        autosteps(settings, r, *plan.model, plan.rif, minri, maxri, gridlow, gridhigh, gridmedium,
                  resolved.notices);
        validatesettings(settings);
        r = reconcile(settings);
    }
    wp iri = settings.iri;
    const wp nri = std::round((settings.maxri - settings.minri) / iri) + 1;
    if (nri > 1) iri = (maxri - minri) / (nri - 1);
    plan.radius = gridaxis(settings.minrad, settings.maxrad, settings.irad);
    plan.ri = gridaxis(minri, maxri, iri);
    plan.dispersion = gridaxis(r.mindis, r.maxdis, r.idis);

    // The search of one frame scores every grid point against every peak (a live run's frames are
    // checked as they come, see checkfollowedpeaks).
    if (r.fknown != 1 && !live) {
        const wp points = static_cast<wp>(plan.radius.count) * plan.ri.count * plan.dispersion.count;
        const wp work = points * largestframe;
        if (!(work <= WorkLimits::search)) {
            // The message names the step of the axis with the most points.
            const char* step = "idis";
            wp value = r.idis;
            if (plan.radius.count >= plan.ri.count && plan.radius.count >= plan.dispersion.count) {
                step = "irad";
                value = settings.irad;
            } else if (plan.ri.count >= plan.dispersion.count) {
                step = "iri";
                value = settings.iri;
            }
            settings.reject(
                step, shown(value),
                "the search grid of " + shown(plan.radius.count) + " radii x " + shown(plan.ri.count) +
                    " RIs x " + shown(plan.dispersion.count) + " dispersion values, for frames of up to " +
                    shown(largestframe) + " peaks, needs " + shown(work) +
                    " evaluations per frame, more than the 1e+09 (a few seconds) a frame may take; "
                    "use coarser steps or narrower ranges");
        }
    }

    // The mode-number ranges: over the whole peak list, or over the stored table's fixed range.
    if (stored) {
        const wp range[2] = {tablelow, tablehigh};
        const auto jsw = settings.origin.find("jsw");
        plan.modes =
            bounds(*plan.model, settings.minrad, settings.maxrad, minri, maxri, settings.minl, settings.maxl,
                   range, jsw != settings.origin.end() ? jsw->second.file : settings.source);
        plan.vlow = tablelow;
        plan.vhigh = tablehigh;
    } else if (spanned) {
        const wp range[2] = {v1, v2};
        plan.modes = bounds(*plan.model, settings.minrad, settings.maxrad, minri, maxri, settings.minl,
                            settings.maxl, range, listname);
        plan.vlow = v1;
        plan.vhigh = v2;
    } else {
        plan.modes = bounds(*plan.model, settings.minrad, settings.maxrad, minri, maxri, settings.minl,
                            settings.maxl, vexp, listname);
        plan.vlow = v1;
        plan.vhigh = v2;
    }

    // The mode table spans the union of the mode-number ranges for every order and RI point.
    const auto [nlow, nhigh] = plan.modes.span();
    const wp numbers = nhigh >= nlow ? static_cast<wp>(nhigh) - nlow + 1 : 0;
    const wp values =
        (static_cast<wp>(plan.ri.count) + 2) * numbers * (settings.maxl - settings.minl + 1) * 6;
    if (!(values <= WorkLimits::tablevalues)) {
        const std::string table = "the mode table for " + shown(plan.ri.count + 2) +
                                  " RI points, mode numbers " + shown(nlow) + " .. " + shown(nhigh) +
                                  " and " + shown(settings.maxl - settings.minl + 1) +
                                  " mode orders would hold " + shown(values) +
                                  " values, more than the 2^27 (1 GiB) a table may take; ";
        if (static_cast<wp>(plan.ri.count) + 2 >= numbers)
            settings.reject("iri", shown(settings.iri), table + "use a coarser RI step");
        settings.reject("maxrad", shown(settings.maxrad),
                        table + "narrow the radius range (or the RI or wavelength range)");
    }
    // Building it computes every position, at a cost that grows with the mode number.
    if (r.jsw != 2) {
        wp work = 0;
        for (int l = settings.minl; l <= settings.maxl; ++l) {
            const wp low = plan.modes.lowest(l), high = plan.modes.highest(l);
            if (high >= low) work += (high - low + 1) * (1 + (low + high) / 2 / 1000);
        }
        work *= 2 * (static_cast<wp>(plan.ri.count) + 2);
        if (!(work <= WorkLimits::tablework))
            settings.reject(
                "maxrad", shown(settings.maxrad),
                "building the mode table for " + shown(plan.ri.count + 2) + " RI points, mode numbers " +
                    shown(nlow) + " .. " + shown(nhigh) + " and " + shown(settings.maxl - settings.minl + 1) +
                    " mode orders would take about " + approx(work * 7e-6 / 3600, 2) +
                    " hours of processor time, more than the hour a table build may take; narrow the "
                    "radius, RI or wavelength range, or the mode orders");
    }
    // A grid coarser than the particle's modes allow gets a notice for each axis too coarse; the
    // positions it takes are computed once every bound on the run's work has let the run through. The
    // given modes are not searched for.
    if (plan.strategy != Strategy::known) {
        const GridFit grid = gridfit(*plan.model, plan.rif, settings.minrad, settings.maxrad, minri, maxri,
                                     settings.minl, settings.maxl, v1, v2);
        const wp medium = std::min(ri1, ri2);
        const auto coarse = [&](const char* name, wp given, wp per, wp unit) {
            const wp moved = per * given / unit;
            if (!(grid.gap > 0) || !(moved > grid.gap / 2)) return;
            resolved.notices.push_back(
                settings.label(name) + " is " + shown(given) +
                ", coarser than this particle allows: one step moves a predicted mode by up to " +
                approx(moved, 3) + " in size parameter, more than half of " + approx(grid.gap, 3) +
                ", the 10th-percentile gap between neighbouring predicted modes, so that close peaks may "
                "swap their modes; " +
                approx(roundeddown(grid.step(per) * unit), 2) + " or finer would do.");
        };
        coarse("irad", settings.irad, grid.perradius, 1);
        // The RI step is given for the sphere's absolute RI; the grid's is relative to the medium.
        coarse("iri", settings.iri, grid.perri, medium);
        if (plan.dispersion.count > 1) coarse("idis", r.idis, grid.perdispersion, 1);
    }

    resolved.settings = std::move(settings);
    return resolved;
}

} // namespace

ResolvedSearch resolvesearch(const Settings& settings, const PeakList& peaks) {
    return resolve(settings, &peaks);
}

ResolvedSearch resolvelivesearch(const Settings& settings) {
    return resolve(settings, nullptr);
}

void checkfollowedpeaks(const Settings& settings, const SearchPlan& plan, const PeakList& peaks) {
    const wp shortest = std::min(settings.tableshort, settings.tablelong),
             longest = std::max(settings.tableshort, settings.tablelong);
    const std::size_t count = peaks.wavelength.size();
    for (std::size_t i = 0; i < count; ++i) {
        const wp wavelength = peaks.wavelength[i];
        if (wavelength >= shortest / WorkLimits::referencefactor &&
            wavelength <= longest * WorkLimits::referencefactor)
            continue;
        const int k = unitpower((shortest + longest) / 2 / wavelength);
        throw InputOutputError(peaks.source, peakat(peaks, i) + ": wavelength " + shown(wavelength) +
                                                 " lies more than a factor of 10 outside the stored table's "
                                                 "range (" +
                                                 shown(shortest) + " .. " + shown(longest) +
                                                 "), which a live run analyses" +
                                                 (k == 0 ? std::string() : "; " + unithint(wavelength, k)));
    }
    if (plan.strategy == Strategy::known) return;
    const wp points = static_cast<wp>(plan.radius.count) * plan.ri.count * plan.dispersion.count;
    for (std::size_t first = 0; first < count;) {
        std::size_t last = first;
        while (last < count && peaks.frame[last] == peaks.frame[first]) ++last;
        const wp work = points * static_cast<wp>(last - first);
        if (!(work <= WorkLimits::search))
            throw InputOutputError(peaks.source,
                                   peakat(peaks, first) + ": frame " + shown(peaks.frame[first]) + " holds " +
                                       shown(static_cast<int>(last - first)) + " peaks: its search over " +
                                       shown(points) + " grid points needs " + shown(work) +
                                       " evaluations, more than the 1e+09 (a few seconds) a frame may take; "
                                       "use coarser steps or narrower ranges");
        first = last;
    }
}

} // namespace velmora

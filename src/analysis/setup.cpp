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
// may): at least one peak, frame numbers from 1 and never decreasing, wavelengths positive and finite,
// with given modes mode orders within 1..100 and mode numbers from 1, and given modes whenever the
// setting `known` (its name; empty when the assignments are not given) asks for them.
void checkpeaks(const PeakList& peaks, const std::string& known) {
    if (peaks.wavelength.empty()) throw InputOutputError(peaks.source, "the peak list holds no peak");
    const std::size_t count = peaks.wavelength.size();
    if (peaks.frame.size() != count || (!peaks.known.empty() && peaks.known.size() != count))
        throw InputOutputError(peaks.source, "the frame numbers, wavelengths and modes differ in length");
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
void checkframes(const Settings& settings, const PeakList& peaks, const std::string& peaklistname,
                 int nframes) {
    const std::string last = "the peak list " + peaklistname + " ends with frame " + std::to_string(nframes);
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
    throw InputOutputError(peaks.source, peakat(peaks, peaks.frame.size() - 1) + ": frame " +
                                             std::to_string(nframes) + " ends the peak list, but " + visits);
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
// two significant digits, from the settings and the whole peak list's range of medium-scale wavenumbers
// vlow .. vhigh alone; the RI step for the sphere's absolute RI, by the medium's lowest RI there. A
// range narrower than its step is searched in one step over its width. Each choice is said in a
// notice, and the setting is named as "auto" in messages about it.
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

ResolvedSearch resolvesearch(const Settings& asread, const PeakList& peaks) {
    Settings settings = asread.frames ? selected(asread) : asread;
    validatesettings(settings);
    Reconciled r = reconcile(settings);
    checkpeaks(peaks, r.fknown == 1 ? settings.label("fknown") : "");

    ResolvedSearch resolved;
    SearchPlan& plan = resolved.plan;
    plan.model = spheremodel(
        Medium{std::vector<wp>(settings.medri.begin(), settings.medri.begin() + settings.ks + 1)});
    plan.rif = RIFunction{r.k, r.fcau == 1 ? RIForm::cauchy : RIForm::series, r.v0};
    plan.strategy = r.grdsearch == 1 ? Strategy::gridonly
                    : r.fknown == 1  ? Strategy::known
                    : r.fred == 1    ? Strategy::reduced
                                     : Strategy::grid;
    plan.rifact = settings.rifact;
    plan.radfact = settings.radfact;
    const Medium& medium = plan.medium();

    // The frame loop, before anything is sized by it.
    FrameLoop& frames = resolved.frames;
    frames.last = peaks.frame.back();
    checkframes(settings, peaks, settings.peaklistname, frames.last);
    frames.first = settings.sframe;
    frames.step = settings.iframe;
    frames.figure = settings.fframe != -1 ? settings.fframe : frames.last;
    frames.passes = static_cast<int>(framepasses(frames.first, frames.figure, frames.step));
    if (asread.frames)
        frames.figure = asread.fframe != -1 && asread.fframe <= frames.last ? asread.fframe : frames.last;

    // The peaks of one run come from one band of wavelengths: a peak far from the median was written
    // in another unit or mistyped.
    const std::size_t count = peaks.wavelength.size();
    std::vector<wp> sorted = peaks.wavelength;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count / 2), sorted.end());
    const wp medianwavelength = sorted[count / 2];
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
        shown(medianwavelength) + " in " + settings.peaklistname + ")";
    for (std::size_t i = 0; i < count; ++i)
        if (!inband(peaks.wavelength[i]))
            throw InputOutputError(
                peaks.source, peakat(peaks, i) + ": wavelength " + shown(peaks.wavelength[i]) +
                                  " is far from the other peaks: " + band + bandhint(peaks.wavelength[i]));
    if (r.jsw == 1 || r.jsw == 2)
        for (const auto& [name, wavelength] :
             {std::pair<std::string, wp>{"shorter wavelength of the stored table", settings.tableshort},
              {"longer wavelength of the stored table", settings.tablelong}})
            if (!inband(wavelength)) settings.reject(name, shown(wavelength), band + bandhint(wavelength));

    // The peaks on the medium scale, grouped by frame; the extremes with their peaks.
    const auto peakline = [&](std::size_t i) { return settings.peaklistname + " " + peakat(peaks, i); };
    RunPeaks& runpeaks = plan.peaks;
    std::vector<wp>& vexp = runpeaks.vexp;
    vexp.resize(count);
    std::size_t lowest = 0, highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const wp w = 1 / peaks.wavelength[i];
        vexp[i] = w * mediumri(settings, w, [&] { return peakline(i); });
        if (vexp[i] < vexp[lowest]) lowest = i;
        if (vexp[i] > vexp[highest]) highest = i;
    }
    runpeaks.wavelengths = peaks.wavelength;
    if (r.fknown == 1) runpeaks.known = peaks.known;
    // The index is searched by frame number (frames start at 1 and never decrease, see checkpeaks).
    int largestframe = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (runpeaks.index.empty() || runpeaks.index.back().frame != peaks.frame[i])
            runpeaks.index.push_back({peaks.frame[i], 0, static_cast<int>(i) + 1});
        largestframe = std::max(largestframe, ++runpeaks.index.back().count);
    }

    // The stored table's range as medium-scale wavenumbers: the medium RI at the vacuum wavenumber
    // divides, so that the runs that write and read a stored table agree.
    const bool stored = r.jsw == 1 || r.jsw == 2;
    wp tablehigh = 0, tablelow = 0;
    if (stored) {
        const auto at = [] { return std::string("the stored table's range"); };
        tablehigh = 1 / settings.tableshort;
        tablehigh = tablehigh / mediumri(settings, tablehigh, at);
        tablelow = 1 / settings.tablelong;
        tablelow = tablelow / mediumri(settings, tablelow, at);
        // The peaks are held against the table's wavelengths converted as the peaks themselves are,
        // so that a peak at one of them counts as inside.
        const wp shortest = 1 / settings.tableshort, longest = 1 / settings.tablelong;
        plan.storedhigh = shortest * mediumri(settings, shortest, at);
        plan.storedlow = longest * mediumri(settings, longest, at);
        const auto outside = std::count_if(
            vexp.begin(), vexp.end(), [&](wp v) { return !(v >= plan.storedlow && v <= plan.storedhigh); });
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
    const wp v1 = vexp[lowest], v2 = vexp[highest];
    const wp ri1 = medium.ri(v1), ri2 = medium.ri(v2);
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
                        "relative to the medium's RI (" + approx(std::min(ri1, ri2), 6) +
                            " over the peak list) the sphere's RI reaches " + approx(maxri) +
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
                            approx(std::min(ri1, ri2), 6) +
                            " over the peak list): no mode is confined in the sphere");
    if (!(minri > 1))
        resolved.notices.push_back("The sphere's RI range " + shown(settings.minri) + " .. " +
                                   shown(settings.maxri) + " reaches down to the medium's RI (" +
                                   approx(std::max(ri1, ri2), 6) +
                                   "): RI grid points at or below it have no confined mode.");

    // A reference wavelength far from every peak makes the powers of (v - v0) of the RI function
    // huge or infinite.
    if (r.v0 > 0) {
        const auto [shortest, longest] =
            std::minmax_element(peaks.wavelength.begin(), peaks.wavelength.end());
        if (!(settings.lambda0 >= *shortest / WorkLimits::referencefactor &&
              settings.lambda0 <= *longest * WorkLimits::referencefactor))
            settings.reject("lambda0", shown(settings.lambda0),
                            "the reference wavelength must lie within a factor of 10 of the peak list's "
                            "wavelengths (" +
                                shown(*shortest) + " .. " + shown(*longest) + " in " + settings.peaklistname +
                                ")");
    }

    // Steps given as "auto" are chosen to fit the particle, and the settings checked again with them.
    if (settings.autoirad || settings.autoiri || settings.autoidis) {
        autosteps(settings, r, *plan.model, plan.rif, minri, maxri, v1, v2, std::min(ri1, ri2),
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

    // The search of one frame scores every grid point against every peak.
    if (r.fknown != 1) {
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
    } else {
        plan.modes = bounds(*plan.model, settings.minrad, settings.maxrad, minri, maxri, settings.minl,
                            settings.maxl, vexp, settings.peaklistname);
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

} // namespace velmora

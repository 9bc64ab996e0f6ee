#include "analysis/setup.hpp"

#include "analysis/bounds.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "resonances/medium.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora {

namespace {

// The checks of validatesettings, each refusing through the setting's origin.
class Checker {
  public:
    explicit Checker(const Settings& settings) : settings_(settings) {}

    template <typename T>
    [[noreturn]] void reject(const std::string& name, T value, const std::string& reason) const {
        settings_.reject(name, shown(value), reason);
    }

    void finite(const std::string& name, wp value, const char* what) const {
        if (!std::isfinite(value)) reject(name, value, std::string(what) + " must be a finite number");
    }

    // A search range: finite limits and step, a positive step, the maximum not below the minimum.
    void range(const char* minname, wp min, const char* maxname, wp max, const char* stepname,
               wp step) const {
        finite(minname, min, "a range limit");
        finite(maxname, max, "a range limit");
        finite(stepname, step, "a grid step");
        if (!(step > 0)) reject(stepname, step, "a grid step must be positive");
        if (max < min)
            reject(maxname, max,
                   "it must not be below " + settings_.label(minname) + " (" + shown(min) + ")");
    }

  private:
    const Settings& settings_;
};

// The name cut to `width` characters, without the trailing blanks the cut may expose.
std::string cut(std::string name, std::size_t width) {
    if (name.size() > width) name.resize(width);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Number of passes of the frame loop from sframe to the final frame in steps of iframe: fixed
// before the first pass, zero when the final frame lies before sframe in the step's direction.
int framepasses(int sframe, int final, int iframe) {
    return std::max(0, (final - sframe) / iframe + 1);
}

// Refuses a final frame beyond the last frame of the peak list, and a frame loop that would visit a
// frame outside 1..nframes.
void checkframes(const Settings& settings, const std::string& peaklistname, int nframes) {
    const std::string last = "the peak list " + peaklistname + " ends with frame " + std::to_string(nframes);
    if (settings.fframe != -1 && settings.fframe > nframes)
        settings.reject("fframe", shown(settings.fframe), last);
    const long long final = settings.fframe == -1 ? nframes : settings.fframe;
    if (settings.iframe == 0)
        settings.reject("iframe", shown(settings.iframe), "the frame step must not be 0");
    // The counted loop makes no pass when the final frame lies before sframe in the step's direction.
    if (settings.iframe > 0 ? final < settings.sframe : final > settings.sframe) return;
    const long long passes = (final - settings.sframe) / settings.iframe + 1;
    const long long first = settings.sframe, finalvisited = settings.sframe + (passes - 1) * settings.iframe;
    for (long long visited : {first, finalvisited})
        if (visited < 1 || visited > nframes)
            settings.reject(visited == first ? "sframe" : "fframe",
                            shown(visited == first ? settings.sframe : settings.fframe),
                            "the frame loop would visit frame " + std::to_string(visited) + " outside 1.." +
                                std::to_string(nframes) + " of " + peaklistname);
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
    if (settings.adv == 1) {
        r.fred = settings.fred;
        r.fcau = settings.fcau;
        r.jsw = settings.jsw;
        r.fknown = settings.fknown;
        r.grdsearch = settings.grdsearch;
    }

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

void validatesettings(const Settings& settings) {
    const Reconciled r = reconcile(settings);
    const Checker check(settings);
    if (settings.sframe < 1) check.reject("sframe", settings.sframe, "frames are numbered from 1");
    if (settings.iframe == 0) check.reject("iframe", settings.iframe, "the frame step must not be 0");
    check.range("minrad", settings.minrad, "maxrad", settings.maxrad, "irad", settings.irad);
    check.range("minri", settings.minri, "maxri", settings.maxri, "iri", settings.iri);
    check.range("mindis", r.mindis, "maxdis", r.maxdis, "idis", r.idis);
    if (settings.minl < 1 || settings.minl > 100)
        check.reject("minl", settings.minl, "mode orders must lie within 1..100");
    if (settings.maxl < 1 || settings.maxl > 100)
        check.reject("maxl", settings.maxl, "mode orders must lie within 1..100");
    if (settings.minl > settings.maxl)
        check.reject("minl", settings.minl,
                     "it must not exceed " + settings.label("maxl") + " (" + shown(settings.maxl) + ")");
    if (r.k < 0) check.reject("k", r.k, "the degree of the RI function must not be negative");
    check.finite("lambda0", settings.lambda0, "the reference wavelength");
    if (settings.ks < 0)
        check.reject("ks", settings.ks, "the degree of the medium RI polynomial must not be negative");
    for (int j = 0; j <= settings.ks; ++j)
        check.finite("medri(" + std::to_string(j) + ")", settings.medri[static_cast<std::size_t>(j)],
                     "a medium RI coefficient");
    if (r.jsw < 0 || r.jsw > 2) check.reject("jsw", r.jsw, "it must be 0, 1 or 2");
    if (r.fknown != 0 && r.fknown != 1) check.reject("fknown", r.fknown, "it must be 0 or 1");
}

int framenumber(const SearchSetup& setup, int pass) {
    return setup.sframe + pass * setup.iframe;
}

FramePeaks framepeaks(const SearchSetup& setup, int frame) {
    const FrameIndex& index = setup.nmodes[static_cast<std::size_t>(frame) - 1];
    FramePeaks peaks;
    peaks.frame = frame;
    if (index.count == 0) return peaks;
    const auto first = static_cast<std::size_t>(index.start - 1),
               count = static_cast<std::size_t>(index.count);
    peaks.vexp = std::span<const wp>(setup.obsmodes).subspan(first, count);
    if (!setup.wavelengths.empty())
        peaks.wavelength = std::span<const wp>(setup.wavelengths).subspan(first, count);
    if (!setup.known.empty())
        peaks.known = std::span<const ModeAssignment>(setup.known).subspan(first, count);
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

SearchSetup resolvesetup(const Settings& asread, const PeakList& peaks, const AiryZeros& airy) {
    const Settings settings = asread.frames ? selected(asread) : asread;
    validatesettings(settings);
    const Reconciled r = reconcile(settings);
    if (peaks.wavelength.empty()) throw InputOutputError(peaks.source, "the peak list holds no peak");

    SearchSetup setup;
    setup.peaklistname = settings.path(settings.peaklistname);
    const std::size_t width = settings.namewidth > 0 ? settings.namewidth : std::string::npos;
    setup.outputname = settings.path(cut(settings.basename + ".txt", width));
    setup.altoutputname = settings.path(
        cut(settings.basename + "-IndexAndRadius.txt", settings.namewidth > 0 ? width + 15 : width));
    setup.modetablename = settings.path(settings.modetablename);
    setup.framesname = settings.path(settings.basename + "-frames.csv");
    setup.peaksname = settings.path(settings.basename + "-peaks.csv");
    setup.k = r.k;
    setup.fcau = r.fcau;
    setup.v0 = r.v0;
    setup.fknown = r.fknown;
    setup.fred = r.fred;
    setup.grdsearch = r.grdsearch;
    setup.jsw = r.jsw;
    setup.rifact = settings.rifact;
    setup.radfact = settings.radfact;
    setup.ks = settings.ks;
    setup.medri = settings.medri;

    // The peaks on the medium scale, grouped by frame.
    const std::size_t count = peaks.wavelength.size();
    setup.obsmodes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const wp w = 1 / peaks.wavelength[i];
        setup.obsmodes[i] = w * ris(setup.medri, setup.ks, w);
    }
    setup.wavelengths = peaks.wavelength;
    if (r.fknown == 1) setup.known = peaks.known;
    setup.nframes = peaks.frame.back();
    setup.nmodes.resize(static_cast<std::size_t>(setup.nframes));
    for (int f : peaks.frame) ++setup.nmodes[static_cast<std::size_t>(f - 1)].count;
    int position = 1;
    for (FrameIndex& f : setup.nmodes) {
        f.start = f.count == 0 ? -1 : position;
        position += f.count;
    }

    // The frame loop.
    checkframes(settings, settings.peaklistname, setup.nframes);
    setup.sframe = settings.sframe;
    setup.iframe = settings.iframe;
    setup.finalframe = settings.fframe != -1 ? settings.fframe : setup.nframes;
    const int figure = asread.fframe != -1 && asread.fframe <= setup.nframes ? asread.fframe : setup.nframes;
    setup.passes = framepasses(setup.sframe, setup.finalframe, setup.iframe);
    if (asread.frames) setup.finalframe = figure;

    // The RI range relative to the medium, with as many grid points as the absolute one.
    wp minri = settings.minri, maxri = settings.maxri, iri = settings.iri;
    const wp nri = std::round((maxri - minri) / iri) + 1;
    wp v1 = setup.obsmodes[0], v2 = setup.obsmodes[0];
    for (wp v : setup.obsmodes) {
        if (v < v1) v1 = v;
        if (v > v2) v2 = v;
    }
    const wp ri1 = ris(setup.medri, setup.ks, v1), ri2 = ris(setup.medri, setup.ks, v2);
    if (ri2 > ri1) {
        minri = minri / ri2;
        maxri = maxri / ri1;
    } else {
        minri = minri / ri1;
        maxri = maxri / ri2;
    }
    if (nri > 1) iri = (maxri - minri) / (nri - 1);

    // The mode-number ranges: over the whole peak list, or over the stored table's fixed range (its
    // wavelengths as medium-scale wavenumbers: the medium RI at the vacuum wavenumber divides), so that
    // the runs that write and read a stored table agree.
    if (setup.jsw == 1 || setup.jsw == 2) {
        wp vhigh = 1 / settings.tableshort, vlow = 1 / settings.tablelong;
        vhigh = vhigh / ris(setup.medri, setup.ks, vhigh);
        vlow = vlow / ris(setup.medri, setup.ks, vlow);
        const wp range[2] = {vlow, vhigh};
        const auto jsw = settings.origin.find("jsw");
        setup.modes = bounds(settings.minrad, settings.maxrad, minri, maxri, settings.minl, settings.maxl,
                             range, airy, jsw != settings.origin.end() ? jsw->second.file : settings.source);
        setup.vlow = vlow;
        setup.vhigh = vhigh;
    } else {
        setup.modes = bounds(settings.minrad, settings.maxrad, minri, maxri, settings.minl, settings.maxl,
                             setup.obsmodes, airy, settings.peaklistname);
        setup.vlow = v1;
        setup.vhigh = v2;
    }

    setup.radius = gridaxis(settings.minrad, settings.maxrad, settings.irad);
    setup.ri = gridaxis(minri, maxri, iri);
    setup.dispersion = gridaxis(r.mindis, r.maxdis, r.idis);
    return setup;
}

} // namespace velmora

#include "velmora/run.hpp"

#include "analysis/assignknown.hpp"
#include "analysis/assignmodes.hpp"
#include "analysis/bounds.hpp"
#include "analysis/identifyparameters.hpp"
#include "readandwrite/errors.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/modetablefile.hpp"
#include "readandwrite/results.hpp"
#include "velmora/buildmodetable.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include <sys/resource.h>

namespace velmora {

namespace {

// Nearest integer, halves away from zero.
int nint(wp value) {
    return static_cast<int>(std::lround(value));
}

void notice(std::ostream& out, const char* text) {
    out << text << "\r\n";
}

// Number of passes of the frame loop from sframe to the final frame in steps of iframe: fixed
// before the first pass, zero when the final frame lies before sframe in the step's direction.
int framepasses(int sframe, int final, int iframe) {
    return std::max(0, (final - sframe) / iframe + 1);
}

// A mode-number range indexed by l - minl, as the search, the headers and the mode-table file
// take it, from one indexed by the mode order.
std::span<const int> byorder(const std::vector<int>& range, int minl) {
    return std::span<const int>(range).subspan(static_cast<std::size_t>(minl));
}

} // namespace

wp processortime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long long user = static_cast<long long>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec;
    const long long system = static_cast<long long>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec;
    return static_cast<wp>(user) / 1e6 + static_cast<wp>(system) / 1e6;
}

void configure(AiryZeros& airy, RunParameters& run, std::ostream& out) {
    airyroots(airy);
    readinput(run, out);
    validateparameters(run);
}

SearchSetup setupsearch(const AiryZeros& airy, RunParameters& run, std::ostream& out) {
    SearchSetup setup;
    setup.peaks =
        formatinput(run.peaklistname, run.fknown, run.ks, run.medri, run.minri, run.maxri, run.iri, out);
    checkframes(run, setup.peaks.nframes);
    setup.nframes = run.fframe != -1 ? run.fframe : setup.peaks.nframes;

    setup.p.assign(static_cast<std::size_t>(run.k) + 2, 0);

    // The whole peak list sets the wavenumber range, or the stored table's fixed range when the
    // mode-table file is used, so that writing and reading runs agree.
    if (run.jsw == 1 || run.jsw == 2) {
        const std::array<wp, 2> vrange = {run.jswmin, run.jswmax};
        bounds(run.minrad, run.maxrad, run.minri, run.maxri, run.minl, run.maxl, setup.minn, setup.maxn,
               vrange, airy, "advanced.in");
    } else {
        bounds(run.minrad, run.maxrad, run.minri, run.maxri, run.minl, run.maxl, setup.minn, setup.maxn,
               setup.peaks.obsmodes, airy, run.peaklistname);
    }
    const std::span<const int> minn = byorder(setup.minn, run.minl);
    const std::span<const int> maxn = byorder(setup.maxn, run.minl);

    writeheaders(run.outputname, run.altoutputname, run.k, run.minl, run.maxl, minn, maxn, run.medri, run.ks);

    setup.nrad = nint((run.maxrad - run.minrad) / run.irad) + 1;
    setup.nri = nint((run.maxri - run.minri) / run.iri) + 1;
    setup.ndis = nint((run.maxdis - run.mindis) / run.idis) + 1;

    int nlow = 0, nhigh = -1;
    for (std::size_t i = 0; i < minn.size(); ++i) {
        if (minn[i] > maxn[i]) continue;
        if (nlow > nhigh) {
            nlow = minn[i];
            nhigh = maxn[i];
        } else {
            nlow = std::min(nlow, minn[i]);
            nhigh = std::max(nhigh, maxn[i]);
        }
    }
    setup.modetable.emplace(setup.nri, run.minl, run.maxl, nlow, nhigh);

    if (run.fred == 1) notice(out, "Using reduced search.");

    if (run.jsw == 0 || run.jsw == 1) {
        buildmodetable(*setup.modetable, run.minri, run.iri, setup.minn, setup.maxn, airy, out);
        if (run.jsw == 1) jswreadwrite(1, *setup.modetable, minn, maxn, run.minl, run.maxl, setup.nri);
    } else {
        jswreadwrite(2, *setup.modetable, minn, maxn, run.minl, run.maxl, setup.nri);
        checkmodetable(*setup.modetable, minn, maxn, run.minl, run.maxl, setup.nri, run.minri, run.iri, airy);
    }
    return setup;
}

bool assignframe(RunParameters& run, SearchSetup& setup, FrameState& frame) {
    std::fill(setup.p.begin(), setup.p.end(), 0);
    if (run.fknown == 1) {
        assignknown(frame.cmodes, frame.sposn, frame.modeset, setup.peaks.known, setup.p, run.minrad,
                    run.maxrad, run.minri, run.maxri);
        return true;
    }
    const ModeTable& table = *setup.modetable;
    const std::span<const int> minn = byorder(setup.minn, run.minl);
    const std::span<const int> maxn = byorder(setup.maxn, run.minl);
    frame.mlow = 1;
    bool found = false;
    if (run.fred == 1) {
        // First stage without dispersion over the full ranges; the second searches the ranges narrowed
        // around its radius and m0 with the full dispersion grid.
        found = assignmodes(frame.cmodes, run.minl, run.maxl, minn, maxn, frame.vexp, run.v0, table, setup.p,
                            setup.nrad, run.irad, run.minrad, setup.nri, run.iri, run.minri, 1, run.idis, 0,
                            frame.modeset, frame.mlow);
        storeparameters(run.minrad, run.maxrad, run.irad, setup.nrad, run.minri, run.maxri, run.iri,
                        setup.nri, frame.origval, 0);
        reducedradri(setup.p, run.minrad, run.maxrad, run.irad, setup.nrad, run.minri, run.maxri, run.iri,
                     setup.nri, frame.origval, run.rifact, run.radfact, frame.mlow);
    }
    found = assignmodes(frame.cmodes, run.minl, run.maxl, minn, maxn, frame.vexp, run.v0, table, setup.p,
                        setup.nrad, run.irad, run.minrad, setup.nri, run.iri, run.minri, setup.ndis, run.idis,
                        run.mindis, frame.modeset, frame.mlow) ||
            found;
    if (run.fred == 1)
        storeparameters(run.minrad, run.maxrad, run.irad, setup.nrad, run.minri, run.maxri, run.iri,
                        setup.nri, frame.origval, 1);
    return found;
}

void runframes(const AiryZeros& airy, RunParameters& run, SearchSetup& setup, std::ostream& out) {
    const int passes = framepasses(run.sframe, setup.nframes, run.iframe);
    for (int pass = 0; pass < passes; ++pass) {
        FrameState frame;
        frame.cframe = run.sframe + pass * run.iframe;
        const PeakList::Frame& peaks = setup.peaks.nmodes[static_cast<std::size_t>(frame.cframe) - 1];
        frame.cmodes = peaks.count;
        if (run.k + 2 > frame.cmodes) {
            writestatus(frame.cframe, setup.nframes, -1, out);
            continue;
        }
        frame.t1 = processortime();
        frame.sposn = peaks.start;
        const auto first = setup.peaks.obsmodes.begin() + (frame.sposn - 1);
        frame.vexp.assign(first, first + frame.cmodes);
        frame.modeset.assign(static_cast<std::size_t>(frame.cmodes), ModeAssignment{0, 0, 0});

        if (!assignframe(run, setup, frame)) {
            writenoassignment(frame.cframe, setup.nframes, out);
            continue;
        }
        if (run.grdsearch != 1)
            identifyparameters(frame.vexp, run.v0, frame.cmodes, run.iri, frame.modeset, run.k, setup.p, airy,
                               run.fcau);
        writeoutput(run.outputname, run.altoutputname, frame.cframe, frame.cmodes, setup.p, run.k,
                    frame.modeset, frame.vexp, airy, run.v0, run.fcau, run.medri, run.ks);
        frame.t2 = processortime();
        writestatus(frame.cframe, setup.nframes, frame.t2 - frame.t1, out);
    }
}

int runvelmora(std::ostream& out, std::ostream& err) {
    try {
        AiryZeros airy{};
        RunParameters run;
        configure(airy, run, out);
        SearchSetup setup = setupsearch(airy, run, out);
        runframes(airy, run, setup, out);
        out.flush();
        return 0;
    } catch (const InputOutputError& error) {
        out.flush();
        err << error.what() << "\r\n";
        return 2;
    } catch (const MemoryError& error) {
        out.flush();
        err << "velmora: out of memory: " << error.what() << "\r\n";
        return 1;
    } catch (const std::bad_alloc&) {
        out.flush();
        err << "velmora: out of memory\r\n";
        return 1;
    }
}

} // namespace velmora

#include "run/session.hpp"

#include "analysis/rifunctions.hpp"
#include "core/errors.hpp"
#include "core/modetable.hpp"
#include "core/numbers.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/results.hpp"
#include "resonances/airyroots.hpp"
#include "resonances/medium.hpp"
#include "run/threads.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <thread>

namespace velmora {

namespace {

constexpr wp nan = std::numeric_limits<wp>::quiet_NaN();

const char* statusname(FrameStatus status) {
    switch (status) {
    case FrameStatus::ok:
        return "ok";
    case FrameStatus::too_few_peaks:
        return "too_few_peaks";
    case FrameStatus::no_assignment:
        return "no_assignment";
    }
    return "";
}

// The vacuum wavenumber v whose medium-scale wavenumber v * ris(v) is `scaled`: the fixed point of
// v = scaled / ris(v), which contracts for any medium whose RI changes slowly with v.
wp vacuumwavenumber(const SearchSetup& setup, wp scaled) {
    wp v = scaled / ris(setup.medri, setup.ks, scaled);
    for (int step = 0; step < 100; ++step) {
        const wp next = scaled / ris(setup.medri, setup.ks, v);
        if (next == v) break;
        v = next;
    }
    return v;
}

// The frame loop with its progress lines, collecting each result and handing it to `write`.
std::vector<FrameResult> collect(const SearchSetup& setup, const ModeTable& table, const AiryZeros& airy,
                                 int threads, const SessionOptions& options, std::ostream& out,
                                 const std::function<void(const FrameResult&)>& write) {
    std::vector<FrameResult> frames;
    frames.reserve(static_cast<std::size_t>(setup.passes));
    const std::thread::id starter = std::this_thread::get_id();
    runframes(setup, table, airy, threads, [&](const FrameResult& result, const FrameClock& clock) {
        if (options.poll && std::this_thread::get_id() == starter) options.poll();
        if (result.status == FrameStatus::ok && write) write(result);
        if (!options.quiet) {
            switch (result.status) {
            case FrameStatus::too_few_peaks:
                writestatus(result.frame, setup.finalframe, -1, out);
                break;
            case FrameStatus::no_assignment:
                out << noassignmentline(result.frame, setup.finalframe) << std::flush;
                break;
            case FrameStatus::ok:
                writestatus(result.frame, setup.finalframe, clock.elapsed(), out);
                break;
            }
        }
        frames.push_back(result);
    });
    return frames;
}

// Reconciles and checks the settings, printing the notices of the overrides they ask for.
void checksettings(const Settings& settings, std::ostream& out) {
    const Reconciled rules = reconcile(settings);
    for (const std::string& text : rules.notices) notice(out, text);
    validatesettings(settings);
}

} // namespace

TidyRows tidyrows(const SearchSetup& setup, const FrameResult& result) {
    TidyRows rows;
    FrameRow& row = rows.frame;
    row.frame = result.frame;
    row.status = statusname(result.status);
    row.peaks = result.cmodes;
    for (wp* value : {&row.radius, &row.radius_sd, &row.m0, &row.m0_sd, &row.m1, &row.m1_sd, &row.m2,
                      &row.m2_sd, &row.m3, &row.m3_sd, &row.ri_absolute, &row.ri_absolute_sd, &row.lambda_ref,
                      &row.radius_m0_corr, &row.rms_residual_nm, &row.margin})
        *value = nan;
    if (result.p.empty()) return rows;

    wp* terms[] = {&row.radius, &row.m0, &row.m1, &row.m2, &row.m3};
    for (std::size_t i = 0; i < result.p.size() && i < std::size(terms); ++i) *terms[i] = result.p[i];

    std::set<int> orders;
    wp squares = 0, wavelengths = 0;
    for (std::size_t i = 0; i < result.peaks.size(); ++i) {
        const PeakResult& peak = result.peaks[i];
        const PeakRow& p = rows.peaks.emplace_back(PeakRow{
            .frame = result.frame,
            .peak = static_cast<int>(i) + 1,
            .wavelength_obs = peak.wavelengthobs,
            .n = peak.mode[0],
            .l = peak.mode[1],
            .pol = std::string(peak.mode[2] == 0 ? "TE" : "TM"),
            .wavelength_calc = peak.wavelengthcalc,
            .residual_nm = peak.wavelengthobs - peak.wavelengthcalc,
            .linewidth_nm = peak.linewidthwavelength,
            .q = peak.wavelengthcalc / peak.linewidthwavelength,
        });
        orders.insert(p.l);
        squares += p.residual_nm * p.residual_nm;
        wavelengths += peak.wavelengthobs;
    }
    row.orders = static_cast<int>(orders.size());
    if (!rows.peaks.empty()) row.rms_residual_nm = std::sqrt(squares / static_cast<wp>(rows.peaks.size()));

    const wp v0t = result.midpointwavenumber;
    if (v0t != 0) {
        const wp v = vacuumwavenumber(setup, v0t);
        row.lambda_ref = 1 / v;
        row.ri_absolute = fri(result.p, setup.k, v0t, v0t, setup.fcau) * ris(setup.medri, setup.ks, v);
    } else if (!rows.peaks.empty()) {
        row.lambda_ref = wavelengths / static_cast<wp>(rows.peaks.size());
        const wp v = 1 / row.lambda_ref;
        const wp medium = ris(setup.medri, setup.ks, v);
        row.ri_absolute = fri(result.p, setup.k, v * medium, 0, setup.fcau) * medium;
    }
    return rows;
}

void checkpeaks(const PeakList& peaks) {
    if (peaks.wavelength.empty()) throw InputOutputError(peaks.source, "the peak list holds no peak");
    const std::size_t count = peaks.wavelength.size();
    if (peaks.frame.size() != count || (!peaks.known.empty() && peaks.known.size() != count))
        throw InputOutputError(peaks.source, "the frame numbers, wavelengths and modes differ in length");
    int previous = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string peak = "peak " + std::to_string(i + 1) + ": ";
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

Session runsession(const RunOptions& run, const SessionOptions& options, std::ostream& out) {
    AiryZeros airy{};
    airyroots(airy);
    const Settings settings = readconfiguration(run);
    checksettings(settings, out);
    const int threads = threadcount(options.threads);
    const PeakList peaks =
        formatinput(settings.path(settings.peaklistname), reconcile(settings).fknown == 1, out);
    Session session{resolvesetup(settings, peaks, airy), {}};
    const SearchSetup& setup = session.setup;
    const ModeTable table = preparemodetable(setup, airy, threads, out, options.write);
    if (!options.write) {
        session.frames = collect(setup, table, airy, threads, options, out, {});
        return session;
    }

    // The files as the command writes them: the headers once the table is there, then each frame's
    // block and row whole, in frame order.
    writeheaders(setup.outputname, setup.altoutputname, setup.k, setup.modes, setup.medri, setup.ks);
    RecordFile mainfile(setup.outputname, RecordFile::Mode::append);
    RecordFile indexfile(setup.altoutputname, RecordFile::Mode::append);
    session.frames = collect(setup, table, airy, threads, options, out, [&](const FrameResult& result) {
        const LegacyRecords records = legacyrecords(result);
        mainfile.write(records.block);
        indexfile.write(records.row);
    });
    mainfile.close();
    indexfile.close();
    return session;
}

Session analysesession(const Settings& settings, const PeakList& peaks, const SessionOptions& options,
                       std::ostream& out) {
    AiryZeros airy{};
    airyroots(airy);
    checksettings(settings, out);
    const int threads = threadcount(options.threads);
    checkpeaks(peaks);
    Session session{resolvesetup(settings, peaks, airy), {}};
    const ModeTable table = preparemodetable(session.setup, airy, threads, out, false);
    session.frames = collect(session.setup, table, airy, threads, options, out, {});
    return session;
}

} // namespace velmora

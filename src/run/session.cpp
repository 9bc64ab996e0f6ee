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

// Reconciles and checks the settings, printing the notices of the overrides they ask for.
void checksettings(const Settings& settings, std::ostream& out) {
    const Reconciled rules = reconcile(settings);
    for (const std::string& text : rules.notices) notice(out, text);
    validatesettings(settings);
}

// The frames of a session, through the run's own frame loop and output.
std::vector<FrameResult> collectframes(const SearchSetup& setup, const ModeTable& table,
                                       const AiryZeros& airy, int threads, const SessionOptions& options,
                                       bool write, std::ostream& out) {
    std::vector<FrameResult> frames;
    frames.reserve(static_cast<std::size_t>(setup.passes));
    FrameOutput output;
    output.write = write;
    output.quiet = options.quiet;
    output.collect = &frames;
    output.poll = options.poll;
    writeframes(setup, table, airy, threads, output, out);
    return frames;
}

} // namespace

TidyRows tidyrows(const FrameResult& result) {
    TidyRows rows;
    FrameRow& row = rows.frame;
    row.frame = result.frame;
    row.status = statusname(result.status);
    row.peaks = result.cmodes;
    row.orders = result.orders;
    wp* terms[] = {&row.radius, &row.m0, &row.m1, &row.m2, &row.m3};
    wp* sds[] = {&row.radius_sd, &row.m0_sd, &row.m1_sd, &row.m2_sd, &row.m3_sd};
    for (std::size_t i = 0; i < std::size(terms); ++i) {
        *terms[i] = i < result.p.size() ? result.p[i] : nan;
        *sds[i] = i < result.sd.size() ? result.sd[i] : nan;
    }
    row.ri_absolute = result.riabsolute;
    row.ri_absolute_sd = result.riabsolutesd;
    row.lambda_ref = result.lambdaref;
    row.radius_m0_corr = result.radiusm0correlation;
    row.rms_residual_nm = result.rmsresidual;
    row.margin = result.margin;
    for (std::size_t i = 0; i < result.peaks.size(); ++i) {
        const PeakResult& peak = result.peaks[i];
        rows.peaks.push_back(PeakRow{
            .frame = result.frame,
            .peak = static_cast<int>(i) + 1,
            .wavelength_obs = peak.listedwavelength,
            .n = peak.mode[0],
            .l = peak.mode[1],
            .pol = std::string(peak.mode[2] == 0 ? "TE" : "TM"),
            .wavelength_calc = peak.wavelengthcalc,
            .residual_nm = peak.residual,
            .linewidth_nm = peak.linewidthwavelength,
            .q = peak.quality,
        });
    }
    return rows;
}

namespace {

// The session of settings and peaks that are read and checked: the setup, the mode table (stored
// only when write is set) and the frames.
Session sessionof(const Settings& settings, const PeakList& peaks, int threads, const SessionOptions& options,
                  bool write, std::ostream& out) {
    AiryZeros airy{};
    airyroots(airy);
    Session session{resolvesetup(settings, peaks, airy), {}};
    const ModeTable table = preparemodetable(session.setup, airy, threads, out, write);
    session.frames = collectframes(session.setup, table, airy, threads, options, write, out);
    return session;
}

} // namespace

Session runsession(const RunOptions& run, const SessionOptions& options, std::ostream& out) {
    const Settings settings = readconfiguration(run);
    checksettings(settings, out);
    const int threads = threadcount(options.threads);
    const PeakList peaks =
        formatinput(settings.path(settings.peaklistname), reconcile(settings).fknown == 1, out);
    return sessionof(settings, peaks, threads, options, options.write, out);
}

Session analysesession(const Settings& settings, const PeakList& peaks, const SessionOptions& options,
                       std::ostream& out) {
    checksettings(settings, out);
    return sessionof(settings, peaks, threadcount(options.threads), options, false, out);
}

} // namespace velmora

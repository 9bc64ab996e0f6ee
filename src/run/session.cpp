#include "run/session.hpp"

#include <cstddef>
#include <iterator>
#include <utility>

namespace velmora {

TidyRows tidyrows(const FrameResult& result) {
    TidyRows rows;
    FrameRow& row = rows.frame;
    row.frame = result.frame;
    row.status = statusname(result.status);
    row.peaks = result.cmodes;
    // A frame without an assignment has no orders, as in the frames table.
    row.orders = result.p.empty() ? notavailable : result.orders;
    wp* terms[] = {&row.radius, &row.m0, &row.m1, &row.m2, &row.m3};
    wp* sds[] = {&row.radius_sd, &row.m0_sd, &row.m1_sd, &row.m2_sd, &row.m3_sd};
    for (std::size_t i = 0; i < std::size(terms); ++i) {
        *terms[i] = i < result.p.size() ? result.p[i] : notavailable;
        *sds[i] = i < result.sd.size() ? result.sd[i] : notavailable;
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

// The session of settings with their peaks (null: the settings' peak list): the run's own preparation
// (the mode table stored only when write is set) and frame loop, every frame collected.
Session sessionof(const Settings& settings, const PeakList* peaks, const SessionOptions& options, bool write,
                  std::ostream& out) {
    Preparation how;
    how.threads = options.threads;
    how.peaks = peaks;
    how.store = write;
    PreparedRun run = preparerun(settings, how, out);
    std::vector<FrameResult> frames;
    frames.reserve(static_cast<std::size_t>(run.plans.run.frames.passes));
    FrameOutput output;
    output.write = write;
    output.quiet = options.quiet;
    output.collect = &frames;
    output.poll = options.poll;
    writeframes(run.plans, run.table, run.threads, output, out);
    return Session{std::move(run.plans), std::move(frames)};
}

} // namespace

Session runsession(const Settings& settings, const SessionOptions& options, std::ostream& out) {
    return sessionof(settings, nullptr, options, options.write, out);
}

Session analysesession(const Settings& settings, const PeakList& peaks, const SessionOptions& options,
                       std::ostream& out) {
    return sessionof(settings, &peaks, options, false, out);
}

} // namespace velmora

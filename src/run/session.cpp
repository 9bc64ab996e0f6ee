#include "run/session.hpp"

#include <cstddef>
#include <utility>

namespace velmora {

namespace {

// The session of settings with their peaks (null: the settings' peak list): the run's own preparation
// (the mode table stored only when write is set) and frame loop, every frame collected.
Session sessionof(const Settings& settings, const PeakList* peaks, const SessionOptions& options, bool write,
                  std::ostream& out) {
    Preparation how;
    how.threads = options.threads;
    how.peaks = peaks;
    how.store = write;
    how.writes = write;
    how.poll = options.poll;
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
    // The fixed false overrides options.write for both the mode table and the results files.
    return sessionof(settings, &peaks, options, false, out);
}

} // namespace velmora

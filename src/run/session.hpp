// A run kept in memory: the configuration of a folder (or a configuration file), or settings and
// peaks given in code, analysed through the driver's parallel frame loop, with every frame result
// collected in frame-loop order, whose values the column schema (readandwrite/columns.hpp) gives as
// the tidy tables' rows. The Python package runs through these calls.
#pragma once

#include "analysis/frame.hpp"
#include "core/inputs.hpp"
#include "run/driver.hpp"
#include "working_precision/working_precision.hpp"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora {

// The frames of a run, in frame-loop order, with the plans they were analysed with.
struct Session {
    Plans plans;
    std::vector<FrameResult> frames;
};

// How a session runs: besides the frame loop's threads and console lines (FrameLoopOptions), the
// files written (with write, the results files as the command writes them and a stored mode table
// with jsw 1; without it none at all), and `poll`, called between frames and between the table
// build's tasks on the thread that started the session, which may throw to end the run early (a
// table whose build it ends is not stored).
struct SessionOptions : FrameLoopOptions {
    bool write = false;
    std::function<void()> poll;
};

// Runs `settings` (a configuration as readconfiguration reads it) with their peak list, through the
// command's own preparation and frame loop: the notices and, unless quiet, the progress lines on
// `out`. Refusals throw InputOutputError with the message the command prints.
Session runsession(const Settings& settings, const SessionOptions& options, std::ostream& out);

// Analyses `peaks` with `settings`, as a run of a configuration would; nothing is written
// (options.write is not used).
Session analysesession(const Settings& settings, const PeakList& peaks, const SessionOptions& options,
                       std::ostream& out);

} // namespace velmora

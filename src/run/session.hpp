// A run kept in memory: the configuration of a folder (or a configuration file), or settings and
// peaks given in code, analysed through the driver's parallel frame loop, with every frame result
// collected in frame-loop order and turned into the rows of the tidy tables. The Python package runs
// through these calls.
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

// One row of the frames table: the frame, its status name, its number of peaks and of distinct mode
// orders assigned, the fitted parameters and the quality of the fit. A value the frame does not
// have (no assignment, no fit, a term beyond k, a quantity not computed) is NaN, as the table leaves
// its field empty.
struct FrameRow {
    int frame = 0;
    std::string status;
    int peaks = 0;
    wp orders = 0;
    wp radius, radius_sd, m0, m0_sd, m1, m1_sd, m2, m2_sd, m3, m3_sd;
    wp ri_absolute, ri_absolute_sd, lambda_ref, radius_m0_corr, rms_residual_nm, margin;
};

// One row of the peaks table: the peak (from 1, in the frame's order), its observed vacuum
// wavelength, its mode, the calculated wavelength, the signed residual observed - calculated, the
// full linewidth and the quality factor calculated wavelength / linewidth.
struct PeakRow {
    int frame = 0, peak = 0;
    wp wavelength_obs = 0;
    int n = 0, l = 0;
    std::string pol;
    wp wavelength_calc = 0, residual_nm = 0, linewidth_nm = 0, q = 0;
};

struct TidyRows {
    FrameRow frame;
    std::vector<PeakRow> peaks;
};

// The rows of a frame result, the values of the tables BASE-frames.csv and BASE-peaks.csv
// (readandwrite/tables.hpp) as numbers.
TidyRows tidyrows(const FrameResult& result);

// The frames of a run, in frame-loop order, with the plans they were analysed with.
struct Session {
    Plans plans;
    std::vector<FrameResult> frames;
};

// How a session runs: besides the frame loop's threads and console lines (FrameLoopOptions), the
// files written (with write, the results files as the command writes them and a stored mode table
// with jsw 1; without it none at all), and `poll`, called between frames on the thread that started
// the session, which may throw to end the run early.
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

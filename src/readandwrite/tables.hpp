// The two tidy tables of a run, beside the legacy results files: BASE-frames.csv with one row per
// selected frame, and BASE-peaks.csv with one row per peak of every frame that has an assignment.
// The writers only format: every value comes from the frame result.
//
// Format: comma-separated values with a header row of fixed lower-case column names, numbers in
// their shortest text that reads back as the same double ("5010.2234", "1.6e-05", with a "." point),
// an empty field for a value that is not available or not a number, no separator after the last
// field, and LF line ends.
//
// BASE-frames.csv: frame, status, peaks (count), orders (distinct mode orders assigned), radius,
// radius_sd, m0, m0_sd, m1, m1_sd, m2, m2_sd, m3, m3_sd (all four RI terms, empty beyond k),
// ri_absolute, ri_absolute_sd, lambda_ref, radius_m0_corr, rms_residual_nm, margin.
// BASE-peaks.csv: frame, peak (its place in the frame, from 1), wavelength_obs (as listed), n, l,
// pol (TE or TM), wavelength_calc, residual_nm (observed - calculated), linewidth_nm, q.
#pragma once

#include "analysis/frame.hpp"

#include <string>

namespace velmora {

// The header rows, LF included.
std::string framestableheader();
std::string peakstableheader();

// The frame's row of BASE-frames.csv, and its rows of BASE-peaks.csv (none without an
// assignment), LF included.
std::string framestablerow(const FrameResult& result);
std::string peakstablerows(const FrameResult& result);

// Creates both tables afresh with their header rows. Failures throw InputOutputError naming the file.
void writetableheaders(const std::string& framesname, const std::string& peaksname);

} // namespace velmora

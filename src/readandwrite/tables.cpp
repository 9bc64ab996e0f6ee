/*
 * Builds the rows of the two comma-separated tables and creates the files with their header rows.
 * The row functions return text and write nothing themselves. Each row starts with the bare frame
 * number, and the field overloads then put a comma before every further value, so no row ends in a
 * stray separator. The order of the field calls must match the header strings by hand.
 */
#include "readandwrite/tables.hpp"

#include "readandwrite/freeform.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace velmora {

namespace {

// A field: the shortest round-trip text of the value, empty for NaN.
void field(std::string& row, wp value) {
    // The comma comes before the NaN test, so that an empty field still holds its column.
    row.push_back(',');
    if (std::isnan(value)) return;
    // The longest shortest-form double has 24 characters, as in -1.7976931348623157e+308, so the
    // error code of to_chars needs no test.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    row.append(buffer, end);
}

void field(std::string& row, int value) {
    row.push_back(',');
    row += std::to_string(value);
}

void field(std::string& row, const char* text) {
    row.push_back(',');
    // The text goes in without quoting, so it must hold no comma, quote or line end.
    row += text;
}

} // namespace

std::string framestableheader() {
    return "frame,status,peaks,orders,radius,radius_sd,m0,m0_sd,m1,m1_sd,m2,m2_sd,m3,m3_sd,ri_absolute,"
           "ri_absolute_sd,lambda_ref,radius_m0_corr,rms_residual_nm,margin\n";
}

std::string peakstableheader() {
    return "frame,peak,wavelength_obs,n,l,pol,wavelength_calc,residual_nm,linewidth_nm,q\n";
}

std::string framestablerow(const FrameResult& result) {
    std::string row = std::to_string(result.frame);
    field(row, statusname(result.status));
    field(row, result.cmodes);
    // The parameters decide, not the status: a failed frame that has them still gets a full row.
    // Here 3 fields and 17 commas make up the 20 columns of the header.
    if (result.p.empty()) {
        // No assignment: nothing but the frame, its status and its number of peaks.
        row += std::string(17, ',');
        row.push_back('\n');
        return row;
    }
    field(row, result.orders);
    for (std::size_t i = 0; i < 5; ++i) {
        // With p of three values (radius, m0, m1) the passes for i = 3 and 4 leave the m2 and m3
        // columns empty. The size tests come before the reads, and sd may be shorter than p.
        const bool has = i < result.p.size();
        field(row, has ? result.p[i] : notavailable);
        field(row, has && i < result.sd.size() ? result.sd[i] : notavailable);
    }
    for (wp value : {result.riabsolute, result.riabsolutesd, result.lambdaref, result.radiusm0correlation,
                     result.rmsresidual, result.margin})
        field(row, value);
    row.push_back('\n');
    return row;
}

std::string peakstablerows(const FrameResult& result) {
    std::string rows;
    int number = 0;
    for (const PeakResult& peak : result.peaks) {
        const auto [n, l, t] = peak.mode;
        rows += std::to_string(result.frame);
        field(rows, ++number);
        field(rows, peak.listedwavelength);
        field(rows, n);
        field(rows, l);
        field(rows, t == 0 ? "TE" : "TM");
        for (wp value : {peak.wavelengthcalc, peak.residual, peak.linewidthwavelength, peak.quality})
            field(rows, value);
        rows.push_back('\n');
    }
    return rows;
}

void writetableheaders(const std::string& framesname, const std::string& peaksname) {
    RecordFile frames(framesname, RecordFile::Mode::create);
    frames.write(framestableheader());
    frames.close();
    RecordFile peaks(peaksname, RecordFile::Mode::create);
    peaks.write(peakstableheader());
    peaks.close();
}

} // namespace velmora

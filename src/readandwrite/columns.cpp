#include "readandwrite/columns.hpp"

namespace velmora {

namespace {

// Entry i of p or of sd: the radius (0) and the RI terms m0 .. m3 (1 .. 4), NaN beyond k and for a
// frame without an assignment.
template <std::size_t i> wp term(const FrameResult& r) {
    return i < r.p.size() ? r.p[i] : notavailable;
}
template <std::size_t i> wp termsd(const FrameResult& r) {
    return i < r.sd.size() ? r.sd[i] : notavailable;
}

// A peak without a mode (flagged unassigned or outside_table) has no mode number, order or
// polarization.
bool hasmode(const FramePeak& s) {
    return s.peak().flag != PeakFlag::unassigned && s.peak().flag != PeakFlag::outside_table;
}

std::string polarization(const FramePeak& s) {
    return !hasmode(s) ? "" : s.peak().mode[2] == 0 ? "TE" : "TM";
}

// The frame comes first in both tables: joining the pieces of a run and reading the tables back
// find each row's frame there. Later columns go at the end of a list, so that scripts reading the
// columns by position keep working.
const FrameColumn framecolumnlist[] = {
    {"frame", ColumnKind::integer, "", [](const FrameResult& r) { return wp(r.frame); }},
    {"status", ColumnKind::text, "", nullptr,
     [](const FrameResult& r) { return std::string(statusname(r.status)); }},
    {"peaks", ColumnKind::integer, "", [](const FrameResult& r) { return wp(r.cmodes); }},
    // A frame without an assignment has no mode orders.
    {"orders", ColumnKind::integer, "",
     [](const FrameResult& r) { return r.p.empty() ? notavailable : wp(r.orders); }},
    {"radius", ColumnKind::real, "length", term<0>},
    {"radius_sd", ColumnKind::real, "length", termsd<0>},
    {"m0", ColumnKind::real, "", term<1>},
    {"m0_sd", ColumnKind::real, "", termsd<1>},
    {"m1", ColumnKind::real, "length (Cauchy form: length^2)", term<2>},
    {"m1_sd", ColumnKind::real, "length (Cauchy form: length^2)", termsd<2>},
    {"m2", ColumnKind::real, "length^2 (Cauchy form: length^4)", term<3>},
    {"m2_sd", ColumnKind::real, "length^2 (Cauchy form: length^4)", termsd<3>},
    {"m3", ColumnKind::real, "length^3 (Cauchy form: length^6)", term<4>},
    {"m3_sd", ColumnKind::real, "length^3 (Cauchy form: length^6)", termsd<4>},
    {"ri_absolute", ColumnKind::real, "", [](const FrameResult& r) { return r.riabsolute; }},
    {"ri_absolute_sd", ColumnKind::real, "", [](const FrameResult& r) { return r.riabsolutesd; }},
    {"lambda_ref", ColumnKind::real, "length", [](const FrameResult& r) { return r.lambdaref; }},
    {"radius_m0_corr", ColumnKind::real, "", [](const FrameResult& r) { return r.radiusm0correlation; }},
    {"rms_residual_nm", ColumnKind::real, "length", [](const FrameResult& r) { return r.rmsresidual; }},
    {"margin", ColumnKind::real, "", [](const FrameResult& r) { return r.margin; }},
    {"reason", ColumnKind::text, "", nullptr, [](const FrameResult& r) { return reasontext(r.reasons); }},
    // Counted only for a frame with an assignment, as its fitted values are.
    {"peaks_left_out", ColumnKind::integer, "",
     [](const FrameResult& r) { return r.p.empty() ? notavailable : wp(r.peaksleftout); }},
    {"chi2_reduced", ColumnKind::real, "", [](const FrameResult& r) { return r.chi2reduced; }},
};

const PeakColumn peakcolumnlist[] = {
    {"frame", ColumnKind::integer, "", [](const FramePeak& s) { return wp(s.frame.frame); }},
    {"peak", ColumnKind::integer, "", [](const FramePeak& s) { return wp(s.index + 1); }},
    {"wavelength_obs", ColumnKind::real, "length",
     [](const FramePeak& s) { return s.peak().listedwavelength; }},
    {"n", ColumnKind::integer, "",
     [](const FramePeak& s) { return hasmode(s) ? wp(s.peak().mode[0]) : notavailable; }},
    {"l", ColumnKind::integer, "",
     [](const FramePeak& s) { return hasmode(s) ? wp(s.peak().mode[1]) : notavailable; }},
    {"pol", ColumnKind::text, "", nullptr, polarization},
    {"wavelength_calc", ColumnKind::real, "length",
     [](const FramePeak& s) { return s.peak().wavelengthcalc; }},
    {"residual_nm", ColumnKind::real, "length", [](const FramePeak& s) { return s.peak().residual; }},
    {"linewidth_nm", ColumnKind::real, "length",
     [](const FramePeak& s) { return s.peak().linewidthwavelength; }},
    {"q", ColumnKind::real, "", [](const FramePeak& s) { return s.peak().quality; }},
    {"flag", ColumnKind::text, "", nullptr,
     [](const FramePeak& s) { return std::string(flagname(s.peak().flag)); }},
};

template <typename Source> Table emptytable(std::span<const Column<Source>> schema) {
    Table table;
    for (const Column<Source>& column : schema) table.columns.push_back({column.name, column.kind});
    return table;
}

template <typename Source>
void addrow(Table& table, std::span<const Column<Source>> schema, const Source& row) {
    for (std::size_t c = 0; c < schema.size(); ++c) {
        if (schema[c].kind == ColumnKind::text)
            table.columns[c].texts.push_back(schema[c].text(row));
        else
            table.columns[c].numbers.push_back(schema[c].number(row));
    }
    ++table.rows;
}

} // namespace

const char* kindname(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::integer:
        return "integer";
    case ColumnKind::real:
        return "real";
    case ColumnKind::text:
        return "text";
    }
    return "";
}

std::span<const FrameColumn> framecolumns() {
    return framecolumnlist;
}

std::span<const PeakColumn> peakcolumns() {
    return peakcolumnlist;
}

const TableColumn* Table::column(std::string_view name) const {
    for (const TableColumn& c : columns)
        if (c.name == name) return &c;
    return nullptr;
}

Table framestable(std::span<const FrameResult> results) {
    Table table = emptytable(framecolumns());
    for (const FrameResult& result : results) addrow(table, framecolumns(), result);
    return table;
}

Table peakstable(std::span<const FrameResult> results) {
    Table table = emptytable(peakcolumns());
    for (const FrameResult& result : results)
        for (std::size_t i = 0; i < result.peaks.size(); ++i)
            addrow(table, peakcolumns(), FramePeak{result, i});
    return table;
}

} // namespace velmora

/*
 * Formats the result of one frame as text in two shapes: a labelled block with the parameters, the
 * midpoint, a table of peaks and the mean errors, and a single row with the frame's summary
 * numbers. Each record is built by chaining fields and tabs on a FreeFormRecord and finished by
 * line(), whose text is appended to the block or becomes the row. The numbers are taken from the
 * result as they are; nothing is computed here.
 */
#include "readandwrite/results.hpp"

#include "readandwrite/freeform.hpp"

#include <cstddef>
#include <iterator>

namespace velmora {

LegacyRecords legacyrecords(const FrameResult& result) {
    LegacyRecords records;
    std::string& block = records.block;
    block += FreeFormRecord().text("Frame:").tab().number(result.frame).line();
    block += FreeFormRecord().text("Parameters (radius, m0, m1, ...)").line();
    // Each value is followed by a tab, the last one included; an empty p gives a record without
    // fields.
    FreeFormRecord parameters;
    for (wp value : result.p) parameters.number(value).tab();
    block += parameters.line();
    block += FreeFormRecord().line();
    block += FreeFormRecord()
                 .text("Midpoint -- Wavenumber:")
                 .tab()
                 .number(result.midpointwavenumber)
                 .tab()
                 .text("Wavelength:")
                 .tab()
                 .number(result.midpointwavelength)
                 .line();
    block += FreeFormRecord().line();
    block += FreeFormRecord().text("Mode assignment").line();
    // The order is tied to the rows below: mode number, order and polarization, then the ten
    // numbers in the order of the inner loop's list. A column added or moved in one place has to
    // change in the other.
    static constexpr const char* headings[] = {"Mode number",
                                               "Mode order",
                                               "Polarization",
                                               "Wavenumber (Obs.)",
                                               "Wavenumber (Calc.)",
                                               "Error",
                                               "Wavelength (Obs.)",
                                               "Wavelength (Calc.)",
                                               "Error",
                                               "RI",
                                               "Relative RI",
                                               "Linewidth (wavenumber)",
                                               "Linewidth (wavelength)"};
    // Tabs between the headings only; the rows below end with a tab.
    FreeFormRecord headingline;
    headingline.text(headings[0]);
    for (std::size_t i = 1; i < std::size(headings); ++i) headingline.tab().text(headings[i]);
    block += headingline.line();

    // The peaks the fit left out are absent from the block.
    for (const PeakResult& peak : result.peaks) {
        // If every peak is flagged, the table keeps its heading line and has no rows.
        if (peak.flag != PeakFlag::none) continue;
        const auto [n, l, t] = peak.mode;
        FreeFormRecord row;
        // Zero is written as TE and any other t as TM.
        row.number(n).tab().number(l).tab().text(t == 0 ? "TE" : "TM").tab();
        for (wp value : {peak.wavenumberobs, peak.wavenumbercalc, peak.wavenumbererror, peak.wavelengthobs,
                         peak.wavelengthcalc, peak.wavelengtherror, peak.ri, peak.relri,
                         peak.linewidthwavenumber, peak.linewidthwavelength})
            row.number(value).tab();
        block += row.line();
    }
    block += FreeFormRecord().line();
    block += FreeFormRecord()
                 .text("Mean error squared -- Wavenumber^2:")
                 .tab()
                 .number(result.meanerrorwavenumber)
                 .tab()
                 .text("Wavelength^2:")
                 .tab()
                 .number(result.meanerrorwavelength)
                 .line();
    block += FreeFormRecord().line();

    // The row has no labels, so the position of a field depends on the number of parameters: with
    // three of them the midpoint wavenumber is field 5 and the record has 8 fields.
    FreeFormRecord row;
    row.number(result.frame).tab();
    for (wp value : result.p) row.number(value).tab();
    row.number(result.midpointwavenumber).tab().number(result.midpointwavelength).tab();
    row.number(result.meanerrorwavenumber).tab().number(result.meanerrorwavelength).tab();
    records.row = row.line();
    return records;
}

} // namespace velmora

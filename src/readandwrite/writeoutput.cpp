#include "readandwrite/results.hpp"

#include "analysis/rifunctions.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/readinput.hpp"
#include "resonances/mieres.hpp"

#include <cmath>
#include <iterator>

namespace velmora {

namespace {

constexpr wp twopi = 6.283185307179586;

} // namespace

void writeoutput(const std::string& outputname, const std::string& altoutputname, int cframe, int cmodes,
                 std::span<const wp> p, int k, std::span<const ModeAssignment> modeset, std::span<wp> vexp,
                 const AiryZeros& airy, wp v0, int fcau, const std::vector<wp>& medri, int ks) {
    const int size = k + 2;
    const wp v0t = midpoint(v0, vexp, cmodes);
    wp tver = 0;
    wp twer = 0;

    RecordFile mainfile(outputname, RecordFile::Mode::append);
    mainfile.write(FreeFormRecord().text("Frame:").tab().number(cframe));
    mainfile.write(FreeFormRecord().text("Parameters (radius, m0, m1, ...)"));
    FreeFormRecord parameters;
    for (int i = 0; i < size; ++i) parameters.number(p[i]).tab();
    mainfile.write(parameters);
    mainfile.write(FreeFormRecord());
    mainfile.write(FreeFormRecord()
                       .text("Midpoint -- Wavenumber:")
                       .tab()
                       .number(v0t)
                       .tab()
                       .text("Wavelength:")
                       .tab()
                       .number(1 / v0t));
    mainfile.write(FreeFormRecord());
    mainfile.write(FreeFormRecord().text("Mode assignment"));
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
    mainfile.write(headingline);

    const wp a = p[0];
    for (int i = 0; i < cmodes; ++i) {
        const auto [n, l, t] = modeset[i];
        const wp relri = fri(p, k, vexp[i], v0t, fcau);
        const cwp z = mieres(n, airy[l], relri, t);
        const wp x = z.real();
        const wp y = z.imag();
        const wp d = twopi * a;
        wp v = x / d;
        const wp vm = (x + y) / d;
        const wp vp = (x - y) / d;
        // The observed and calculated wavenumbers go back from the medium scale by
        // the medium RI at the stored value; the linewidths use the medium RI at
        // the converted one.
        const wp ns1 = ris(medri, ks, vexp[i]);
        const wp cri = relri * ns1;
        v = v / ns1;
        vexp[i] = vexp[i] / ns1;
        const wp ver = std::fabs(vexp[i] - v);
        const wp wer = std::fabs(1 / vexp[i] - 1 / v);
        const wp ns2 = ris(medri, ks, vexp[i]);
        const wp lwv = (vp - vm) / ns2;
        const wp lww = (1 / vm - 1 / vp) * ns2;

        FreeFormRecord row;
        row.number(n).tab().number(l).tab().text(t == 0 ? "TE" : "TM").tab();
        for (wp value : {vexp[i], v, ver, 1 / vexp[i], 1 / v, wer, cri, relri, lwv, lww})
            row.number(value).tab();
        mainfile.write(row);
        tver = ver * ver + tver;
        twer = wer * wer + twer;
    }
    tver = tver / cmodes;
    twer = twer / cmodes;

    mainfile.write(FreeFormRecord());
    mainfile.write(FreeFormRecord()
                       .text("Mean error squared -- Wavenumber^2:")
                       .tab()
                       .number(tver)
                       .tab()
                       .text("Wavelength^2:")
                       .tab()
                       .number(twer));
    mainfile.write(FreeFormRecord());
    mainfile.close();

    RecordFile indexfile(altoutputname, RecordFile::Mode::append);
    FreeFormRecord row;
    row.number(cframe).tab();
    for (int i = 0; i < size; ++i) row.number(p[i]).tab();
    row.number(v0t).tab().number(1 / v0t).tab().number(tver).tab().number(twer).tab();
    indexfile.write(row);
    indexfile.close();
}

} // namespace velmora

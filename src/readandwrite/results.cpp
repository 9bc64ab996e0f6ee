/*
 * Formats the headers of the two legacy results files and the console lines of a run. writeheaders
 * takes both header texts from legacyheaders and puts them on disk, one file after the other. The
 * line functions touch no file: frameline picks its sentence from the status of one frame, while
 * statusesline and summaryline work from counts the caller has gathered. Nothing is kept between
 * calls.
 */
#include "readandwrite/results.hpp"

#include "readandwrite/freeform.hpp"

#include <cstddef>

namespace velmora {

LegacyHeaders legacyheaders(int k, const ModeRanges& modes, const Medium& medium) {
    LegacyHeaders headers;
    FreeFormRecord heading;
    heading.text("Frame").tab().text("Radius").tab();
    // One column label for each coefficient, both ends included: k = 2 gives m0, m1 and m2. The
    // index is added to '0' as a single character, so the labels are right for k up to 9.
    for (int i = 0; i <= k; ++i) heading.text("m").text(std::string(1, static_cast<char>('0' + i))).tab();
    heading.text("Midpoint wavenumber").tab().text("Midpoint wavelength").tab();
    heading.text("Mean error wavenumber^2").tab().text("Mean error wavelength^2");
    headers.index = heading.line();

    std::string& main = headers.main;
    main += FreeFormRecord()
                .text("Note: to change the RI function into one of wavelength replace v with 1/wavelength.")
                .line();
    main += FreeFormRecord().text("The RI function is the relative RI of the sphere.").line();
    main += FreeFormRecord().line();
    main +=
        FreeFormRecord().text("The RI of the medium (the terms in ms0 + ms1*v + ... + msk0*v^k0):").line();
    FreeFormRecord terms;
    // The coefficients stand in the order of the medium's list, each followed by a tab, the last
    // one too.
    for (wp coefficient : medium.coefficients) terms.number(coefficient).tab();
    main += terms.line();
    main += FreeFormRecord().line();
    main += FreeFormRecord().text("Mode range during search").line();
    // Both ends of the range are included, so orders 1 to 3 give three lines, and minl above maxl
    // gives none. The mode-number limits are asked for anew for each order, as they may differ
    // between orders.
    for (int l = modes.minl; l <= modes.maxl; ++l) {
        main += FreeFormRecord()
                    .text("l =")
                    .tab()
                    .number(l)
                    .tab()
                    .text("n =")
                    .tab()
                    .number(modes.lowest(l))
                    .tab()
                    .text("to")
                    .tab()
                    .number(modes.highest(l))
                    .line();
    }
    main += FreeFormRecord().line();
    return headers;
}

void writeheaders(const std::string& outputname, const std::string& altoutputname, int k,
                  const ModeRanges& modes, const Medium& medium) {
    // Both texts are complete before either file is created, so an exception while formatting
    // leaves both files as they were.
    const LegacyHeaders headers = legacyheaders(k, modes, medium);
    // The index-and-radius file comes first, so that when it fails the main file stays untouched.
    RecordFile indexfile(altoutputname, RecordFile::Mode::create);
    indexfile.write(headers.index);
    // Closed before the main file is created, so that an error thrown by the close also leaves the
    // main file untouched.
    indexfile.close();
    RecordFile mainfile(outputname, RecordFile::Mode::create);
    mainfile.write(headers.main);
    mainfile.close();
}

std::string frameline(const FrameResult& result, int nframes, wp seconds) {
    // A live run has no frame count to give.
    const std::string frame =
        "Frame: " + freeformtext(result.frame) + (nframes > 0 ? " of " + freeformtext(nframes) : "");
    // Only ok leaves the switch and reaches the last return; the other cases return their own
    // sentence. The time appears for ok and ambiguous alone, so `seconds` has no effect on the
    // rest.
    switch (result.status) {
    case FrameStatus::too_few_peaks:
        return frame + " had too few modes for the chosen RI function.\r\n";
    case FrameStatus::no_assignment:
        return frame + " found no mode assignment in the search ranges.\r\n";
    // The reasons are bit flags and several can be set at once. Not_converged without not_finite
    // gives the convergence message; with both set, or neither, the frame is reported as having no
    // finite radius and RI.
    case FrameStatus::fit_failed:
        // A fit stopped at its limit of passes may well have finite values; they are not to be used.
        if ((result.reasons & static_cast<Reasons>(Reason::not_converged)) &&
            !(result.reasons & static_cast<Reasons>(Reason::not_finite)))
            return frame + " gave a fit that did not converge.\r\n";
        return frame + " gave no finite radius and RI.\r\n";
    case FrameStatus::out_of_range:
        return frame + " gave a radius or RI outside the search ranges.\r\n";
    case FrameStatus::ambiguous:
        return frame + " is ambiguous (" + reasontext(result.reasons) + "), completed in " +
               timetext(seconds) + " seconds.\r\n";
    case FrameStatus::ok:
        break;
    }
    return frame + " was completed in " + timetext(seconds) + " seconds.\r\n";
}

// The position in `counts` is cast straight to FrameStatus, so the caller must index the counts by
// the enumerators' values.
std::string statusesline(std::span<const int> counts) {
    std::string line = "Statuses:";
    bool first = true;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] == 0) continue;
        line +=
            (first ? " " : ", ") + freeformtext(counts[s]) + " " + statusname(static_cast<FrameStatus>(s));
        // Cleared only once a status has been printed, so zero counts at the front leave no stray
        // comma.
        first = false;
    }
    return line + ".\r\n";
}

std::string summaryline(int invalid, int selected) {
    return freeformtext(invalid) + " of " + freeformtext(selected) + " frames have no valid result.\r\n";
}

} // namespace velmora

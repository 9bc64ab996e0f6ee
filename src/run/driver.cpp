#include "run/driver.hpp"

#include "analysis/frame.hpp"
#include "core/errors.hpp"
#include "core/inputs.hpp"
#include "core/numbers.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/modetablefile.hpp"
#include "readandwrite/readinput.hpp"
#include "readandwrite/results.hpp"
#include "run/buildmodetable.hpp"

#include <new>
#include <string>

#include <sys/resource.h>

namespace velmora {

wp processortime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long long user = static_cast<long long>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec;
    const long long system = static_cast<long long>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec;
    return static_cast<wp>(user) / 1e6 + static_cast<wp>(system) / 1e6;
}

ModeTable preparemodetable(const SearchSetup& setup, const AiryZeros& airy, std::ostream& out) {
    const auto [nlow, nhigh] = setup.modes.span();
    ModeTable table(setup.ri.count, setup.modes.minl, setup.modes.maxl, nlow, nhigh);
    if (setup.fred == 1) notice(out, "Using reduced search.");
    if (setup.jsw == 0 || setup.jsw == 1) {
        buildmodetable(table, setup.ri.min, setup.ri.step, setup.modes, airy, out);
        if (setup.jsw == 1) jswreadwrite(1, table, setup.modes, setup.ri.count, setup.modetablename);
    } else {
        jswreadwrite(2, table, setup.modes, setup.ri.count, setup.modetablename);
        checkmodetable(table, setup.modes, setup.ri.count, setup.ri.min, setup.ri.step, airy,
                       setup.modetablename);
    }
    return table;
}

void runframes(const SearchSetup& setup, const ModeTable& modetable, const AiryZeros& airy,
               std::ostream& out) {
    for (int pass = 0; pass < setup.passes; ++pass) {
        const int cframe = framenumber(setup, pass);
        const wp t1 = processortime();
        const FrameResult result = analyseframe(setup, modetable, airy, framepeaks(setup, cframe));
        switch (result.status) {
        case FrameStatus::too_few_peaks:
            writestatus(cframe, setup.finalframe, -1, out);
            break;
        case FrameStatus::no_assignment:
            out << noassignmentline(cframe, setup.finalframe) << std::flush;
            break;
        case FrameStatus::ok:
            writeoutput(setup.outputname, setup.altoutputname, result);
            writestatus(cframe, setup.finalframe, processortime() - t1, out);
            break;
        }
    }
}

int runvelmora(std::ostream& out, std::ostream& err) {
    try {
        AiryZeros airy{};
        airyroots(airy);
        const Settings settings = readinput("parameters.in", "advanced.in");
        const Reconciled rules = reconcile(settings);
        for (const std::string& text : rules.notices) notice(out, text);
        validatesettings(settings);
        const PeakList peaks = formatinput(settings.peaklistname, rules.fknown == 1, out);
        const SearchSetup setup = resolvesetup(settings, peaks, airy);
        const ModeTable table = preparemodetable(setup, airy, out);
        // The headers replace the previous run's results only once the table is there, so that a
        // refused stored table leaves them as they were.
        writeheaders(setup.outputname, setup.altoutputname, setup.k, setup.modes, setup.medri, setup.ks);
        runframes(setup, table, airy, out);
        out.flush();
        return 0;
    } catch (const InputOutputError& error) {
        out.flush();
        err << error.what() << "\r\n";
        return 2;
    } catch (const MemoryError& error) {
        out.flush();
        err << "velmora: out of memory: " << error.what() << "\r\n";
        return 1;
    } catch (const std::bad_alloc&) {
        out.flush();
        err << "velmora: out of memory\r\n";
        return 1;
    }
}

} // namespace velmora

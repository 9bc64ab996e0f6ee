// velmora as a library: one frame analysed from arrays in memory, without any file.
//
// The peaks are those a droplet of 3000 nm radius and relative RI 1.33 in air shows between 580 and
// 640 nm (mode order 1, both polarizations), computed from the particle model itself. The settings
// are filled in code, resolved with the peaks into the plans of a run, the mode table is built for
// them, and the frame is analysed; the program prints the fitted radius and RI and the assignment.
//
//     build/example_frame_from_arrays
#include "analysis/frame.hpp"
#include "core/inputs.hpp"
#include "core/threads.hpp"
#include "resonances/spheremodel.hpp"
#include "run/driver.hpp"
#include "run/plan.hpp"

#include <cstdio>
#include <exception>
#include <sstream>

int main() {
    using namespace velmora;
    try {
        const DielectricSphere sphere;

        // The measured frame: vacuum wavelengths in nm.
        PeakList peaks;
        peaks.source = "frame from arrays";
        for (int n = 20; n <= 40; ++n)
            for (int t = 0; t <= 1; ++t) {
                const double wavelength = 6.283185307179586 * 3000 / sphere.peak({n, 1, t}, 1.33);
                if (wavelength < 580 || wavelength > 640) continue;
                peaks.frame.push_back(1);
                peaks.wavelength.push_back(wavelength);
                peaks.line.push_back(static_cast<int>(peaks.line.size()) + 1);
            }

        // The search: radius 2950..3050 nm, sphere RI 1.30..1.36 in air, a constant RI (k 0), order 1.
        Settings settings;
        settings.peaklistname = peaks.source;
        settings.basename = "unused";
        settings.sframe = 1, settings.fframe = -1, settings.iframe = 1;
        settings.minrad = 2950, settings.maxrad = 3050, settings.irad = 1;
        settings.minri = 1.30, settings.maxri = 1.36, settings.iri = 0.002;
        settings.mindis = 0, settings.maxdis = 0, settings.idis = 1;
        settings.minl = 1, settings.maxl = 1;
        settings.k = 0;
        settings.lambda0 = -1;
        settings.ks = 0;
        settings.medri = {1.0};

        const Plans plans = resolveplans(settings, peaks);
        std::ostringstream notices;
        const ModeTable table = preparemodetable(plans, threadcount(0), notices);
        const FrameResult result = analyseframe(plans.search, table, plans.search.peaks.of(1));
        if (result.status != FrameStatus::ok) {
            std::fprintf(stderr, "frame from arrays: the frame has no result\n");
            return 1;
        }
        std::printf("radius %.6f nm, relative RI %.9f\n", result.p[0], result.p[1]);
        for (const PeakResult& peak : result.peaks)
            std::printf("  %8.3f nm  n %d  l %d  %s\n", peak.wavelengthobs, peak.mode[0], peak.mode[1],
                        peak.mode[2] == 0 ? "TE" : "TM");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame from arrays: %s\n", error.what());
        return 2;
    }
}

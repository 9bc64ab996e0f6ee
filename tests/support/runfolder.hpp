// A generated run folder of tests/data (parameter files, peak list, exact peaks with their modes,
// truth) analysed frame by frame through the library, as the program analyses it.
#pragma once

#include "analysis/frame.hpp"
#include "analysis/setup.hpp"
#include "readandwrite/formatinput.hpp"
#include "run/driver.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {

struct AnalysedFolder {
    SearchSetup setup;
    std::vector<FrameResult> frames; // frames 1 .. nframes
};

inline AnalysedFolder analysefolder(const std::string& folder) {
    const AiryZeros airy = airyzeros();
    RunOptions options;
    options.folder = folder;
    const Settings settings = readconfiguration(options);
    std::ostringstream console;
    const PeakList peaks = formatinput(settings.path(settings.peaklistname), false, console);
    AnalysedFolder analysed;
    analysed.setup = resolvesetup(settings, peaks, airy);
    const ModeTable table = preparemodetable(analysed.setup, airy, 4, console);
    analysed.frames.resize(static_cast<std::size_t>(analysed.setup.nframes));
    // The frames are independent; the run analyses them on every thread, and so does this.
#pragma omp parallel for schedule(dynamic, 1) num_threads(4)
    for (int f = 1; f <= analysed.setup.nframes; ++f)
        analysed.frames[static_cast<std::size_t>(f) - 1] =
            analyseframe(analysed.setup, table, airy, framepeaks(analysed.setup, f));
    return analysed;
}

// The true modes of the frames in peaks-exact.txt (frame, wavelength, n, l, t), in peak order.
inline std::map<int, std::vector<ModeAssignment>> exactmodes(const std::string& folder) {
    std::map<int, std::vector<ModeAssignment>> modes;
    std::ifstream in(folder + "/peaks-exact.txt");
    int frame;
    double wavelength;
    ModeAssignment mode;
    while (in >> frame >> wavelength >> mode[0] >> mode[1] >> mode[2]) modes[frame].push_back(mode);
    return modes;
}

// The true radius and RI terms of every frame in truth.txt, its lines starting with "#" skipped.
inline std::map<int, std::vector<wp>> truthtable(const std::string& folder) {
    std::map<int, std::vector<wp>> truth;
    std::ifstream in(folder + "/truth.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int frame;
        fields >> frame;
        wp value;
        while (fields >> value) truth[frame].push_back(value);
    }
    return truth;
}

} // namespace velmora::testing

// A generated run folder of tests/data (parameter files, peak list, exact peaks with their modes,
// truth) analysed through the library as the program analyses it, and its exact modes and truth.
#pragma once

#include "run/driver.hpp"
#include "run/session.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {

// The folder's run through the program's own preparation and frame loop, on four threads and
// quietly: the set-up and the frames in run order (frames 1 .. nframes for the folders' selection).
using AnalysedFolder = Session;

inline AnalysedFolder analysefolder(const std::string& folder) {
    RunOptions run;
    run.folder = folder;
    SessionOptions options;
    options.threads = 4;
    options.quiet = true;
    std::ostringstream console;
    return runsession(readconfiguration(run), options, console);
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

// The plan of a run besides its analysis: which frames it analyses, where its results go and how it
// gets its mode table. Resolved together with the analysis plan, once, from the settings and the
// peak list.
#pragma once

#include "analysis/plan.hpp"
#include "core/inputs.hpp"
#include "readandwrite/runidentity.hpp"

#include <string>
#include <vector>

namespace velmora {

// How a run gets its mode table: built for the run alone, built and stored in the mode-table file,
// or loaded from there and proven.
enum class TableMode { build, store, load };

// The four results files of a run: the main results file (base name + ".txt", cut to the legacy
// width where the settings ask for it), the index-and-radius file (+ "-IndexAndRadius.txt") and the
// two tables (+ "-frames.csv", + "-peaks.csv", never cut), each as the run opens it; the peaks a
// run finds in its spectra (+ "-found-peaks.csv", written only by such a run); beside them the lock
// of the results set (+ ".lock") and the file that tells which run wrote them (+ "-run.info"), both
// never cut.
struct ResultsNames {
    std::string main, index, frames, peaks, foundpeaks;
    std::string lock, run;
};

struct RunPlan {
    FrameLoop frames;
    ResultsNames results;
    // What identifies the run, for the run file of its results.
    RunIdentity identity;
    TableMode table = TableMode::build;
    std::string modetable; // the stored mode table's file, as the run opens it
    // The settings ask for the reduced search: its notice precedes the table build, also where the
    // peak list's known assignments take its place.
    bool reducednotice = false;
    // The peaks a run found in its spectra, to be written to results.foundpeaks once the results set
    // is the run's, and the number of frames searched; empty for a run of a peak list.
    PeakList foundpeaks;
    std::size_t framessearched = 0;
};

struct Plans {
    SearchPlan search;
    RunPlan run;
    // Notices of settings that are accepted but only partly usable, one line each, for the console.
    std::vector<std::string> notices;
};

// The results files of the settings' base name.
ResultsNames resultsnames(const Settings& settings);

// Resolves the settings with their peak list into both plans (resolvesearch, then the run's files
// and table mode); refusals as resolvesearch gives them.
Plans resolveplans(const Settings& settings, const PeakList& peaks);

// The plans of a live run (resolvelivesearch), which has no peak list yet.
Plans resolveliveplans(const Settings& settings);

} // namespace velmora

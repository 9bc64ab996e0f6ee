/*
 * Derives a run's file names and assembles its plans from settings. Both public resolvers obtain a
 * resolved search, one with a peak list and one for a live run, and pass it to plansof, which adds
 * the file names, run identity and table mode. resultsnames can also be called alone, and needs
 * nothing but the settings.
 */
#include "run/plan.hpp"

#include "analysis/setup.hpp"

#include <utility>

namespace velmora {

namespace {

// The name cut to `width` characters, without the trailing blanks the cut may expose.
std::string cut(std::string name, std::size_t width) {
    // Cutting comes first, as it may expose blanks inside the name; a name of blanks alone ends up
    // empty.
    if (name.size() > width) name.resize(width);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

} // namespace

ResultsNames resultsnames(const Settings& settings) {
    // npos means no cut. The index name below must not add 15 to it, since the unsigned sum would
    // wrap round to a small width.
    const std::size_t width = settings.namewidth > 0 ? settings.namewidth : std::string::npos;
    ResultsNames names;
    // With width 8 and base name `sample`, this gives `sample.t`. The index name is allowed 15
    // more, the length of `-IndexAndRadius`, and becomes `sample-IndexAndRadius.t`. The other
    // names are never cut.
    names.main = settings.path(cut(settings.basename + ".txt", width));
    names.index = settings.path(
        cut(settings.basename + "-IndexAndRadius.txt", settings.namewidth > 0 ? width + 15 : width));
    names.frames = settings.path(settings.basename + "-frames.csv");
    names.peaks = settings.path(settings.basename + "-peaks.csv");
    names.foundpeaks = settings.path(settings.basename + "-found-peaks.csv");
    names.lock = settings.path(settings.basename + ".lock");
    names.run = settings.path(settings.basename + "-run.info");
    return names;
}

namespace {

// The plans of resolved settings; `peaks` (none for a live run) identify the run with them.
Plans plansof(const Settings& settings, ResolvedSearch resolved, const PeakList& peaks) {
    const Reconciled rules = reconcile(settings);
    // Moves out only the plan and the notices; `resolved.frames` and `resolved.settings` are still
    // read below.
    Plans plans{std::move(resolved.plan), {}, std::move(resolved.notices)};
    RunPlan& run = plans.run;
    run.frames = resolved.frames;
    run.results = resultsnames(settings);
    // Uses the resolved settings, not those passed in, so the identity reflects the values after
    // resolving.
    run.identity = runidentity(resolved.settings, peaks);
    run.table = rules.jsw == 1 ? TableMode::store : rules.jsw == 2 ? TableMode::load : TableMode::build;
    run.modetable = settings.path(settings.modetablename);
    run.reducednotice = rules.fred == 1;
    return plans;
}

} // namespace

Plans resolveplans(const Settings& settings, const PeakList& peaks) {
    return plansof(settings, resolvesearch(settings, peaks), peaks);
}

Plans resolveliveplans(const Settings& settings) {
    return plansof(settings, resolvelivesearch(settings), PeakList{});
}

} // namespace velmora

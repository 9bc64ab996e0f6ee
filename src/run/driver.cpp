#include "run/driver.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/keywordfile.hpp"
#include "readandwrite/modetablefile.hpp"
#include "readandwrite/readinput.hpp"
#include "readandwrite/results.hpp"
#include "run/buildmodetable.hpp"
#include "run/progress.hpp"
#include "run/threads.hpp"

#include <atomic>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A file of the run's folder as it is opened and named in messages: the plain name in the working
// directory.
std::string infolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".") return name;
    return (fs::path(folder) / name).string();
}

bool iskeywordfile(const std::string& name) {
    return fs::path(name).extension() == ".toml";
}

Settings readlegacy(const std::string& parameters) {
    const std::string folder = fs::path(parameters).parent_path().string();
    Settings settings = readinput(parameters, infolder(folder, "advanced.in"));
    settings.folder = folder;
    return settings;
}

} // namespace

Settings readconfiguration(const RunOptions& options) {
    Settings settings;
    if (!options.config.empty()) {
        settings =
            iskeywordfile(options.config) ? readkeywordfile(options.config) : readlegacy(options.config);
    } else {
        const std::string keywords = infolder(options.folder, "velmora.toml");
        const std::string legacy = infolder(options.folder, "parameters.in");
        const bool haskeywords = fs::exists(keywords);
        if (haskeywords && fs::exists(legacy))
            throw InputOutputError(options.folder,
                                   "holds both velmora.toml and parameters.in; choose one with "
                                   "--config velmora.toml or --config parameters.in");
        settings = haskeywords ? readkeywordfile(keywords) : readlegacy(legacy);
    }
    if (options.frames) settings.frames = options.frames;
    if (options.output) {
        // A base name given on the command line is a path from the working directory, whatever the
        // folder of the configuration, and is used whole.
        const fs::path base(*options.output);
        settings.basename =
            settings.folder.empty() || base.is_absolute() ? base.string() : fs::absolute(base).string();
        settings.namewidth = 0;
        settings.origin["base name of the results files"] = {"--output", 0, "the base name"};
    }
    return settings;
}

ModeTable preparemodetable(const SearchSetup& setup, const AiryZeros& airy, int threads, std::ostream& out,
                           bool store, const BuildProgress& progress) {
    const auto [nlow, nhigh] = setup.modes.span();
    ModeTable table(setup.ri.count, setup.modes.minl, setup.modes.maxl, nlow, nhigh);
    if (setup.fred == 1) notice(out, "Using reduced search.");
    if (setup.jsw == 0 || setup.jsw == 1) {
        buildmodetable(table, setup.ri.min, setup.ri.step, setup.modes, airy, threads, out, progress);
        if (setup.jsw == 1 && store) storemodetable(table, setup);
    } else {
        loadmodetable(table, setup, airy);
    }
    return table;
}

wp FrameClock::elapsed() const {
    return analysis + (threadtime() - writestart);
}

void runframes(const SearchSetup& setup, const ModeTable& modetable, const AiryZeros& airy, int threads,
               const FrameHandler& handle) {
    std::exception_ptr failure;
    std::atomic<bool> stop{false};
    // Frames are independent; the ordered region hands them on in loop order, each as soon as it and
    // every frame before it are done.
#pragma omp parallel for ordered schedule(dynamic, 1) num_threads(threads)
    for (int pass = 0; pass < setup.passes; ++pass) {
        FrameResult result;
        std::exception_ptr error;
        wp analysis = 0;
        if (!stop.load()) {
            try {
                const wp start = threadtime();
                result = analyseframe(setup, modetable, airy, framepeaks(setup, framenumber(setup, pass)));
                analysis = threadtime() - start;
            } catch (...) {
                error = std::current_exception();
            }
        }
#pragma omp ordered
        {
            if (!failure) {
                if (error) {
                    failure = error;
                } else {
                    try {
                        handle(result, FrameClock{analysis, threadtime()});
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                if (failure) stop = true;
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
}

int runconfiguration(const RunOptions& options, std::ostream& out, std::ostream& err) {
    try {
        AiryZeros airy{};
        airyroots(airy);
        const Settings settings = readconfiguration(options);
        const Reconciled rules = reconcile(settings);
        for (const std::string& text : rules.notices) notice(out, text);
        validatesettings(settings);
        const int threads = threadcount(options.threads);
        const PeakList peaks = formatinput(settings.path(settings.peaklistname), rules.fknown == 1, out);
        const SearchSetup setup = resolvesetup(settings, peaks, airy);
        for (const std::string& text : setup.notices) notice(out, text);
        std::optional<ProgressLine> line;
        BuildProgress progress;
        if (options.progress) {
            line.emplace(err, "Constructing table of modes");
            progress = [&line](double share) { line->show(share); };
        }
        const ModeTable table = preparemodetable(setup, airy, threads, out, true, progress);
        line.reset();

        // The headers replace the previous run's results only once the table is there, so that a
        // refused stored table leaves them as they were. Each frame's block and row then reach the
        // files whole, in frame order.
        writeheaders(setup.outputname, setup.altoutputname, setup.k, setup.modes, setup.medri, setup.ks);
        RecordFile mainfile(setup.outputname, RecordFile::Mode::append);
        RecordFile indexfile(setup.altoutputname, RecordFile::Mode::append);
        runframes(setup, table, airy, threads, [&](const FrameResult& result, const FrameClock& clock) {
            switch (result.status) {
            case FrameStatus::too_few_peaks:
                if (!options.quiet) writestatus(result.frame, setup.finalframe, -1, out);
                break;
            case FrameStatus::no_assignment:
                if (!options.quiet) out << noassignmentline(result.frame, setup.finalframe) << std::flush;
                break;
            case FrameStatus::ok: {
                const LegacyRecords records = legacyrecords(result);
                mainfile.write(records.block);
                indexfile.write(records.row);
                if (!options.quiet) writestatus(result.frame, setup.finalframe, clock.elapsed(), out);
                break;
            }
            }
        });
        mainfile.close();
        indexfile.close();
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

int runvelmora(std::ostream& out, std::ostream& err) {
    return runconfiguration(RunOptions{}, out, err);
}

} // namespace velmora

#include "run/driver.hpp"

#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "readandwrite/formatinput.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/keywordfile.hpp"
#include "readandwrite/modetablefile.hpp"
#include "readandwrite/readinput.hpp"
#include "readandwrite/results.hpp"
#include "readandwrite/tables.hpp"
#include "resonances/airyroots.hpp"
#include "run/buildmodetable.hpp"
#include "run/progress.hpp"
#include "run/signals.hpp"
#include "run/threads.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

namespace velmora {

namespace {

namespace fs = std::filesystem;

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

std::string infolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".") return name;
    return (fs::path(folder) / name).string();
}

namespace {

// The table mode given on the command line in place of the configuration's. Storing or loading the
// table needs the wavelength range it covers, which the mode-number ranges then come from.
void overridetablemode(Settings& settings, int jsw, bool keywords) {
    const char* const name = jsw == 0 ? "build" : jsw == 1 ? "store" : "load";
    const std::string option = std::string("--mode-table ") + name;
    if (jsw != 0 && !keywords && settings.adv != 1)
        settings.reject("adv", std::to_string(settings.adv),
                        option + " needs advanced.in, which is read only with adv 1 (its line 14 "
                                 "holds the stored table's wavelength range)");
    settings.jsw = jsw;
    settings.origin["jsw"] = {"velmora run", 0, "--mode-table"};
    if (jsw == 0 || (settings.tableshort > 0 && settings.tablelong > 0)) return;
    if (keywords)
        throw InputOutputError(settings.source,
                               option + " needs the wavelength range of the stored table: set "
                                        "mode_table_wavelength_min and mode_table_wavelength_max in "
                                        "[mode_table]");
    const auto found = settings.origin.find("shorter wavelength of the stored table");
    const std::string where = found == settings.origin.end()
                                  ? infolder(settings.folder, "advanced.in")
                                  : found->second.file + ": line " + std::to_string(found->second.line);
    throw InputOutputError(where, option + " needs the wavelength range of the stored table: set the "
                                           "shorter and the longer wavelength after jsw");
}

} // namespace

Settings readconfiguration(const RunOptions& options) {
    Settings settings;
    bool keywordformat = false;
    if (!options.config.empty()) {
        keywordformat = iskeywordfile(options.config);
        settings = keywordformat ? readkeywordfile(options.config) : readlegacy(options.config);
    } else {
        const std::string keywords = infolder(options.folder, "velmora.toml");
        const std::string legacy = infolder(options.folder, "parameters.in");
        const bool haskeywords = fs::exists(keywords);
        if (haskeywords && fs::exists(legacy))
            throw InputOutputError(options.folder,
                                   "holds both velmora.toml and parameters.in; choose one with "
                                   "--config velmora.toml or --config parameters.in");
        settings = haskeywords ? readkeywordfile(keywords) : readlegacy(legacy);
        keywordformat = haskeywords;
    }
    if (options.jsw) overridetablemode(settings, *options.jsw, keywordformat);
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
        // A table that an interrupt left part-filled never replaces a stored one.
        const bool built =
            buildmodetable(table, setup.ri.min, setup.ri.step, setup.modes, airy, threads, out, progress);
        if (built && setup.jsw == 1 && store) storemodetable(table, setup);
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
    // Frames are analysed in any order on the threads; a finished frame waits among the pending ones
    // until every frame before it is handled, and whichever thread holds the lock hands the next ones on
    // in loop order, one at a time. After a failure or an interrupt the remaining passes do nothing,
    // so the loop ends at once.
    struct Pending {
        FrameResult result;
        wp analysis = 0;
        std::exception_ptr error;
    };
    std::mutex lock;
    std::map<int, Pending> pending;
    int next = 0;
    std::exception_ptr failure;
    std::atomic<bool> stop{false};
    parallelfor(threads, setup.passes, [&](long long index) {
        const int pass = static_cast<int>(index);
        if (stop.load() || interruption() != 0) return;
        Pending frame;
        try {
            const wp start = threadtime();
            frame.result = analyseframe(setup, modetable, airy, framepeaks(setup, framenumber(setup, pass)));
            frame.analysis = threadtime() - start;
        } catch (...) {
            frame.error = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(lock);
        pending.emplace(pass, std::move(frame));
        for (auto first = pending.begin(); !stop && first != pending.end() && first->first == next;
             first = pending.begin()) {
            if (interruption() != 0) {
                stop = true;
                break;
            }
            const Pending ready = std::move(first->second);
            pending.erase(first);
            ++next;
            if (ready.error) {
                failure = ready.error;
            } else {
                try {
                    handle(ready.result, FrameClock{ready.analysis, threadtime()});
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (failure) stop = true;
        }
    });
    if (failure) std::rethrow_exception(failure);
}

namespace {

// A console that cannot be written (a full disk, a closed pipe) fails the run like a results file.
void checkconsole(std::ostream& out) {
    if (!out) {
        const int error = errno;
        throw InputOutputError("standard output",
                               std::string("cannot write") +
                                   (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
    }
}

void sayline(std::ostream& out, const std::string& line) {
    out << line << std::flush;
    checkconsole(out);
}

// The results files of a run (the two legacy files and the two tables), open for appending once their
// headers are written. Each frame's records reach them whole: a failed write cuts every file back to
// where the frame began.
class ResultsFiles {
  public:
    explicit ResultsFiles(const SearchSetup& setup)
        : main_(setup.outputname, RecordFile::Mode::append),
          index_(setup.altoutputname, RecordFile::Mode::append),
          frames_(setup.framesname, RecordFile::Mode::append),
          peaks_(setup.peaksname, RecordFile::Mode::append) {}

    // The legacy block and row of a frame with parameters, and the tables' rows of every frame.
    void write(const FrameResult& result) {
        RecordFile* files[] = {&main_, &index_, &frames_, &peaks_};
        long long ends[4];
        for (int i = 0; i < 4; ++i) ends[i] = files[i]->end();
        try {
            if (!result.p.empty()) {
                const LegacyRecords records = legacyrecords(result);
                main_.write(records.block);
                index_.write(records.row);
            }
            frames_.write(framestablerow(result));
            peaks_.write(peakstablerows(result));
        } catch (...) {
            for (int i = 0; i < 4; ++i) files[i]->truncate(ends[i]);
            throw;
        }
    }

    void close() {
        for (RecordFile* file : {&main_, &index_, &frames_, &peaks_}) file->close();
    }

  private:
    RecordFile main_, index_, frames_, peaks_;
};

// The exit status and message of a run ended by an interrupt, or 0.
int interrupted(std::ostream& err) {
    const int signal = interruption();
    if (signal == 0) return 0;
    err << "velmora: ended by signal " << signal
        << "; the results files hold every frame completed before\r\n";
    return 128 + signal;
}

} // namespace

int writeframes(const SearchSetup& setup, const ModeTable& table, const AiryZeros& airy, int threads,
                const FrameOutput& output, std::ostream& out) {
    // The headers replace the previous run's results only once the table is there, so that a refused
    // stored table leaves them as they were. Each frame's block and row then reach the files whole, in
    // frame order, and so do its rows of the two tables.
    std::optional<ResultsFiles> files;
    if (output.write) {
        writeheaders(setup.outputname, setup.altoutputname, setup.k, setup.modes, setup.medri, setup.ks);
        writetableheaders(setup.framesname, setup.peaksname);
        files.emplace(setup);
    }
    int invalid = 0;
    const std::thread::id starter = std::this_thread::get_id();
    runframes(setup, table, airy, threads, [&](const FrameResult& result, const FrameClock& clock) {
        if (output.poll && std::this_thread::get_id() == starter) output.poll();
        if (files) files->write(result);
        if (output.collect) output.collect->push_back(result);
        if (!validstatus(result.status)) ++invalid;
        if (!output.quiet) sayline(out, frameline(result, setup.finalframe, clock.elapsed()));
    });
    if (files) files->close();
    if (interruption() != 0) return invalid;
    if (setup.passes == 0) notice(out, noframenotice);
    if (invalid > 0) out << summaryline(invalid, setup.passes);
    out.flush();
    checkconsole(out);
    return invalid;
}

namespace {

// The reconciled settings, checked, after the notices of the overrides they ask for.
Reconciled checkedsettings(const Settings& settings, std::ostream& out) {
    Reconciled rules = reconcile(settings);
    for (const std::string& text : rules.notices) notice(out, text);
    checkconsole(out);
    validatesettings(settings);
    return rules;
}

// The set-up of checked settings with their peaks: those given, or their peak list read.
SearchSetup resolvedsetup(const Settings& settings, const Reconciled& rules, const PeakList* peaks,
                          const AiryZeros& airy, std::ostream& out) {
    if (peaks != nullptr) return resolvesetup(settings, *peaks, airy);
    const PeakList read = formatinput(settings.path(settings.peaklistname), rules.fknown == 1, out);
    checkconsole(out);
    return resolvesetup(settings, read, airy);
}

// The answer to a question about a run (options.listframes or options.show), on `out`: the settings
// are checked as for the run (and the peak list read for the frames), their notices not shown.
void answer(const RunOptions& options, const Settings& settings, std::ostream& out) {
    std::ostringstream unshown;
    const Reconciled rules = checkedsettings(settings, unshown);
    if (options.show == RunOptions::Show::modetable) {
        out << (rules.jsw == 0 ? "build" : rules.jsw == 1 ? "store" : "load") << "\n";
    } else if (options.show == RunOptions::Show::output) {
        out << settings.path(settings.basename) << "\n";
    } else {
        threadcount(options.threads); // refuses a VELMORA_THREADS the run would refuse
        const AiryZeros airy = airyzeros();
        const SearchSetup setup = resolvedsetup(settings, rules, nullptr, airy, unshown);
        for (int pass = 0; pass < setup.passes; ++pass) out << framenumber(setup, pass) << "\n";
    }
    out.flush();
    checkconsole(out);
}

} // namespace

PreparedRun preparerun(const Settings& settings, const Preparation& how, std::ostream& out) {
    const AiryZeros airy = airyzeros();
    const Reconciled rules = checkedsettings(settings, out);
    const int threads = threadcount(how.threads);
    SearchSetup setup = resolvedsetup(settings, rules, how.peaks, airy, out);
    for (const std::string& text : setup.notices) notice(out, text);
    ModeTable table = preparemodetable(setup, airy, threads, out, how.store, how.progress);
    checkconsole(out);
    return PreparedRun{airy, std::move(setup), std::move(table), threads};
}

int runconfiguration(const RunOptions& options, std::ostream& out, std::ostream& err) {
    try {
        const Settings settings = readconfiguration(options);
        if (options.listframes || options.show != RunOptions::Show::nothing) {
            answer(options, settings, out);
            return 0;
        }
        std::optional<ProgressLine> line;
        Preparation how;
        how.threads = options.threads;
        if (options.progress) {
            line.emplace(err, "Constructing table of modes");
            how.progress = [&line](double share) { line->show(share); };
        }
        const PreparedRun run = preparerun(settings, how, out);
        line.reset();
        if (const int status = interrupted(err)) return status;

        FrameOutput output;
        output.quiet = options.quiet;
        const int invalid = writeframes(run.setup, run.table, run.airy, run.threads, output, out);
        if (const int status = interrupted(err)) return status;
        return invalid > 0 ? 3 : 0;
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

int runvelmora(std::ostream& out, std::ostream& err, bool progress) {
    // The legacy files only, whatever else the working directory holds.
    RunOptions options;
    options.config = "parameters.in";
    options.progress = progress;
    return runconfiguration(options, out, err);
}

} // namespace velmora

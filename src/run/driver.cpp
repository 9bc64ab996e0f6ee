#include "run/driver.hpp"

#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "core/threads.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/keywordfile.hpp"
#include "readandwrite/modetablefile.hpp"
#include "readandwrite/peaklistcsv.hpp"
#include "readandwrite/readinput.hpp"
#include "readandwrite/results.hpp"
#include "readandwrite/tables.hpp"
#include "run/buildmodetable.hpp"
#include "run/peaks.hpp"
#include "run/progress.hpp"
#include "run/resultsset.hpp"
#include "run/signals.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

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

// Refuses settings that give no wavelength range for the mode table, which `need` ("--mode-table
// store needs") needs; in the legacy format the range is in advanced.in, read only with adv 1.
void requiretablerange(const Settings& settings, const std::string& need, bool keywords) {
    if (!keywords && settings.adv != 1)
        settings.reject("adv", std::to_string(settings.adv),
                        need + " advanced.in, which is read only with adv 1 (its line 14 holds the stored "
                               "table's wavelength range)");
    if (settings.tableshort > 0 && settings.tablelong > 0) return;
    if (keywords)
        throw InputOutputError(settings.source, need +
                                                    " the wavelength range of the stored table: set "
                                                    "mode_table_wavelength_min and mode_table_wavelength_max "
                                                    "in [mode_table]");
    const auto found = settings.origin.find("shorter wavelength of the stored table");
    const std::string where = found == settings.origin.end()
                                  ? infolder(settings.folder, "advanced.in")
                                  : found->second.file + ": line " + std::to_string(found->second.line);
    throw InputOutputError(where, need + " the wavelength range of the stored table: set the shorter and the "
                                         "longer wavelength after jsw");
}

// The table mode given on the command line in place of the configuration's. Storing or loading the
// table needs the wavelength range it covers, which the mode-number ranges then come from.
void overridetablemode(Settings& settings, int jsw, bool keywords) {
    const char* const name = jsw == 0 ? "build" : jsw == 1 ? "store" : "load";
    if (jsw != 0) requiretablerange(settings, std::string("--mode-table ") + name + " needs", keywords);
    settings.jsw = jsw;
    settings.origin["jsw"] = {"velmora run", 0, "--mode-table"};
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
    // The peak list of a live run is still being written, so its table is built for a range given
    // in advance.
    if (options.follow)
        requiretablerange(settings, "a live run builds its mode table before the peaks arrive and needs",
                          keywordformat);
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

ModeTable preparemodetable(const Plans& plans, int threads, std::ostream& out, bool store,
                           const BuildProgress& progress, const std::function<void()>& poll) {
    const SearchPlan& plan = plans.search;
    const auto [nlow, nhigh] = plan.modes.span();
    ModeTable table(plan.ri.count, plan.modes.minl, plan.modes.maxl, nlow, nhigh);
    if (plans.run.reducednotice) notice(out, "Using reduced search.");
    if (plans.run.table == TableMode::load) {
        loadmodetable(table, plan, plans.run.modetable);
    } else {
        // A table that an interrupt left part-filled never replaces a stored one.
        const bool built =
            buildmodetable(table, *plan.model, plan.ri, plan.modes, threads, out, progress, poll);
        if (built && plans.run.table == TableMode::store && store)
            storemodetable(table, plan, plans.run.modetable);
    }
    return table;
}

wp FrameClock::elapsed() const {
    return analysis + (threadtime() - writestart);
}

void runframes(const SearchPlan& plan, const FrameLoop& frames, const ModeTable& modetable, int threads,
               const FrameHandler& handle) {
    analyseframes(
        plan, modetable, threads, frames.passes, [&](int pass) { return plan.peaks.of(frames.frame(pass)); },
        handle);
}

void analyseframes(const SearchPlan& plan, const ModeTable& modetable, int threads, int count,
                   const std::function<FramePeaks(int)>& peaks, const FrameHandler& handle) {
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
    parallelfor(threads, count, [&](long long index) {
        const int pass = static_cast<int>(index);
        if (stop.load() || interruption() != 0) return;
        Pending frame;
        try {
            const wp start = threadtime();
            frame.result = analyseframe(plan, modetable, peaks(pass));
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

void checkconsole(std::ostream& out) {
    if (!out) {
        const int error = errno;
        throw InputOutputError("standard output",
                               std::string("cannot write") +
                                   (error != 0 ? ": " + std::string(std::strerror(error)) : ""));
    }
}

namespace {

void sayline(std::ostream& out, const std::string& line) {
    out << line << std::flush;
    checkconsole(out);
}

} // namespace

// The results files of a run (the two legacy files, the two tables and the run file), all opened
// before any is cut, so that a file that cannot be written leaves the previous run's results whole;
// then cut and started with their headers (the run file whole), and appended to. Each frame's
// records reach them whole: a failed write cuts every file back to where the frame began.
class FrameSink::ResultsFiles {
  public:
    explicit ResultsFiles(const ResultsNames& names) {
        try {
            for (const std::string* name :
                 {&names.main, &names.index, &names.frames, &names.peaks, &names.run})
                files_.push_back(std::make_unique<RecordFile>(*name, RecordFile::Mode::open));
        } catch (...) {
            for (const auto& file : files_) file->discard();
            throw;
        }
    }

    // Cuts every file and writes its header; the run file is written whole.
    void start(const LegacyHeaders& legacy, const RunIdentity& identity) {
        const std::string frames = framestableheader(), peaks = peakstableheader(),
                          run = runidentitytext(identity);
        const std::string* headers[] = {&legacy.main, &legacy.index, &frames, &peaks, &run};
        for (std::size_t i = 0; i < files_.size(); ++i) {
            files_[i]->truncate(0);
            files_[i]->write(*headers[i]);
        }
    }

    // The legacy block and row of a frame with parameters, and the tables' rows of every frame.
    void write(const FrameResult& result) {
        long long ends[4];
        for (int i = 0; i < 4; ++i) ends[i] = files_[static_cast<std::size_t>(i)]->end();
        try {
            if (!result.p.empty()) {
                const LegacyRecords records = legacyrecords(result);
                files_[0]->write(records.block);
                files_[1]->write(records.row);
            }
            files_[2]->write(framestablerow(result));
            files_[3]->write(peakstablerows(result));
        } catch (...) {
            for (int i = 0; i < 4; ++i) files_[static_cast<std::size_t>(i)]->truncate(ends[i]);
            throw;
        }
    }

    void close() {
        for (const auto& file : files_) file->close();
    }

  private:
    std::vector<std::unique_ptr<RecordFile>> files_; // main, index, frames, peaks, run
};

int interrupted(std::ostream& err) {
    const int signal = interruption();
    if (signal == 0) return 0;
    err << "velmora: ended by signal " << signal << "; the results files hold every frame completed before\n";
    return 128 + signal;
}

FrameSink::FrameSink(const Plans& plans, const FrameOutput& output, int figure, std::ostream& out)
    : output_(output), figure_(figure), out_(out), starter_(std::this_thread::get_id()),
      statuses_(static_cast<std::size_t>(FrameStatus::out_of_range) + 1, 0) {
    // The headers replace the previous run's results only once the table is there, so that a refused
    // stored table leaves them as they were. Each frame's block and row then reach the files whole, in
    // frame order, and so do its rows of the two tables.
    if (output.write) {
        const SearchPlan& plan = plans.search;
        files_ = std::make_unique<ResultsFiles>(plans.run.results);
        files_->start(legacyheaders(plan.rif.degree, plan.modes, plan.medium()), plans.run.identity);
    }
}

FrameSink::~FrameSink() = default;

void FrameSink::take(const FrameResult& result, const FrameClock& clock) {
    if (output_.poll && std::this_thread::get_id() == starter_) output_.poll();
    if (files_) files_->write(result);
    if (output_.collect) output_.collect->push_back(result);
    if (!validstatus(result.status)) ++invalid_;
    ++statuses_[static_cast<std::size_t>(result.status)];
    ++taken_;
    if (!output_.quiet) sayline(out_, frameline(result, figure_, clock.elapsed()));
}

int FrameSink::finish() {
    if (files_) files_->close();
    files_.reset();
    if (interruption() != 0) return invalid_;
    if (taken_ == 0) notice(out_, noframenotice);
    if (statuses_[static_cast<std::size_t>(FrameStatus::ok)] < taken_) out_ << statusesline(statuses_);
    if (invalid_ > 0) out_ << summaryline(invalid_, taken_);
    out_.flush();
    checkconsole(out_);
    return invalid_;
}

int writeframes(const Plans& plans, const ModeTable& table, int threads, const FrameOutput& output,
                std::ostream& out) {
    FrameSink sink(plans, output, plans.run.frames.figure, out);
    runframes(plans.search, plans.run.frames, table, threads,
              [&](const FrameResult& result, const FrameClock& clock) { sink.take(result, clock); });
    return sink.finish();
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

// The plans of checked settings with their peaks: those given, the peaks found in their spectra (on
// `threads` threads), or their peak list read; none for a live run.
Plans resolvedplans(const Settings& settings, const Reconciled& rules, const PeakList* peaks, bool live,
                    int threads, std::ostream& out) {
    if (live) {
        // As the peak list's reader says it, before the peaks it will read.
        if (rules.fknown == 1) out << "The mode assignments are being read from the input file.\r\n";
        return resolveliveplans(settings);
    }
    if (peaks != nullptr) return resolveplans(settings, *peaks);
    if (!settings.spectraname.empty()) {
        SpectraPeaks found = runspectrapeaks(settings, threads);
        Plans plans = resolveplans(settings, found.peaks);
        plans.run.foundpeaks = std::move(found.peaks);
        plans.run.framessearched = found.frames;
        return plans;
    }
    const PeakList read = readpeaklist(settings.path(settings.peaklistname), rules.fknown == 1, out);
    checkconsole(out);
    return resolveplans(settings, read);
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
        const FrameLoop frames = settings.spectraname.empty()
                                     ? resolvedplans(settings, rules, nullptr, false, 1, unshown).run.frames
                                     : spectraframes(settings);
        for (int pass = 0; pass < frames.passes; ++pass) out << frames.frame(pass) << "\n";
    }
    out.flush();
    checkconsole(out);
}

} // namespace

PreparedRun preparerun(const Settings& settings, const Preparation& how, std::ostream& out) {
    const Reconciled rules = checkedsettings(settings, out);
    const int threads = threadcount(how.threads);
    Plans plans = resolvedplans(settings, rules, how.peaks, how.live, threads, out);
    for (const std::string& text : plans.notices) notice(out, text);
    // The files written are checked, and the results set locked, before the table is built (and
    // stored) or any results file touched.
    std::shared_ptr<const ResultsLock> lock;
    if (how.writes) {
        checkoutputs(settings, plans);
        lock = std::make_shared<const ResultsLock>(plans.run.results.lock);
        if (!settings.spectraname.empty() && !how.live) writefoundpeaks(plans.run, out);
    }
    ModeTable table = preparemodetable(plans, threads, out, how.store, how.progress, how.poll);
    checkconsole(out);
    return PreparedRun{std::move(plans), std::move(table), threads, std::move(lock)};
}

namespace {

// A file name as the user reads it: an absolute one inside the working directory from there.
std::string fromhere(const std::string& name) {
    const fs::path path(name);
    if (!path.is_absolute()) return name;
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (error) return name;
    const fs::path relative = path.lexically_relative(here);
    return relative.empty() || *relative.begin() == ".." ? name : relative.string();
}

} // namespace

std::string writtenline(const RunPlan& plan) {
    const ResultsNames& names = plan.results;
    std::string line = "Wrote " + fromhere(names.main) + ", " + fromhere(names.index) + ", " +
                       fromhere(names.frames) + " and " + fromhere(names.peaks);
    if (plan.table == TableMode::store) line += "; the mode table is stored in " + fromhere(plan.modetable);
    return line + ".";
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
        const int invalid = writeframes(run.plans, run.table, run.threads, output, out);
        if (const int status = interrupted(err)) return status;
        if (options.namefiles) {
            notice(out, writtenline(run.plans.run));
            out.flush();
            checkconsole(out);
        }
        return invalid > 0 ? 3 : 0;
    } catch (...) {
        out.flush();
        // A read that the interrupt broke off (a FIFO waiting for its writer) ends as the interrupt.
        if (const int status = interrupted(err)) return status;
        return reportfailure("velmora", err);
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

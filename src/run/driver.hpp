// The run driver: a velmora run from its settings to its results, as a thin loop over the analysis.
// The command line, velmora-calc and the Python package all run through it.
//
// Road of a run: find and read the configuration (the keyword file velmora.toml or the legacy
// parameter files) and print the notices of the overrides it asks for; read the peak list; resolve
// the settings with it into the plans of the analysis and of the run; build the mode table on every thread
// (and store it) or load it and prove it; create the results files and the two tables with their headers;
// then analyse the selected frames on every thread and hand each one, in frame-loop order, to the writers and
// the console.
#pragma once

#include "analysis/frame.hpp"
#include "analysis/plan.hpp"
#include "core/inputs.hpp"
#include "core/modetable.hpp"
#include "run/buildmodetable.hpp"
#include "run/plan.hpp"
#include "working_precision/working_precision.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

// How a run works through its frames, the command's and a session's alike.
struct FrameLoopOptions {
    int threads = 0;    // 0: VELMORA_THREADS, else every core (see threadcount)
    bool quiet = false; // no per-frame lines on the console
};

// What a run is asked for beyond its configuration.
struct RunOptions : FrameLoopOptions {
    std::string folder = "."; // the run's folder: its files are found and its results written there
    std::string config;       // a configuration file to use instead of finding one in folder
    std::optional<FrameSelection> frames; // replaces the configuration's frame selection
    std::optional<std::string> output;    // replaces the results' base name (a path as given)
    std::optional<int> jsw;               // replaces the configuration's table mode (0, 1 or 2)
    // Instead of a run: print the selected frame numbers, one per line, and nothing else.
    bool listframes = false;
    // A live run (live.hpp): the configuration must give the mode table's wavelength range.
    bool follow = false;
    // Instead of a run: print one setting of the run and nothing else.
    enum class Show { nothing, modetable, output } show = Show::nothing;
    // A progress line for the table build on the error stream, for a terminal (the front end sets it
    // when standard error is one); off, the error stream holds only a failed run's diagnostic.
    bool progress = false;
    // After the frames, a closing line naming the files the run wrote (writtenline); the legacy run
    // without arguments keeps its console as it always was.
    bool namefiles = false;
};

// The closing line of a run that wrote its results: "Wrote BASE.txt, BASE-IndexAndRadius.txt,
// BASE-frames.csv and BASE-peaks.csv.", each as the run opened it, and with a stored table
// "; the mode table is stored in FILE." in place of the full stop.
std::string writtenline(const RunPlan& plan);

// A file of a run's folder as it is opened and named in messages: the plain name for the working
// directory ("" or "."), else the name inside the folder.
std::string infolder(const std::string& folder, const std::string& name);

// The configuration of a run: the file options.config when given (a ".toml" file is a keyword file,
// any other the legacy parameter file, with "advanced.in" beside it), otherwise "velmora.toml" in
// options.folder when it is there, otherwise the legacy "parameters.in" there. Both velmora.toml and
// parameters.in in the folder, with no --config to choose, is refused. The settings' folder is the
// folder of the file read; frames, output and the table mode are applied. A table mode that stores or
// loads the table is refused when the configuration gives no wavelength range for the stored table
// (or, in the legacy format, does not read advanced.in).
Settings readconfiguration(const RunOptions& options);

// The mode table of a run: created for the plan's RI grid and mode ranges, then built from the
// particle model on `threads` threads (notices on `out`) and, with the table mode store and `store`,
// stored; or, with the table mode load, loaded from the stored table and checked against recomputed
// entries. The "Using reduced search." notice comes between the creation and the build. `progress`
// follows the build. A build that an interrupt (see signals.hpp) ends early leaves the table
// part-filled and stores nothing; the run then ends as interrupted. `poll` goes to the build
// (buildmodetable): an exception from it ends the build, and nothing is stored.
ModeTable preparemodetable(const Plans& plans, int threads, std::ostream& out, bool store = true,
                           const BuildProgress& progress = {}, const std::function<void()>& poll = {});

class ResultsLock;

// A run made ready for its frame loop: the resolved plans, the mode table, the thread count and,
// for a run that writes its results, the lock of its results set, held while the object lives.
struct PreparedRun {
    Plans plans;
    ModeTable table;
    int threads = 0;
    std::shared_ptr<const ResultsLock> lock;
};

// What the preparation of a run takes besides its settings: the thread count asked for (as
// FrameLoopOptions::threads), the peaks (null: the settings' peak list is read), whether a table
// built with jsw 1 is stored, whether the run writes its results files, and what follows the table
// build.
struct Preparation {
    int threads = 0;
    const PeakList* peaks = nullptr;
    bool store = true;
    bool writes = true;
    BuildProgress progress;
    // A live run: the plans resolved without a peak list (resolveliveplans), which is not read.
    bool live = false;
    std::function<void()> poll; // called during the table build, may throw to end it
};

// The steps of a run before its frame loop, one sequence for the command and the sessions: the
// notices of the overrides the settings ask for, on `out`; the check of the settings; the thread
// count; the peaks (read with the notices of the peak list); the plans and their notices; for a run
// that writes, the check of the files it writes against those it reads (checkoutputs) and the lock
// of its results set (ResultsLock); the mode table (preparemodetable). Refusals throw
// InputOutputError with the message the command prints, a console that cannot be written
// included. After an interrupt during the table build the table is part-filled, and the caller
// ends the run.
PreparedRun preparerun(const Settings& settings, const Preparation& how, std::ostream& out);

// The processor time a frame took: its analysis on the thread that analysed it, and the writing of its
// results from `writestart` on, on the thread that hands it on (the wait for the frames before it is
// not counted).
struct FrameClock {
    wp analysis = 0, writestart = 0;
    wp elapsed() const;
};

// Analyses the selected frames on `threads` threads and calls `handle` for each, in frame-loop order,
// as soon as it and every frame before it are done (one call at a time). An exception from the
// analysis or from `handle` ends the loop after the frames before it have been handled, and is
// rethrown; an interrupt (see signals.hpp) ends it after the frames already handled.
using FrameHandler = std::function<void(const FrameResult& result, const FrameClock& clock)>;
void runframes(const SearchPlan& plan, const FrameLoop& frames, const ModeTable& modetable, int threads,
               const FrameHandler& handle);

// The loop of runframes over `count` frames whose peaks peaks(i), i = 0 .. count - 1, gives in
// loop order: the frames of a batch run, or those a live run found complete.
void analyseframes(const SearchPlan& plan, const ModeTable& modetable, int threads, int count,
                   const std::function<FramePeaks(int)>& peaks, const FrameHandler& handle);

// What a run does with its frames besides analysing them: with `write`, the four results files (the
// legacy two and the two tables; all opened before any is cut, headers first, then every frame whole,
// in frame order) and the run file beside them; unless
// `quiet`, each frame's progress line on `out`; with `collect`, every result kept in frame order;
// `poll`, called between frames on the thread that started the loop, may throw to end the run.
struct FrameOutput {
    bool write = true;
    bool quiet = false;
    std::vector<FrameResult>* collect = nullptr;
    std::function<void()> poll;
};

// Where a run's frames go, in frame order, as FrameOutput says: the results files (their headers
// written when the sink is made), the console line of each frame ("Frame: F of N ...", with `figure`
// as N; "Frame: F ..." when `figure` is 0), the collected results. take() is the frame loop's handler.
class FrameSink {
  public:
    FrameSink(const Plans& plans, const FrameOutput& output, int figure, std::ostream& out);
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    void take(const FrameResult& result, const FrameClock& clock);

    // After the last frame: closes the files and, unless the run was interrupted, writes the notice
    // of a run without frames, the statuses line and the line "K of M frames have no valid result."
    // as writeframes says. Returns K.
    int finish();

    int frames() const { return taken_; }

  private:
    class ResultsFiles;
    FrameOutput output_;
    int figure_;
    std::ostream& out_;
    std::thread::id starter_;
    std::unique_ptr<ResultsFiles> files_;
    std::vector<int> statuses_;
    int invalid_ = 0, taken_ = 0;
};

// The frame loop of a run with its output, and after the last frame the notice of an empty selection
// or the line "K of M frames have no valid result."; a console that cannot be written is a failed
// write. Returns K, the number of frames whose status is neither ok nor ambiguous.
int writeframes(const Plans& plans, const ModeTable& table, int threads, const FrameOutput& output,
                std::ostream& out);

// A whole run: notices and progress lines on `out`, the one-line diagnostic of a failed run on
// `err`. After the last frame, the line "K of M frames have no valid result." when some selected
// frames have a status other than ok and ambiguous, or a notice when the selection holds no frame;
// then, with options.namefiles, writtenline.
// Returns the exit status: 0 after a normal run, 3 when some frames have no valid result, 2 after
// an input or output error (a console that cannot be written included), 1 when memory runs out,
// 128 + N after the signal N (every frame handled before it is whole in the files). With
// options.listframes or options.show the settings are read and checked as for a run (the peak list
// too, for the frames), the answer goes to `out` in LF-ended lines, and nothing is written: the
// frame numbers; the table mode, "build", "store" or "load"; or the results' base name, as a path
// from the working directory.
int runconfiguration(const RunOptions& options, std::ostream& out, std::ostream& err);

// After an interrupt (signals.hpp): its line on `err` and the exit status 128 + N; otherwise 0.
int interrupted(std::ostream& err);

// A console that cannot be written (a full disk, a closed pipe) fails the run like a results file:
// throws InputOutputError naming standard output when `out` has failed.
void checkconsole(std::ostream& out);

// The run of the program without arguments: the legacy files in the working directory.
int runvelmora(std::ostream& out, std::ostream& err, bool progress = false);

} // namespace velmora

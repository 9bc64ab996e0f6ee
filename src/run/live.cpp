/*
 * Follows a peak list or a folder of per-frame spectra while it grows and analyses its frames as
 * they become complete. LiveRun::next drives the loop: look() of the source returns the peaks of
 * newly complete frames, analyse() runs those the frame loop selects, and when that gives no
 * results the source's watch is waited on. Both sources advance a mark, upto_, past the frames
 * handed on, and keep in changed_ the time of the last change, from which look() judges the quiet
 * time and quietleft() says how long the wait may last. Results reach the files, the console and
 * collected_ through one FrameSink, which finish() closes after the last next().
 */
#include "run/live.hpp"

#include "analysis/setup.hpp"
#include "core/errors.hpp"
#include "core/numbers.hpp"
#include "run/peaks.hpp"
#include "run/progress.hpp"
#include "run/signals.hpp"
#include "spectra/spectra.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

bool quietfor(Clock::time_point since, double seconds) {
    return std::chrono::duration<double>(Clock::now() - since).count() >= seconds;
}

// Clamped at 0 because callers read a negative value as "no frame waits". With a quiet time of 2
// s, a change 0.5 s ago gives 1.5; one 5 s ago gives 0, not -3, so the next look comes at once.
double quietleftof(Clock::time_point since, double seconds) {
    return std::max(0.0, seconds - std::chrono::duration<double>(Clock::now() - since).count());
}

// Ends the messages that stop a live run, so it starts with the semicolon that joins it to them.
const char* const keptresults = "; the results files hold every frame analysed before";

} // namespace

// list_ and watch_ are built from path_, not from the parameter, which has been moved from by
// then. This relies on path_ being declared first in the class.
FollowedPeakList::FollowedPeakList(std::string path, bool withknown, const FollowOptions& options)
    : path_(std::move(path)), list_(path_, withknown), watch_(path_, false, options.pollinterval),
      quiettime_(options.quiettime), changed_(Clock::now()) {}

FollowedPeakList::~FollowedPeakList() {
    if (descriptor_ >= 0) close(descriptor_);
}

// Appends to list_ what the file gained since offset_. Trouble with the file's identity or size is
// only noted in ending_, not thrown, so that look() can still hand on the frames already
// completed; failures to open or read throw at once.
void FollowedPeakList::readgrowth() {
    if (descriptor_ < 0) {
        descriptor_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            if (errno == ENOENT) return; // not written yet
            throw InputOutputError(path_, std::string("cannot open: ") + std::strerror(errno));
        }
        // The device and inode identify the file that was opened, to be compared later with
        // whatever then bears the name. The quiet time starts afresh at the opening, however old
        // the file's content is.
        struct stat opened {};
        fstat(descriptor_, &opened);
        device_ = opened.st_dev;
        inode_ = opened.st_ino;
        changed_ = Clock::now();
    }
    struct stat now {};
    if (fstat(descriptor_, &now) != 0)
        throw InputOutputError(path_, std::string("cannot read: ") + std::strerror(errno));
    // This must come before the reading: pread beyond the end of a file returns 0, so a file cut
    // from 5000 to 1200 bytes would otherwise look merely quiet.
    if (now.st_size < offset_) {
        ending_ = "was truncated from " + std::to_string(offset_) + " to " + std::to_string(now.st_size) +
                  " bytes while the live run followed it" + keptresults;
        return;
    }
    std::string buffer(1 << 20, '\0');
    // Reads to the current end in pieces of at most 1 MiB. A piece may stop in the middle of a
    // line; list_ holds such a rest back until more arrives. A read interrupted by a signal is
    // repeated at the same offset.
    for (;;) {
        const ssize_t count = pread(descriptor_, buffer.data(), buffer.size(), offset_);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw InputOutputError(path_, std::string("cannot read: ") + std::strerror(errno));
        if (count == 0) break;
        list_.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        offset_ += count;
        changed_ = Clock::now();
    }
    // What was written to the file before it was replaced is read; what comes after is not its.
    struct stat named {};
    // Compared after the reading, so the open descriptor has already yielded the old file's last
    // content. A name that can no longer be looked up counts as removed.
    if (stat(path_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_)
        ending_ = std::string("was replaced or removed while the live run followed it") + keptresults;
}

FrameSource::Complete FollowedPeakList::look() {
    // Thrown one look after the cause was found: the look that found it still returned its
    // complete frames, and the caller has analysed them by now.
    if (ending_) throw InputOutputError(path_, *ending_);
    readgrowth();
    // Every frame before the last one read is complete; the last one once the file has been quiet,
    // unless a line is still being written.
    const int last = list_.lastframe();
    // With upto_ at 3 and frame 7 the last one read, frames up to 6 are complete and 7 waits for
    // the quiet time. The maximum keeps the mark from moving back when nothing new was read. Once
    // ending_ is set the quiet time no longer applies, so the last frame is not handed on.
    int upto = std::max(upto_, last - 1);
    if (!ending_ && last > upto_ && !list_.pending() && quietfor(changed_, quiettime_)) upto = last;
    Complete complete;
    complete.upto = upto;
    complete.peaks = list_.take(upto);
    upto_ = upto;
    return complete;
}

double FollowedPeakList::quietleft() const {
    if (ending_) return 0; // the next look ends the run
    // With a partial line pending, time alone completes nothing, so no deadline is given; only
    // further writing can release the frame.
    if (list_.lastframe() <= upto_ || list_.pending()) return -1;
    return quietleftof(changed_, quiettime_);
}

FollowedSpectraFolder::FollowedSpectraFolder(std::string folder, const PeakOptions& peaks,
                                             const FollowOptions& options, int threads)
    : folder_(std::move(folder)), peaks_(peaks), watch_(folder_, true, options.pollinterval),
      quiettime_(options.quiettime), threads_(threads), changed_(Clock::now()) {}

// Lists the folder anew on each look and compares every file's size and modification time with
// those in seen_. Peaks are searched only in files whose frames become complete in this look, so a
// file still growing is noted but not read for peaks.
FrameSource::Complete FollowedSpectraFolder::look() {
    int last = 0;
    for (const FrameFile& file : framefiles(folder_)) {
        struct stat status {};
        if (stat(file.path.c_str(), &status) != 0) continue; // removed since it was listed
        // Seconds and nanoseconds in one integer, so that two writes within the same second still
        // differ: 12 s and 5 ns become 12000000005.
        const long long mtime =
            static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
        auto found = std::find_if(seen_.begin(), seen_.end(),
                                  [&](const auto& entry) { return entry.first == file.path; });
        if (found == seen_.end()) {
            if (file.frame <= upto_)
                throw InputOutputError(file.path, "holds frame " + std::to_string(file.frame) +
                                                      ", which the live run analysed already" + keptresults);
            // The new entry starts with size -1, which no real file has, so the comparison below
            // counts its appearance as a change. The iterator is taken again because push_back may
            // invalidate it.
            seen_.push_back({file.path, {}});
            found = seen_.end() - 1;
        }
        Seen& seen = found->second;
        if (seen.size != status.st_size || seen.mtime != mtime) changed_ = Clock::now();
        seen = {static_cast<long long>(status.st_size), mtime, file.frame};
        if (file.frame > upto_) last = std::max(last, file.frame);
    }
    // last is 0 when no file lies beyond upto_, and the mark then stays. With upto_ at 4 and files
    // for 5, 6 and 7, frames up to 6 are complete now and 7 after the quiet time.
    int upto = std::max(upto_, last - 1);
    if (last > upto_ && quietfor(changed_, quiettime_)) upto = last;
    Complete complete;
    complete.upto = upto;
    complete.peaks.source = folder_;
    std::vector<std::string> files;
    for (const auto& [path, seen] : seen_)
        if (seen.frame > upto_ && seen.frame <= upto) files.push_back(path);
    if (!files.empty()) complete.peaks = findpeaks(readframefiles(folder_, files), peaks_, threads_);
    upto_ = upto;
    return complete;
}

double FollowedSpectraFolder::quietleft() const {
    const bool waiting = std::any_of(seen_.begin(), seen_.end(),
                                     [&](const auto& entry) { return entry.second.frame > upto_; });
    return waiting ? quietleftof(changed_, quiettime_) : -1;
}

namespace {

// A run that writes nothing also stores no mode table and takes no lock on the results set.
Preparation liveprepared(const LiveOptions& options) {
    Preparation how;
    how.threads = options.threads;
    how.store = options.write;
    how.writes = options.write;
    how.progress = options.progress;
    how.live = true;
    return how;
}

} // namespace

// known_ is read from the plans in run_, so run_ has to be declared before it. The mode table is
// built or loaded in this initialiser list, before the source is touched.
LiveRun::LiveRun(const Settings& settings, const LiveOptions& options, std::ostream& out,
                 std::unique_ptr<FrameSource> source)
    : settings_(settings), run_(preparerun(settings, liveprepared(options), out)),
      known_(run_.plans.search.strategy == Strategy::known), source_(std::move(source)) {
    // sink_ and source_ may be null from here on: next() returns before using the source while the
    // interrupt stands, and finish() checks for the missing sink.
    if (interruption() != 0) return; // the table build was interrupted: nothing is followed
    const std::string peaklist = settings.path(settings.peaklistname);
    const bool peaklistsource = !source_ && settings.spectraname.empty();
    if (peaklistsource) source_ = std::make_unique<FollowedPeakList>(peaklist, known_, options.follow);
    if (!source_) {
        // Spectra are followed as a folder of per-frame files; a text matrix grows by columns and an
        // HDF5 file's datasets would have to be extendible.
        const std::string spectra = settings.path(settings.spectraname);
        if (!std::filesystem::is_directory(spectra))
            throw InputOutputError(spectra, "a live run follows spectra written as a folder of per-frame "
                                            "files; a text matrix or an HDF5 file is not followed");
        source_ = std::make_unique<FollowedSpectraFolder>(spectra, peakoptions(settings), options.follow,
                                                          run_.threads);
        // The peaks found, as a batch run of the spectra writes them, frame by frame.
        if (options.write) {
            found_ =
                std::make_unique<RecordFile>(resultsnames(settings).foundpeaks, RecordFile::Mode::create);
            found_->write(csvpeaklistheaderrow(true));
        }
    }
    const FrameLoop& frames = run_.plans.run.frames;
    next_ = frames.first;
    step_ = frames.step;
    // The follow option's last frame wins over the configuration's, and there a frame selection
    // wins over fframe. A value of -1 means no last frame, which leaves last_ empty and the run
    // open-ended. A last frame before the first, such as 5 with a start at 10, ends the run before
    // any look.
    const int configured = settings.frames ? settings.frames->last : settings.fframe;
    if (options.follow.until)
        last_ = options.follow.until;
    else if (configured != -1)
        last_ = configured;
    ended_ = last_ && *last_ < next_;

    FrameOutput output;
    output.write = options.write;
    output.quiet = options.quiet;
    // The sink keeps this address for its whole life and adds each result there; analyse() empties
    // the vector after every batch.
    output.collect = &collected_;
    output.poll = options.poll;
    // The figure 0 leaves the total out of the frame lines, since it is not known while the source
    // grows.
    sink_ = std::make_unique<FrameSink>(run_.plans, output, 0, out);
    if (struct stat status{}; peaklistsource && stat(peaklist.c_str(), &status) != 0 && errno == ENOENT)
        notice(out, "Waiting for " + peaklist + ", which is not there yet.");
    const Watch& watch = source_->watch();
    if (!watch.fallback().empty())
        notice(out, "inotify cannot watch the run's source (" + watch.fallback() + "): looking every " +
                        shown(watch.interval()) + " s instead.");
    checkconsole(out);
}

LiveRun::~LiveRun() = default;

// Analyses the loop's frames up to complete.upto and returns their results. With next_ 1, step_ 5
// and upto 12 it takes 1, 6 and 11 and leaves next_ at 16; with a last frame of 13 the run has
// then ended, as 16 lies beyond it. Frames without peaks are taken too, because the numbers come
// from the loop, not from the peaks.
std::vector<FrameResult> LiveRun::analyse(const FrameSource::Complete& complete) {
    std::vector<int> numbers;
    int frame = next_;
    for (; frame <= complete.upto && (!last_ || frame <= *last_); frame += step_) numbers.push_back(frame);
    next_ = frame;
    if (last_ && next_ > *last_) ended_ = true;
    // Done before the early return, so peaks of frames that the step skips are checked as well.
    if (!complete.peaks.frame.empty()) checkfollowedpeaks(settings_, run_.plans.search, complete.peaks);
    if (numbers.empty()) return {};
    // Only rows of the frames about to be analysed are written; the binary search relies on
    // numbers being in ascending order.
    if (found_)
        found_->write(csvpeakrows(
            complete.peaks, [&](int f) { return std::binary_search(numbers.begin(), numbers.end(), f); }));
    const RunPeaks peaks = mediumpeaks(settings_, complete.peaks, known_);
    analyseframes(
        run_.plans.search, run_.table, run_.threads, static_cast<int>(numbers.size()),
        [&](int i) { return peaks.of(numbers[static_cast<std::size_t>(i)]); },
        [&](const FrameResult& result, const FrameClock& clock) { sink_->take(result, clock); });
    // Hands the batch over and leaves collected_ empty, so the next call does not return these
    // results again.
    return std::exchange(collected_, {});
}

// Each pass looks before it tests the time, so a timeout of 0 still makes one look, and a wait
// that runs out is followed by a last one. Complete frames outside the loop give no results, and
// the waiting goes on.
std::vector<FrameResult> LiveRun::next(double timeout) {
    const Clock::time_point start = Clock::now();
    while (!ended_ && interruption() == 0) {
        std::vector<FrameResult> results = analyse(source_->look());
        if (!results.empty() || ended_) return results;
        double wait = source_->quietleft();
        if (timeout >= 0) {
            const double left = timeout - std::chrono::duration<double>(Clock::now() - start).count();
            if (left <= 0) break;
            // The shorter of the two deadlines counts: 1.5 s of quiet time left and 0.4 s of
            // timeout give a wait of 0.4 s. Without a timeout a negative wait is passed on as it
            // is.
            wait = wait < 0 ? left : std::min(wait, left);
        }
        source_->watch().wait(wait);
    }
    return {};
}

int LiveRun::finish() {
    return sink_ ? sink_->finish() : 0;
}

int runlive(const RunOptions& options, const LiveOptions& live, std::ostream& out, std::ostream& err) {
    try {
        RunOptions following = options;
        following.follow = true;
        const Settings settings = readconfiguration(following);
        std::optional<ProgressLine> line;
        LiveOptions how = live;
        if (options.progress) {
            line.emplace(err, "Constructing table of modes");
            how.progress = [&line](double share) { line->show(share); };
        }
        LiveRun run(settings, how, out);
        // The table is finished once the constructor returns, so the progress line is taken down
        // before any frame line appears. The callback refers to line and must not be called after
        // this.
        line.reset();
        while (!run.ended() && interruption() == 0) run.next(-1);
        // An interrupt decides the exit status even when frames had no valid result; finish()
        // still closes the files.
        if (const int status = interrupted(err)) {
            run.finish();
            return status;
        }
        return run.finish() > 0 ? 3 : 0;
    } catch (...) {
        // Flushed first, so that the notices and frame lines written so far come out before the
        // diagnostic.
        out.flush();
        return reportfailure("velmora", err);
    }
}

} // namespace velmora

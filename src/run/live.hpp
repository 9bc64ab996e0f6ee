// Live runs: the frames of an experiment analysed while it records them, through the driver's own
// preparation, frame loop and writers, so that the results files of a live run are those of a run
// of the finished peak list with its mode table stored (--mode-table store), whatever the timing of
// the writes.
//
// Completeness: a frame is complete once a peak of a later frame has been read, or once the source
// has not changed for the quiet time (and holds no line still being written). Each complete frame
// of the loop (the first frame, then every step; frames without peaks included) is analysed, and
// its results appended in frame order. A frame's status never stops the run: an ambiguous or failed
// frame is written and said as in a batch run. A line of a frame already analysed, a peak list that
// is replaced or truncated, and what the batch readers refuse end the run (InputOutputError), the
// frames analysed before it whole in the files.
#pragma once

#include "analysis/frame.hpp"
#include "core/inputs.hpp"
#include "core/modetable.hpp"
#include "readandwrite/freeform.hpp"
#include "readandwrite/growingpeaklist.hpp"
#include "run/driver.hpp"
#include "run/watch.hpp"
#include "spectra/findpeaks.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velmora {

// How a live run follows its source.
struct FollowOptions {
    double quiettime = 2;     // seconds without a change after which the last frame is complete
    double pollinterval = 0;  // above 0: look every this many seconds (network file systems); else inotify
    std::optional<int> until; // end after this frame (else the configuration's last frame, if any)
};

// Where a live run's frames come from.
class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // What look() found: the peaks, in frame order, of the frames that became complete since the
    // last look, and the frame up to which every frame is complete (0 before the first).
    struct Complete {
        PeakList peaks;
        int upto = 0;
    };
    // Reads what the source gained since the last look, without waiting.
    virtual Complete look() = 0;
    // Seconds until, without a change, the last frame seen becomes complete by the quiet time;
    // negative when no frame waits for that.
    virtual double quietleft() const = 0;
    // The watch to wait on for the source to change.
    virtual Watch& watch() = 0;
};

// A peak list (legacy or CSV) that is still being written, read as it grows like tail -F: a file
// not there yet is waited for; a partly written last line is held back (GrowingPeakList); a file
// replaced (another file under the name) or truncated ends the run once the frames its old content
// completes are handed on.
class FollowedPeakList : public FrameSource {
  public:
    FollowedPeakList(std::string path, bool withknown, const FollowOptions& options);
    ~FollowedPeakList() override;

    Complete look() override;
    double quietleft() const override;
    Watch& watch() override { return watch_; }

  private:
    void readgrowth();

    std::string path_;
    GrowingPeakList list_;
    Watch watch_;
    double quiettime_;
    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    long long offset_ = 0;
    std::chrono::steady_clock::time_point changed_;
    int upto_ = 0;
    std::optional<std::string> ending_; // why the run ends at the next look
};

// A folder of spectra that is still being written, one file per frame (the folder format of
// spectra.hpp): a frame's file is complete once a file of a later frame is there, or once the
// folder has not changed for the quiet time; its peaks are then found with `options`. A file of a
// frame already analysed ends the run.
//
// A live run of a configuration whose [spectra] name a folder follows it with the section's peak
// options. HDF5 files whose intensity dataset grows are not followed yet, nor is a text matrix, which
// grows by columns: a live run of either is refused.
class FollowedSpectraFolder : public FrameSource {
  public:
    FollowedSpectraFolder(std::string folder, const PeakOptions& peaks, const FollowOptions& options,
                          int threads);

    Complete look() override;
    double quietleft() const override;
    Watch& watch() override { return watch_; }

  private:
    std::string folder_;
    PeakOptions peaks_;
    Watch watch_;
    double quiettime_;
    int threads_;
    // Each file seen, by path, with its size and modification time when last looked at.
    struct Seen {
        long long size = -1;
        long long mtime = 0;
        int frame = 0;
    };
    std::vector<std::pair<std::string, Seen>> seen_;
    std::chrono::steady_clock::time_point changed_;
    int upto_ = 0;
};

// What a live run does besides following: the frame loop's threads and console lines, the files
// written (the results files with `write`; the stored table with the table mode store), the
// progress of the table build, and `poll`, called between frames on the thread that runs the loop,
// which may throw to end the run.
struct LiveOptions : FrameLoopOptions {
    FollowOptions follow;
    bool write = true;
    BuildProgress progress;
    std::function<void()> poll;
};

// A live run of a configuration (read with RunOptions::follow): prepared as a batch run is (the
// notices, the plans of resolveliveplans, the mode table built for the configured wavelength range
// or loaded, the headers of the results files), then fed by its source. The source is the
// configuration's peak list, or the folder of its [spectra], unless one is given.
class LiveRun {
  public:
    LiveRun(const Settings& settings, const LiveOptions& options, std::ostream& out,
            std::unique_ptr<FrameSource> source = nullptr);
    ~LiveRun();

    // Waits until frames of the loop are complete (at most `timeout` seconds; negative: no limit; an
    // interrupt ends the wait), analyses them on the run's threads and hands them to the writers
    // and the console in frame order; returns their results (none when the time ran out).
    std::vector<FrameResult> next(double timeout);

    // The last frame to analyse (--until, or the configuration's last frame) has been analysed.
    bool ended() const { return ended_; }

    // After the last frame: closes the results files and writes the closing lines of a batch run.
    // Returns the number of frames without a valid result.
    int finish();

    const Plans& plans() const { return run_.plans; }

  private:
    std::vector<FrameResult> analyse(const FrameSource::Complete& complete);

    Settings settings_;
    PreparedRun run_;
    bool known_ = false;
    std::unique_ptr<FrameSource> source_;
    std::vector<FrameResult> collected_;
    std::unique_ptr<FrameSink> sink_;
    std::unique_ptr<RecordFile> found_; // the peaks found in followed spectra
    int next_ = 1, step_ = 1;
    std::optional<int> last_;
    bool ended_ = false;
};

// `velmora run DIR --follow`: the live run of the configuration until an interrupt, the last frame
// or a failure; notices and frame lines on `out`, the one-line diagnostic on `err`. Returns the
// exit status of runconfiguration (128 + N after the signal N, every file ending on a frame).
int runlive(const RunOptions& options, const LiveOptions& live, std::ostream& out, std::ostream& err);

} // namespace velmora

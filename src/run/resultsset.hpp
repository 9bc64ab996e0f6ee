// The results set of a run: the files it writes under its base name, checked against the files it
// reads before anything is written, and held by one run at a time.
#pragma once

#include "core/inputs.hpp"
#include "run/plan.hpp"

#include <string>

namespace velmora {

// Refuses, by an InputOutputError through the setting that names the file (the results' base name,
// the mode-table file), before anything is written: a base name that is empty or names a folder
// (an existing one, or a name ending with "/"); a file the run writes (its results files, the lock
// and the run file of the results set, and a stored table with its description) that is one of
// the files it reads (its configuration files, the peak list, a loaded table with its
// description), or that is another of the files it writes. Two names are one file when their real
// paths agree (symbolic links resolved) or, for files that exist, their device and inode (hard
// links).
void checkoutputs(const Settings& settings, const Plans& plans);

// The lock of a results set: an flock(2) on the file BASE.lock, which holds the process id of the
// run that holds it. The kernel releases it however that run ends (SIGKILL included), so a lock
// is never stale. The file itself is left in place, emptied, when the run ends: removing it would
// let a run that opened it just before lock a file no longer there while a third run locks a new
// one, and both would write the results.
class ResultsLock {
  public:
    // Takes the lock of the file `name`, created when missing. A lock that another run holds (in
    // this process or another) is refused by an InputOutputError naming the file and the holder's
    // process id, as are a file that cannot be opened and a failed lock.
    explicit ResultsLock(const std::string& name);
    ~ResultsLock();
    ResultsLock(const ResultsLock&) = delete;
    ResultsLock& operator=(const ResultsLock&) = delete;

    // The process id that the file `name` records when its lock is held by another run (-1 when it
    // records none yet), or 0 when it is free or missing: for a command that should not read results
    // still being written.
    static long holder(const std::string& name);

  private:
    int descriptor_ = -1;
};

} // namespace velmora

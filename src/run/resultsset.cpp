#include "run/resultsset.hpp"

#include "core/errors.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A file a run reads or writes, with what it is to the run and where it really is.
struct RunFile {
    std::string name;
    std::string role;    // "the peak list", "the results file", ...
    std::string setting; // the setting that names it (outputs only)
    fs::path real;       // the absolute path with every symbolic link of it resolved
    std::optional<std::pair<dev_t, ino_t>> inode;
};

RunFile locate(const std::string& name, std::string role, std::string setting = "") {
    RunFile file{name, std::move(role), std::move(setting), {}, std::nullopt};
    std::error_code error;
    file.real = fs::weakly_canonical(fs::absolute(name, error), error);
    if (error) file.real = fs::absolute(name, error).lexically_normal();
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0) file.inode = std::pair{status.st_dev, status.st_ino};
    return file;
}

// A file name as a message shows it, in quotes (built by appending: GCC 12 warns falsely of
// overlapping copies in "\"" + text).
std::string quoted(const std::string& name) {
    std::string text(1, '"');
    text += excerpt(name);
    text += '"';
    return text;
}

bool samefile(const RunFile& a, const RunFile& b) {
    if (a.inode && b.inode) return *a.inode == *b.inode;
    return a.real == b.real;
}

} // namespace

void checkoutputs(const Settings& settings, const Plans& plans) {
    const std::string basesetting = "base name of the results files";
    const std::string base = settings.path(settings.basename);
    const std::string shownbase = quoted(settings.basename);
    std::error_code error;
    if (settings.basename.empty())
        settings.reject(basesetting, shownbase, "it must name the results files (BASE.txt, ...)");
    if (settings.basename.back() == '/' || fs::is_directory(base, error))
        settings.reject(basesetting, shownbase,
                        "it names a folder; the results files are named by a base name, for instance " +
                            (fs::path(settings.basename) / "results").string());

    // The files read: the configuration's (every file a setting came from), the peak list and a
    // loaded table.
    std::vector<RunFile> inputs;
    std::set<std::string> configurations = {settings.source};
    for (const auto& [name, origin] : settings.origin)
        if (!origin.file.empty() && fs::is_regular_file(origin.file, error))
            configurations.insert(origin.file);
    for (const std::string& file : configurations) inputs.push_back(locate(file, "the configuration file"));
    if (settings.spectraname.empty())
        inputs.push_back(locate(settings.path(settings.peaklistname), "the peak list"));
    else
        inputs.push_back(locate(settings.path(settings.spectraname), "the spectra"));
    const RunPlan& run = plans.run;
    if (run.table == TableMode::load) {
        inputs.push_back(locate(run.modetable, "the stored mode table"));
        inputs.push_back(locate(run.modetable + ".info", "the stored mode table's description"));
    }

    // The files written, each checked against the files read and those written before it.
    std::vector<RunFile> outputs;
    const ResultsNames& names = run.results;
    for (const std::string* name : {&names.main, &names.index, &names.frames, &names.peaks})
        outputs.push_back(locate(*name, "the results file", basesetting));
    outputs.push_back(locate(names.lock, "the lock file of the results", basesetting));
    outputs.push_back(locate(names.run, "the run file of the results", basesetting));
    if (!settings.spectraname.empty())
        outputs.push_back(locate(names.foundpeaks, "the found-peaks file of the results", basesetting));
    if (run.table == TableMode::store) {
        outputs.push_back(locate(run.modetable, "the stored mode table", "modetablename"));
        outputs.push_back(
            locate(run.modetable + ".info", "the stored mode table's description", "modetablename"));
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const RunFile& output = outputs[i];
        const auto refuse = [&](const RunFile& other, const char* how) {
            const std::string value =
                output.setting == basesetting ? shownbase : quoted(settings.modetablename);
            settings.reject(output.setting, value,
                            output.role + " " + output.name + " is " + other.role + " " + other.name +
                                " of this run, " + how + "; give it a name of its own");
        };
        for (const RunFile& input : inputs)
            if (samefile(output, input)) refuse(input, "which it would overwrite");
        for (std::size_t j = 0; j < i; ++j)
            if (samefile(output, outputs[j])) refuse(outputs[j], "and the two would write over each other");
    }
}

ResultsLock::ResultsLock(const std::string& name) {
    descriptor_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor_ < 0)
        throw InputOutputError(name,
                               std::string("cannot open the lock of the results: ") + std::strerror(errno));
    int result;
    do result = ::flock(descriptor_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        if (error != EWOULDBLOCK)
            throw InputOutputError(name, std::string("cannot lock the results: ") + std::strerror(error));
        const long pid = holder(name);
        throw InputOutputError(name,
                               "another velmora run" +
                                   (pid > 0 ? ", process " + std::to_string(pid) + "," : std::string()) +
                                   " is writing these results; wait until it ends, or give this run "
                                   "results of their own (--output)");
    }
    // The holder's process id, for the message of a run that finds the lock taken.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(descriptor_, 0) != 0 || ::pwrite(descriptor_, pid.data(), pid.size(), 0) < 0) {
        const int error = errno;
        ::close(descriptor_);
        descriptor_ = -1;
        throw InputOutputError(name, std::string("cannot write: ") + std::strerror(error));
    }
}

ResultsLock::~ResultsLock() {
    if (descriptor_ < 0) return;
    // The id goes with the lock: the file a run leaves holds none (a killed run's id stays, but its
    // lock is free).
    (void)!::ftruncate(descriptor_, 0);
    ::close(descriptor_);
}

long ResultsLock::holder(const std::string& name) {
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    long pid = 0;
    if (::flock(descriptor, LOCK_SH | LOCK_NB) == 0) {
        ::flock(descriptor, LOCK_UN);
    } else {
        char text[32];
        const ssize_t got = ::pread(descriptor, text, sizeof text, 0);
        if (got <= 0 || std::from_chars(text, text + got, pid).ec != std::errc()) pid = 0;
        // A holder that has not yet written its id is still a holder.
        if (pid <= 0) pid = -1;
    }
    ::close(descriptor);
    return pid;
}

} // namespace velmora

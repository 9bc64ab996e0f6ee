#include "run/watch.hpp"

#include "run/signals.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// Everything that may change what a follower reads: a file written, closed, truncated (a change of
// its attributes), created, removed or renamed in the folder, and the folder itself removed or moved.
constexpr std::uint32_t events = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

Watch::Watch(const std::string& path, bool folder, double interval) {
    if (interval > 0) {
        interval_ = interval;
        return;
    }
    fs::path watched = fs::path(path);
    if (!folder) {
        name_ = watched.filename().string();
        watched = watched.parent_path();
        if (watched.empty()) watched = ".";
    }
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        fallback_ = std::strerror(errno);
        return;
    }
    if (inotify_add_watch(inotify_, watched.c_str(), events) < 0) {
        fallback_ = watched.string() + ": " + std::strerror(errno);
        close(inotify_);
        inotify_ = -1;
    }
}

Watch::~Watch() {
    if (inotify_ >= 0) close(inotify_);
}

bool Watch::relevant() {
    // Buffers aligned as the events are, each event a header and its name.
    alignas(inotify_event) char buffer[8192];
    bool found = false;
    for (;;) {
        const ssize_t size = read(inotify_, buffer, sizeof buffer);
        if (size <= 0) return found;
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An overflowed queue or a change of the folder itself may concern anything in it.
            if (name_.empty() ||
                (event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) ||
                (event->len > 0 && name_ == event->name))
                found = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void Watch::wait(double timeout) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const bool limited = timeout >= 0;
    if (polling() && (!limited || timeout > interval_)) {
        timeout = interval_;
    }
    for (;;) {
        pollfd descriptors[2];
        nfds_t count = 0;
        if (inotify_ >= 0) descriptors[count++] = {inotify_, POLLIN, 0};
        if (interruptdescriptor() >= 0) descriptors[count++] = {interruptdescriptor(), POLLIN, 0};
        timespec limit{};
        timespec* until = nullptr;
        if (timeout >= 0) {
            const double left =
                std::max(0.0, timeout - std::chrono::duration<double>(clock::now() - start).count());
            limit.tv_sec = static_cast<time_t>(left);
            limit.tv_nsec = static_cast<long>((left - std::floor(left)) * 1e9);
            until = &limit;
        }
        const int ready = ppoll(descriptors, count, until, nullptr);
        if (ready <= 0) return; // the time is up, or a signal interrupted the wait
        if (interruption() != 0) return;
        if (inotify_ >= 0 && (descriptors[0].revents & POLLIN) && relevant()) return;
    }
}

} // namespace velmora

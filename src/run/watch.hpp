// Waiting for a file or a folder to change without using the processor: the kernel's inotify
// where it is offered, else a look every `interval` seconds (also on request, for network file
// systems, whose changes made on other machines inotify does not see). Either way the thread sleeps
// in ppoll(2), which an interrupt (signals.hpp) ends at once.
#pragma once

#include <string>

namespace velmora {

class Watch {
  public:
    // The polling interval of a watch without inotify.
    static constexpr double defaultinterval = 0.1;

    // Watches `path`, a file (its folder is watched for changes to that name, so that a file
    // that is created, replaced or removed is noticed as well as one that grows) or, with
    // `folder`, a folder (any change in it). With `interval` above 0 the watch polls at that
    // interval; otherwise it uses inotify, and polls at defaultinterval where inotify cannot be
    // had (the reason is then in fallback()).
    Watch(const std::string& path, bool folder, double interval);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // Returns once the path may have changed, once `timeout` seconds have passed (a negative
    // timeout: no limit), or at an interrupt; when polling, after the interval at the latest.
    void wait(double timeout);

    bool polling() const { return inotify_ < 0; }
    double interval() const { return interval_; }
    // Why inotify is not used although it was asked for; empty otherwise.
    const std::string& fallback() const { return fallback_; }

  private:
    bool relevant(); // reads the pending events: does one concern the path?

    std::string name_; // the file's name in its folder; empty for a folder
    int inotify_ = -1;
    double interval_ = defaultinterval;
    std::string fallback_;
};

} // namespace velmora

#include "run/signals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

namespace {

std::atomic<int> received{0};

// The pipe whose read end a wait in poll(2) watches: the handler writes a byte into it, which is
// async-signal-safe, so that the wait ends on whichever thread the signal arrived.
int wakeread = -1, wakewrite = -1;

extern "C" void noteinterrupt(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (wakewrite >= 0) {
        // The interrupted code may be about to read errno.
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wakewrite, &byte, 1);
        errno = saved;
    }
}

} // namespace

void catchinterrupts() {
    int ends[2];
    if (wakeread < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeread = ends[0];
        wakewrite = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = noteinterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

int interruption() {
    return received.load();
}

int interruptdescriptor() {
    return wakeread;
}

} // namespace velmora

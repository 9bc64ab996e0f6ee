/*
 * Keeps the first SIGINT or SIGTERM in an atomic that can be read at any time.
 */
#include "run/signals.hpp"

#include <atomic>
#include <csignal>

namespace velmora {

namespace {

std::atomic<int> received{0};

extern "C" void noteinterrupt(int signal) {
    int none = 0;
    // The exchange succeeds only while the value is 0, so a second signal changes nothing.
    received.compare_exchange_strong(none, signal);
}

} // namespace

void catchinterrupts() {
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

} // namespace velmora

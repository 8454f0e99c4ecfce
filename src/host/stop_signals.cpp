#include "host/stop_signals.h"

#include <atomic>
#include <csignal>

namespace host {

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onStopSignal(int signalNumber) {
    if (stopRequested.exchange(true)) {
        // Asked twice: the program is not listening. Give the signal its default effect.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
}

}  // namespace

void installStopSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted file operations carry on, so that the program's files stay whole.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal that started kavin has closed (a session logged out, a remote link
    // broken): the reader's session ends as after a confirmed quit too.
    sigaction(SIGHUP, &action, nullptr);
    // A speech FIFO whose reader has gone makes a write fail, not the process end.
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopSignalled() { return stopRequested.load(); }

}  // namespace host

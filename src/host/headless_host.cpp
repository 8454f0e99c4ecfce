#include "host/headless_host.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/stop_signals.h"

namespace host {

HeadlessHost::HeadlessHost(KeyScript script)
    : player_(std::move(script), [this](const std::function<void(const pc::Frame&)>& use) {
          withCurrentFrame(use);
      }) {}

bool HeadlessHost::pollEvent(pc::InputEvent& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

void HeadlessHost::inputWanted() {
    inputAskedSinceIdle_ = true;
    player_.inputWanted(clock_, events_);
}

void HeadlessHost::idle(double deadline, pc::PollKind) {
    if (player_.spent(clock_) && inputAskedSinceIdle_) {
        shutdown_ = true;
        return;
    }
    inputAskedSinceIdle_ = false;
    const double nextFrame = nextRetrace();
    double target = std::min(deadline, nextFrame);
    if (const double waitEnd = player_.waitingUntil(clock_); waitEnd > 0) {
        target = std::min(target, waitEnd);
    }
    // A deadline already past would leave the clock standing and the program waiting
    // for ever; the time of one frame passes instead.
    if (target <= clock_) target = nextFrame;
    clock_ = target;
}

double HeadlessHost::nextRetrace() {
    // The clock stands on frame boundaries most of the time; a rounding error must not
    // make the boundary it stands on count as the next one, or waiting would not advance.
    constexpr double Tolerance = 1e-6;
    return (std::floor(clock_ / FramePeriod + Tolerance) + 1) * FramePeriod;
}

void HeadlessHost::waitForRetrace() { clock_ = nextRetrace(); }

double HeadlessHost::nextPresentTime() { return std::numeric_limits<double>::infinity(); }

bool HeadlessHost::shutdownRequested() {
    return shutdown_ || !player_.status() || stopSignalled();
}

}  // namespace host

#include "host/refresh_schedule.h"

#include <cmath>
#include <limits>

namespace host {

namespace {

// A time on a retrace, or a rounding error short of it, belongs to the refresh that the
// retrace begins.
constexpr double Tolerance = 1e-6;

}  // namespace

RefreshSchedule::RefreshSchedule(double period) : period_(period) {}

double RefreshSchedule::retraceOf(std::int64_t refresh) const {
    return origin_ + static_cast<double>(refresh - originNumber_) * period_;
}

std::int64_t RefreshSchedule::refreshAt(double time) const {
    return originNumber_ + static_cast<std::int64_t>(std::floor((time - origin_) / period_ + Tolerance));
}

double RefreshSchedule::retraceFor(double now) {
    if (waited_) {
        const std::int64_t owed = lastWaited_ + 1;
        const double at = retraceOf(owed);
        if (now - at < period_) {
            lastWaited_ = owed;
            return at;
        }
    }
    // The display is taken to retrace now; the refreshes before keep their numbers.
    const std::int64_t number = refreshAt(now) + 1;
    origin_ = now;
    originNumber_ = number;
    lastWaited_ = number;
    waited_ = true;
    return now;
}

double RefreshSchedule::nextFrameTime() const {
    if (!framed_) return -std::numeric_limits<double>::infinity();
    return retraceOf(lastFrame_ + 1);
}

std::int64_t RefreshSchedule::frameShown(double time) {
    lastFrame_ = refreshAt(time);
    framed_ = true;
    return lastFrame_;
}

}  // namespace host

// The display's refreshes as the window counts them: a fixed schedule at the display's
// rate on the host's clock, which neither the time a presentation takes nor the time the
// program spends between two retraces can shift.
//
// A program that moves the picture once a retrace (the reading glide) then moves it once
// a refresh, every refresh, however long each frame takes to reach the screen, as long as
// the work of a pass fits in a refresh. Two rules keep that true when it does not quite:
// a retrace that came while the program was still busy, less than a refresh ago, counts
// as one it is still owed, so a pass that ran long takes nothing from the next; and a
// program that has not waited for a retrace for a whole refresh or more (it waited for a
// key, or fell that far behind) finds the display retracing as it asks, and the schedule
// goes on from there. So the first move after a key is shown at once, not up to a refresh
// later, and a glide keeps its speed through a slow pass.
//
// The same schedule allows at most one frame a refresh: the next may come once the
// refresh of the last one is over. Times are host seconds; the schedule reads no clock
// itself, so that a test can drive it with one of its own.
#pragma once

#include <cstdint>

namespace host {

class RefreshSchedule {
public:
    // Refreshes `period` seconds apart; the first frame may come at once.
    explicit RefreshSchedule(double period);

    double period() const { return period_; }

    // The program waits at `now` for the next retrace: the moment it may go on, which is
    // `now` itself or before it when the retrace it is owed has already come.
    double retraceFor(double now);

    // The earliest moment for the next frame: when the refresh of the last one is over.
    double nextFrameTime() const;
    // A frame goes to the display at `time`; gives the number of its refresh.
    std::int64_t frameShown(double time);

    // The number of the refresh that `time` falls in. Numbers only grow with time, also
    // across a new start of the schedule.
    std::int64_t refreshAt(double time) const;

private:
    double retraceOf(std::int64_t refresh) const;

    double period_;
    double origin_ = 0;             // a retrace: the beginning of refresh originNumber_
    std::int64_t originNumber_ = 0;
    std::int64_t lastWaited_ = 0;   // the refresh whose retrace the program last waited for
    bool waited_ = false;
    std::int64_t lastFrame_ = 0;    // the refresh of the last frame
    bool framed_ = false;
};

}  // namespace host

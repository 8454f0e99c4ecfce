// The frame log: one line for each frame of the emulated screen that the window shows,
// so that anyone can see how evenly the frames come.
//
// A line is three numbers: the moment the frame was handed to the display, in
// microseconds of the system's monotonic clock (CLOCK_MONOTONIC, the clock of
// clock_gettime and of Python's time.monotonic); the number of the display refresh that
// it belongs to, counted by the window from its opening; and how long the window took to
// show it, in microseconds. A glide that shows a new picture at every refresh gives
// numbers one apart; a refresh that showed nothing new leaves a gap. Pictures drawn again
// only because the window was uncovered or resized are not frames and are not logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/result.h"

namespace host {

class FrameLog {
public:
    using Clock = std::chrono::steady_clock;

    // Creates or empties the file at `path`; fails with the reason if it cannot.
    static Result<std::unique_ptr<FrameLog>> create(const std::string& path);
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // A frame of refresh `refresh` reached the display at `shown`; showing it took `took`.
    // Each line is written through at once, so that the file can be read while it grows.
    void frameShown(Clock::time_point shown, std::int64_t refresh, Clock::duration took);

    // Fails once writing the file went wrong, with the reason.
    Status status() const;

private:
    FrameLog(std::FILE* file, std::string path);

    std::FILE* file_;
    std::string path_;
    std::string failure_;  // the first reason a write failed, or empty
};

}  // namespace host

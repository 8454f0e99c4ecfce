/*
 * Appends one line of three integers per shown frame to a text file, and keeps the first write
 * failure for status() to report instead of interrupting the caller.
 */
#include "host/frame_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace host {

Result<std::unique_ptr<FrameLog>> FrameLog::create(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return fail("cannot create the frame log " + path + ": " + std::strerror(errno));
    return std::unique_ptr<FrameLog>(new FrameLog(file, path));
}

FrameLog::FrameLog(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

// create() hands over only a file that opened, so there is no null check here.
FrameLog::~FrameLog() { std::fclose(file_); }

void FrameLog::frameShown(Clock::time_point shown, std::int64_t refresh, Clock::duration took) {
    // After a failure nothing more is written, so the first reason stays.
    if (!failure_.empty()) return;
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    // Whole microseconds, fractions cut off: 1500900 ns gives 1500.
    const auto at = duration_cast<microseconds>(shown.time_since_epoch()).count();
    const auto spent = duration_cast<microseconds>(took).count();
    // Cleared so that an older error is not taken for this write's.
    errno = 0;
    if (std::fprintf(file_, "%" PRId64 " %" PRId64 " %" PRId64 "\n", static_cast<std::int64_t>(at), refresh,
                     static_cast<std::int64_t>(spent)) < 0 ||
        std::fflush(file_) != 0) {
        failure_ = errno != 0 ? std::strerror(errno) : "the write failed";
    }
}

Status FrameLog::status() const {
    if (failure_.empty()) return {};
    return fail("the frame log " + path_ + " is incomplete: " + failure_);
}

}  // namespace host

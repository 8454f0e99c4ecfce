/*
 * Computes grey frames from pixel position and frame number alone and offers them through a single
 * slot that holds the newest one. deliver() fills the slot and calls the callback that start()
 * stored, step() does the same on request, and takeNewest() hands the frame over by a swap. One
 * mutex guards the slot, the callback and the failure text; the callback runs while it is held, so
 * it must not call back into the methods that lock it.
 */
#include "support/fake_camera.h"

#include <utility>

namespace test {

namespace {
constexpr int BlockWidth = 32;
}  // namespace

std::uint8_t FakeCamera::greyAt(int x, int y, std::uint64_t number) {
    // The block moves by its own width each frame: frame 1 has it at 32, frame 19 at 608 and frame
    // 20 at 0 again.
    const int blockLeft = static_cast<int>((number * BlockWidth) % 640);
    const bool block = x >= blockLeft && x < blockLeft + BlockWidth && y >= 40 && y < 40 + 3 * BlockWidth;
    // Letters of a sort: short dark strokes on the paper, the whole picture moving left a
    // few pixels a frame.
    const int shifted = x + static_cast<int>(number % 1000) * 5;
    const bool stroke = ((shifted / 3 + y / 7) % 11 == 0) && (y % 16) < 10;
    // The shift leaves five bits, 0 to 31, so dark pixels stay within 30 to 61 and light ones
    // within 200 to 231.
    const int grain = static_cast<int>((static_cast<std::uint32_t>(x) * 2654435761u ^
                                        static_cast<std::uint32_t>(y) * 40503u) >> 27);
    if (block || stroke) return static_cast<std::uint8_t>(30 + grain);
    return static_cast<std::uint8_t>(200 + grain);
}

pc::CameraFrame FakeCamera::frame(int width, int height, std::uint64_t number) {
    pc::CameraFrame made;
    made.width = width;
    made.height = height;
    made.number = number;
    made.grey.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            made.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                greyAt(x, y, number);
        }
    }
    return made;
}

picture::Picture FakeCamera::greyPicture(const std::vector<std::uint8_t>& grey, int width, int height) {
    picture::Picture made;
    made.width = width;
    made.height = height;
    made.bitsPerPixel = 8;
    made.stride = static_cast<std::size_t>(width);
    made.pixels = grey.data();
    return made;
}

bool FakeCamera::start(Pace startPace, std::function<void()> news) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++starts;
    pace = startPace;
    // An earlier failure is forgotten first, so a camera that broke off can start again.
    failure_.clear();
    if (!refuseStart.empty()) {
        failure_ = refuseStart;
        return false;
    }
    news_ = std::move(news);
    running = true;
    return true;
}

void FakeCamera::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++stops;
    news_ = nullptr;
    running = false;
}

bool FakeCamera::step() {
    {
        // This lock must end before deliver(), which takes the same non-recursive mutex.
        const std::lock_guard<std::mutex> lock(mutex_);
        ++steps;
        if (!failure_.empty()) return false;
    }
    deliver();
    return true;
}

void FakeCamera::deliver() {
    const std::lock_guard<std::mutex> lock(mutex_);
    newest_ = frame(width_, height_, ++made_);
    newest_.taken = takenAt;
    if (news_) news_();
}

void FakeCamera::fail(const std::string& reason) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = reason;
    if (news_) news_();
}

std::uint64_t FakeCamera::newestFrame() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // newest_.number would not do here, since a take leaves the caller's older frame in the slot.
    return made_;
}

bool FakeCamera::takeNewest(pc::CameraFrame& frame) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (newest_.number <= frame.number) return false;
    std::swap(frame, newest_);
    return true;
}

std::string FakeCamera::failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

}  // namespace test

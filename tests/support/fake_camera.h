// A camera for tests: frames of grey made from their number, so that every frame differs
// from the one before and a test can make the same frame again to compare with. Stepped,
// it gives the next frame at once; live, the test hands frames over (from any thread)
// with deliver(), as a camera's thread would. A test may refuse the start or break the
// camera off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pc/peripherals.h"
#include "picture/picture_file.h"

namespace test {

class FakeCamera : public pc::CameraFeed {
public:
    FakeCamera(int width, int height, double framesPerSecond = 30)
        : width_(width), height_(height), framesPerSecond_(framesPerSecond) {}

    // The grey of pixel (x, y) of frame `number` (from 1): paper with strokes of print that
    // move from frame to frame, a dark block that moves faster, and a grain that keeps the
    // threshold at work.
    static std::uint8_t greyAt(int x, int y, std::uint64_t number);
    // Frame `number` whole, as the feed gives it.
    static pc::CameraFrame frame(int width, int height, std::uint64_t number);
    // Rows of grey, `width` bytes each, seen as a picture (which does not own them).
    static picture::Picture greyPicture(const std::vector<std::uint8_t>& grey, int width, int height);

    double framesPerSecond() const override { return framesPerSecond_; }
    bool start(Pace pace, std::function<void()> news) override;
    void stop() override;
    bool step() override;
    std::uint64_t newestFrame() const override;
    bool takeNewest(pc::CameraFrame& frame) override;
    std::string failure() const override;

    // Live: the next frame comes now.
    void deliver();
    // The camera breaks off with this reason.
    void fail(const std::string& reason);

    // Set by the test: the next start fails with this reason.
    std::string refuseStart;
    // Set by the test: when the frames delivered from now on were taken.
    std::chrono::steady_clock::time_point takenAt{};
    // What the card did with the camera.
    int starts = 0;
    int stops = 0;
    int steps = 0;
    Pace pace = Pace::Live;
    bool running = false;

private:
    int width_;
    int height_;
    double framesPerSecond_;
    mutable std::mutex mutex_;
    std::function<void()> news_;
    std::uint64_t made_ = 0;
    pc::CameraFrame newest_;
    std::string failure_;
};

}  // namespace test

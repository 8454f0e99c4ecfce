// The GStreamer camera with GStreamer's own test source: stepped frames that every run
// gets alike, live frames that come by themselves, a video that ends, and the reasons
// given for cameras and pipelines that do not work.
#include "host/gstreamer_camera.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using pc::CameraFeed;

host::CameraRequest pipeline(const std::string& text, int width = 0, int height = 0, double fps = 0) {
    host::CameraRequest request;
    request.kind = host::CameraRequest::Kind::Pipeline;
    request.pipeline = text;
    request.width = width;
    request.height = height;
    request.framesPerSecond = fps;
    return request;
}

std::unique_ptr<CameraFeed> opened(const host::CameraRequest& request) {
    auto camera = host::openCamera(request, {});
    EXPECT_TRUE(camera) << camera.error();
    return camera ? std::move(*camera) : nullptr;
}

// The next frame of a stepped camera.
pc::CameraFrame stepped(CameraFeed& camera, pc::CameraFrame& frame) {
    EXPECT_TRUE(camera.step()) << camera.failure();
    EXPECT_TRUE(camera.takeNewest(frame));
    return frame;
}

TEST(GstreamerCamera, SteppedFramesAreTheSameInEveryRunAndMoveFromOneToTheNext) {
    const host::CameraRequest ball = pipeline("videotestsrc pattern=ball", 160, 120, 25);
    auto first = opened(ball);
    auto second = opened(ball);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->framesPerSecond(), 25);
    ASSERT_TRUE(first->start(CameraFeed::Pace::Stepped, {}));
    ASSERT_TRUE(second->start(CameraFeed::Pace::Stepped, {}));
    pc::CameraFrame a;
    pc::CameraFrame b;
    std::vector<std::uint8_t> before;
    for (std::uint64_t number = 1; number <= 4; ++number) {
        stepped(*first, a);
        stepped(*second, b);
        EXPECT_EQ(a.number, number);
        EXPECT_EQ(a.width, 160);
        EXPECT_EQ(a.height, 120);
        ASSERT_EQ(a.grey.size(), 160u * 120u);
        EXPECT_EQ(a.grey, b.grey);
        EXPECT_NE(a.grey, before);
        before = a.grey;
    }
    // Nothing newer than what was taken.
    EXPECT_FALSE(first->takeNewest(a));

    // Stopped and started again, the pictures go on where they were.
    first->stop();
    ASSERT_TRUE(first->start(CameraFeed::Pace::Stepped, {}));
    stepped(*first, a);
    EXPECT_EQ(a.number, 5u);
    stepped(*second, b);
    EXPECT_EQ(a.grey, b.grey) << "frame 5 of each";
}

TEST(GstreamerCamera, ACameraOfItsOwnSizeKeepsItsPicturesProportions) {
    // videotestsrc gives 320 x 240 unless asked for another size.
    auto camera = opened(pipeline("videotestsrc pattern=snow"));
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->start(CameraFeed::Pace::Stepped, {}));
    pc::CameraFrame frame;
    stepped(*camera, frame);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
    // A picture larger than the largest side taken is made smaller, keeping its shape.
    auto large = opened(pipeline("videotestsrc ! video/x-raw,width=3840,height=2160"));
    ASSERT_TRUE(large);
    ASSERT_TRUE(large->start(CameraFeed::Pace::Stepped, {}));
    pc::CameraFrame largeFrame;
    stepped(*large, largeFrame);
    frame = largeFrame;
    EXPECT_EQ(frame.width, host::MostPixelsAcross);
    EXPECT_EQ(frame.height, 1080);
}

TEST(GstreamerCamera, LiveFramesComeByThemselvesUntilTheCameraIsStopped) {
    auto camera = opened(pipeline("videotestsrc is-live=true pattern=ball", 64, 48, 60));
    ASSERT_TRUE(camera);
    std::atomic<int> news{0};
    ASSERT_TRUE(camera->start(CameraFeed::Pace::Live, [&] { ++news; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (camera->newestFrame() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(camera->newestFrame(), 3u);
    EXPECT_GE(news.load(), 3);
    pc::CameraFrame frame;
    ASSERT_TRUE(camera->takeNewest(frame));
    EXPECT_GE(frame.number, 3u);
    EXPECT_EQ(frame.width, 64);
    // A picture from a live source carries the moment it was taken, a moment ago.
    EXPECT_LT(std::chrono::steady_clock::now() - frame.taken, std::chrono::seconds(1));

    camera->stop();
    const int told = news.load();
    const std::uint64_t last = camera->newestFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(news.load(), told);
    EXPECT_EQ(camera->newestFrame(), last);
    EXPECT_TRUE(camera->failure().empty());
}

TEST(GstreamerCamera, AVideoThatEndsKeepsItsLastPicture) {
    auto camera = opened(pipeline("videotestsrc num-buffers=3", 32, 24));
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->start(CameraFeed::Pace::Stepped, {}));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(camera->step());
    EXPECT_EQ(camera->newestFrame(), 3u);
    EXPECT_TRUE(camera->failure().empty());
}

TEST(GstreamerCamera, ACameraThatCannotBeHadIsRefusedWithItsReason) {
    struct Case {
        host::CameraRequest request;
        std::string reason;
    };
    host::CameraRequest missingDevice;
    missingDevice.device = "/dev/video77";
    const Case cases[] = {
        {pipeline("nosuchsource"), "the camera gst:nosuchsource cannot be opened: the pipeline cannot be built: "
                                   "no element \"nosuchsource\""},
        {pipeline("audiotestsrc"), "the pipeline cannot be built"},
        {pipeline("filesrc location=/nonexistent/video.mp4 ! decodebin"), "the camera gst:filesrc"},
        {pipeline("videotestsrc ! video/x-raw,framerate=10/1", 0, 0, 30), "could not link"},
        {missingDevice, "the camera v4l2:/dev/video77 cannot be opened: Cannot identify device '/dev/video77'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(host::cameraName(c.request));
        const auto camera = host::openCamera(c.request, {});
        ASSERT_FALSE(camera);
        EXPECT_NE(camera.error().find(c.reason), std::string::npos) << camera.error();
        // One line, without the full stop of GStreamer's own sentence: more follows it.
        EXPECT_EQ(camera.error().find('\n'), std::string::npos);
        EXPECT_NE(camera.error().back(), '.');
    }
}

}  // namespace

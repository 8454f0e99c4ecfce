// The camera through GStreamer. The user's source is followed by the elements that make
// its pictures grey and of the size asked for, and by an appsink that hands them over:
//
//     SOURCE ! videoconvert ! videoscale ! video/x-raw,format=GRAY8,... ! appsink
//
// Live, the sink gives each picture to a callback on GStreamer's streaming thread, which
// copies it beside the newest one and wakes the machine; the sink keeps no queue, so a
// picture is never older than the camera's last. Stepped, the machine pulls one picture
// at a time; a source that is not live (a test pattern, a file) then waits for the pull,
// so that every run gets the same pictures in the same order.
//
// A live source (a camera, a stream) is set back to NULL when the program stops it, which
// frees the device for other programs and puts the camera's light out; any other is
// paused, so that a video goes on where it was, or, when stepped, simply not pulled from.
#include "host/gstreamer_camera.h"

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace host {

namespace {

constexpr char SinkName[] = "kavin_camera";
// How long opening may take to find out whether the source works: a file is decoded up
// to its first picture, a stream may have to be reached first.
constexpr GstClockTime OpenTimeout = 10 * GST_SECOND;
constexpr GstClockTime StopTimeout = 5 * GST_SECOND;
// Stepped: how long the next picture may take, and the slices in which a failure is
// looked for meanwhile.
constexpr double LongestStepSeconds = 20;
constexpr GstClockTime PullSlice = 50 * GST_MSECOND;
constexpr int MostV4l2Devices = 64;
// The oldest picture whose age is believed, in nanoseconds; a clock that jumped says less.
constexpr GstClockTime LongestAge = GST_SECOND;

// GStreamer's own start, once for the process; the reason when it cannot start.
const std::string& startGstreamer() {
    static const std::string failure = [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) return std::string();
        std::string reason = std::string("GStreamer cannot be started: ") + (error ? error->message : "no reason given");
        if (error) g_error_free(error);
        return reason;
    }();
    return failure;
}

// A value for the pipeline's description: in quotes, with its quotes and backslashes kept
// as they are, so that a device's name cannot add anything to the pipeline.
std::string quoted(const std::string& value) {
    std::string text = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

std::string fraction(double value) {
    gint numerator = 0;
    gint denominator = 1;
    gst_util_double_to_fraction(value, &numerator, &denominator);
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

std::string pictureCaps(const CameraRequest& request) {
    const std::string most = "[1," + std::to_string(MostPixelsAcross) + "]";
    std::string caps = "video/x-raw,format=GRAY8";
    caps += ",width=" + (request.width > 0 ? std::to_string(request.width) : most);
    caps += ",height=" + (request.height > 0 ? std::to_string(request.height) : most);
    // A size of the camera's own keeps the picture's proportions.
    if (request.width <= 0 || request.height <= 0) caps += ",pixel-aspect-ratio=1/1";
    if (request.framesPerSecond > 0) caps += ",framerate=" + fraction(request.framesPerSecond);
    return caps;
}

std::string description(const CameraRequest& request, const std::string& device) {
    const std::string source =
        request.kind == CameraRequest::Kind::V4l2 ? "v4l2src device=" + quoted(device) : request.pipeline;
    // A size that the user asked for is given whole: the picture is stretched to it
    // rather than given black bands, which would read as print.
    return source + " ! videoconvert ! videoscale add-borders=false ! " + pictureCaps(request) +
           " ! appsink name=" + SinkName + " max-buffers=1 emit-signals=false";
}

// An error of the pipeline in one line: GStreamer's text, with what it means when that
// says no more than that streaming stopped.
std::string errorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error && error->message ? error->message : "an unknown error";
    // The line goes on after it, so its own full stop goes.
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (debug && std::strstr(debug, "not-negotiated")) {
        text += " (the source cannot give pictures of the size or at the frames a second asked for)";
    }
    if (error) g_error_free(error);
    g_free(debug);
    return text;
}

class GstreamerCamera : public pc::CameraFeed {
public:
    GstreamerCamera(std::string name, const CameraRequest& request,
                    std::function<void(const std::string&)> tell)
        : name_(std::move(name)),
          framesPerSecond_(request.framesPerSecond > 0 ? request.framesPerSecond : DefaultFramesPerSecond),
          tell_(std::move(tell)) {}

    ~GstreamerCamera() override {
        if (!pipeline_) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        if (sink_) gst_object_unref(sink_);
        gst_object_unref(pipeline_);
    }
    GstreamerCamera(const GstreamerCamera&) = delete;
    GstreamerCamera& operator=(const GstreamerCamera&) = delete;

    // Builds the pipeline and checks that its source opens; the reason when it does not.
    std::string open(const std::string& text) {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(text.c_str(), &error);
        if (error) {
            std::string reason = std::string("the pipeline cannot be built: ") + error->message;
            g_error_free(error);
            return reason;
        }
        if (!pipeline_) return "the pipeline cannot be built";
        if (GST_IS_BIN(pipeline_)) sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), SinkName);
        if (!sink_) return "the pipeline has no source of pictures";
        GstBus* bus = gst_element_get_bus(pipeline_);
        gst_bus_set_sync_handler(bus, &GstreamerCamera::busMessage, this, nullptr);
        gst_object_unref(bus);

        GstStateChangeReturn change = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        if (change == GST_STATE_CHANGE_ASYNC) change = gst_element_get_state(pipeline_, nullptr, nullptr, OpenTimeout);
        if (change == GST_STATE_CHANGE_FAILURE) {
            const std::string reason = failure();
            return reason.empty() ? "the source cannot be opened" : reason;
        }
        live_ = change == GST_STATE_CHANGE_NO_PREROLL;
        // A camera is left free until the program shows it.
        if (live_) gst_element_set_state(pipeline_, GST_STATE_NULL);
        return failure();
    }

    double framesPerSecond() const override { return framesPerSecond_; }

    bool start(Pace pace, std::function<void()> news) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            news_ = std::move(news);
            failure_.clear();
            running_ = true;
        }
        pace_ = pace;
        // Live, a source of its own pace is shown as soon as a picture comes, and one that
        // is not (a file) at its moments, so that it plays at its speed; stepped, every
        // picture is pulled, and a camera's pictures that were not are dropped.
        g_object_set(sink_, "sync", static_cast<gboolean>(pace == Pace::Live && !live_), "drop",
                     static_cast<gboolean>(pace == Pace::Live || live_), nullptr);
        GstAppSinkCallbacks callbacks{};
        if (pace == Pace::Live) callbacks.new_sample = &GstreamerCamera::sampleCame;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink_), &callbacks, this, nullptr);
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) return true;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty()) failure_ = "the source does not start";
        running_ = false;
        return false;
    }

    void stop() override {
        // A source stepped by pulls already waits for the next one, and pausing it while
        // its picture waits in the sink would hold the pipeline for good.
        if (live_ || pace_ == Pace::Live) {
            gst_element_set_state(pipeline_, live_ ? GST_STATE_NULL : GST_STATE_PAUSED);
            gst_element_get_state(pipeline_, nullptr, nullptr, StopTimeout);
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        news_ = nullptr;
        running_ = false;
    }

    bool step() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(LongestStepSeconds);
        while (failure().empty()) {
            if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), PullSlice)) {
                store(sample);
                gst_sample_unref(sample);
                return true;
            }
            // A video that has ended keeps its last picture, as a camera would.
            if (gst_app_sink_is_eos(GST_APP_SINK(sink_))) return true;
            if (std::chrono::steady_clock::now() > deadline) {
                setFailure("no picture came for " + std::to_string(static_cast<int>(LongestStepSeconds)) + " s");
            }
        }
        return false;
    }

    std::uint64_t newestFrame() const override { return newestNumber_.load(); }

    bool takeNewest(pc::CameraFrame& frame) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (newest_.number <= frame.number) return false;
        std::swap(frame, newest_);
        return true;
    }

    std::string failure() const override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

private:
    static GstFlowReturn sampleCame(GstAppSink* sink, gpointer self) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        auto* camera = static_cast<GstreamerCamera*>(self);
        camera->store(sample);
        gst_sample_unref(sample);
        const std::lock_guard<std::mutex> lock(camera->mutex_);
        if (camera->news_) camera->news_();
        return GST_FLOW_OK;
    }

    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            static_cast<GstreamerCamera*>(self)->setFailure(errorText(message));
        }
        return GST_BUS_DROP;
    }

    // The first failure counts; the program hears of it, and so does the user at once
    // when the camera was running.
    void setFailure(const std::string& reason) {
        bool tellUser = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_.empty()) return;
            failure_ = reason;
            tellUser = running_;
            if (news_) news_();
        }
        if (tellUser && tell_) tell_("the camera " + name_ + " gives no pictures: " + reason);
    }

    // When the picture was taken: now, less the time it spent in the pipeline since
    // the source stamped it, where the pipeline's clock tells.
    std::chrono::steady_clock::time_point takenAt(GstSample* sample, GstBuffer* buffer) {
        const auto now = std::chrono::steady_clock::now();
        GstClock* clock = gst_element_get_clock(pipeline_);
        if (!clock) return now;
        const GstClockTime clockTime = gst_clock_get_time(clock);
        gst_object_unref(clock);
        const GstClockTime base = gst_element_get_base_time(pipeline_);
        const GstSegment* segment = gst_sample_get_segment(sample);
        if (!segment || !GST_BUFFER_PTS_IS_VALID(buffer) || clockTime < base) return now;
        const GstClockTime running = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (!GST_CLOCK_TIME_IS_VALID(running) || clockTime - base < running) return now;
        const GstClockTime age = clockTime - base - running;
        if (age > LongestAge) return now;
        return now - std::chrono::nanoseconds(age);
    }

    // Copies the grey of a picture beside the newest and then makes it the newest, so
    // that the program waits for no copy when it takes one.
    void store(GstSample* sample) {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoInfo info;
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return;
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const auto* rows = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        spare_.grey.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::memcpy(spare_.grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                        rows + static_cast<std::ptrdiff_t>(y) * stride, static_cast<std::size_t>(width));
        }
        gst_video_frame_unmap(&frame);
        spare_.width = width;
        spare_.height = height;
        spare_.taken = pace_ == Pace::Live ? takenAt(sample, buffer) : std::chrono::steady_clock::now();
        const std::lock_guard<std::mutex> lock(mutex_);
        spare_.number = newestNumber_.load() + 1;
        std::swap(spare_, newest_);
        newestNumber_.store(newest_.number);
    }

    std::string name_;
    double framesPerSecond_;
    std::function<void(const std::string&)> tell_;
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    bool live_ = false;
    Pace pace_ = Pace::Live;

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    std::function<void()> news_;
    std::string failure_;
    bool running_ = false;
    pc::CameraFrame newest_;
    // Written only by the thread that stores pictures.
    pc::CameraFrame spare_;
    std::atomic<std::uint64_t> newestNumber_{0};
};

bool capturesVideo(const std::string& path) {
    const int device = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (device < 0) return false;
    v4l2_capability capability{};
    const bool answered = ::ioctl(device, VIDIOC_QUERYCAP, &capability) == 0;
    ::close(device);
    if (!answered) return false;
    // A device node tells its own capabilities when it has them apart from the card's.
    const std::uint32_t own =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    return (own & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

}  // namespace

std::string cameraName(const CameraRequest& request) {
    if (request.kind == CameraRequest::Kind::Pipeline) return "gst:" + request.pipeline;
    return request.device.empty() ? std::string("v4l2") : "v4l2:" + request.device;
}

std::string firstV4l2Camera() {
    for (int number = 0; number < MostV4l2Devices; ++number) {
        const std::string path = "/dev/video" + std::to_string(number);
        if (capturesVideo(path)) return path;
    }
    return {};
}

Result<std::unique_ptr<pc::CameraFeed>> openCamera(const CameraRequest& request,
                                                   std::function<void(const std::string&)> tell) {
    const std::string name = cameraName(request);
    if (const std::string& failure = startGstreamer(); !failure.empty()) return fail("the camera " + name + ": " + failure);
    std::string device = request.device;
    if (request.kind == CameraRequest::Kind::V4l2 && device.empty()) {
        device = firstV4l2Camera();
        if (device.empty()) return fail("no V4L2 camera was found (no /dev/video* device captures video)");
    }
    auto camera = std::make_unique<GstreamerCamera>(name, request, std::move(tell));
    if (const std::string failure = camera->open(description(request, device)); !failure.empty()) {
        return fail("the camera " + name + " cannot be opened: " + failure);
    }
    return std::unique_ptr<pc::CameraFeed>(std::move(camera));
}

}  // namespace host

// The camera card. Its frame memory holds one frame at a time: the camera's newest at
// the moment of the last hold command, so that the program reads a whole picture while
// the camera goes on. A frame that came is told by the status until the next hold; the
// program reads the status in its wait loop, so that a read of it is no activity.
#include "pc/camera_card.h"

#include <chrono>
#include <limits>

namespace pc {

namespace {

constexpr std::uint16_t StatusPort = 0x300;      // in: status; out: command
constexpr std::uint16_t NumberLowPort = 0x301;   // in: number of the held frame, bits 0-7
constexpr std::uint16_t NumberHighPort = 0x302;  // in: bits 8-15
constexpr std::uint16_t WidthLowPort = 0x303;    // in: width of the held frame in pixels
constexpr std::uint16_t WidthHighPort = 0x304;
constexpr std::uint16_t HeightLowPort = 0x305;   // in: its height
constexpr std::uint16_t HeightHighPort = 0x306;

constexpr std::uint8_t StatusFrameCame = 0x01;  // a frame came since the last hold
constexpr std::uint8_t StatusCapturing = 0x02;  // the camera is taking pictures
constexpr std::uint8_t StatusFailed = 0x04;     // the camera gives no pictures

constexpr std::uint8_t CommandStop = 0x00;
constexpr std::uint8_t CommandStart = 0x01;
constexpr std::uint8_t CommandHold = 0x02;

constexpr double Never = std::numeric_limits<double>::infinity();
constexpr double SlowestFramesPerSecond = 1;

std::uint8_t lowByte(std::uint64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
std::uint8_t highByte(std::uint64_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }

}  // namespace

CameraCard::CameraCard(PortBus& ports, CameraFeed* feed, CameraFeed::Pace pace,
                       std::function<double()> clock, std::function<void()> wake)
    : feed_(feed), pace_(pace), clock_(std::move(clock)), wake_(std::move(wake)) {
    // Without a camera no card is fitted: its ports stay with the empty bus.
    if (!feed_) return;
    const double framesPerSecond = feed_->framesPerSecond();
    framePeriod_ = 1.0 / (framesPerSecond >= SlowestFramesPerSecond ? framesPerSecond : SlowestFramesPerSecond);
    ports_ = ports.add(
        Device::Camera, StatusPort, HeightHighPort, [this](std::uint16_t port) { return readRegister(port); },
        [this](std::uint16_t port, std::uint8_t value) {
            // The registers after the status are read-only.
            if (port == StatusPort) command(value);
        });
    ports.setPollingPort(StatusPort, PortBus::Access::Read);
}

CameraCard::~CameraCard() {
    // The feed outlives the machine and must not wake it once it is gone.
    if (on_) feed_->stop();
}

std::uint8_t CameraCard::readRegister(std::uint16_t port) const {
    switch (port) {
        case StatusPort:  // what the camera does and whether a frame waits
            return static_cast<std::uint8_t>((frameCame_ ? StatusFrameCame : 0) | (on_ ? StatusCapturing : 0) |
                                             (failed_ ? StatusFailed : 0));
        case NumberLowPort:  // the held frame's number, which wraps round at 65536
            return lowByte(held_.number);
        case NumberHighPort:
            return highByte(held_.number);
        case WidthLowPort:  // the held frame's size
            return lowByte(static_cast<std::uint64_t>(held_.width));
        case WidthHighPort:
            return highByte(static_cast<std::uint64_t>(held_.width));
        case HeightLowPort:
            return lowByte(static_cast<std::uint64_t>(held_.height));
        case HeightHighPort:
            return highByte(static_cast<std::uint64_t>(held_.height));
        default:
            return 0xFF;
    }
}

void CameraCard::command(std::uint8_t value) {
    switch (value) {
        case CommandStart:  // the camera starts taking pictures
            start();
            break;
        case CommandStop:  // and stops; the held frame stays
            stop();
            break;
        case CommandHold:  // the newest frame into the frame memory
            hold();
            break;
        default:
            break;
    }
}

void CameraCard::start() {
    if (on_) return;
    // Each start tries the camera again: one that was busy may be free now.
    failed_ = false;
    frameCame_ = false;
    if (!feed_->start(pace_, wake_)) {
        noteFailure();
        return;
    }
    on_ = true;
    announced_ = feed_->newestFrame();
    // On a virtual clock the first frame is taken at once.
    nextFrameTime_ = clock_();
    if (log_) log_("started: %.0f frames a second, %s", 1.0 / framePeriod_,
                   pace_ == CameraFeed::Pace::Live ? "as the camera gives them" : "one at each frame time");
}

void CameraCard::stop() {
    if (!on_) return;
    feed_->stop();
    on_ = false;
    frameCame_ = false;
    if (log_) log_("stopped after frame %llu", static_cast<unsigned long long>(feed_->newestFrame()));
}

void CameraCard::hold() {
    if (!feed_->takeNewest(held_)) return;
    frameCame_ = false;
    if (log_) {
        log_("frame %llu held: %d x %d", static_cast<unsigned long long>(held_.number), held_.width,
             held_.height);
    }
}

void CameraCard::noteFailure() {
    if (failed_) return;
    failed_ = true;
    if (log_) log_("no pictures: %s", feed_->failure().c_str());
}

bool CameraCard::update() {
    if (!on_ || failed_) return false;
    if (!feed_->failure().empty()) {
        noteFailure();
        return true;
    }
    if (pace_ == CameraFeed::Pace::Stepped) {
        const double now = clock_();
        if (now < nextFrameTime_) return false;
        // A program that was busy for longer than a frame misses the frames of that time.
        nextFrameTime_ += framePeriod_;
        if (nextFrameTime_ <= now) nextFrameTime_ = now + framePeriod_;
        if (!feed_->step()) {
            noteFailure();
            return true;
        }
    }
    const std::uint64_t newest = feed_->newestFrame();
    if (newest == announced_) return false;
    announced_ = newest;
    frameCame_ = true;
    if (log_) log_("frame %llu came at %.3f s", static_cast<unsigned long long>(newest), clock_());
    return true;
}

double CameraCard::nextEventTime() const {
    if (!on_ || failed_ || pace_ != CameraFeed::Pace::Stepped) return Never;
    return nextFrameTime_;
}

const std::uint8_t* CameraCard::frameMemory() const {
    return held_.number == 0 ? nullptr : held_.grey.data();
}

void CameraCard::notePresented(std::chrono::steady_clock::time_point handing) {
    if (!log_ || held_.number == presented_) return;
    presented_ = held_.number;
    if (held_.taken == std::chrono::steady_clock::time_point{}) return;
    const std::chrono::duration<double, std::milli> age = handing - held_.taken;
    // The moment of taking on the monotonic clock, as the window's frame log gives its
    // frames, so that the two can be put side by side: a window shows what it is handed
    // at its next refresh.
    const auto takenAt = std::chrono::duration_cast<std::chrono::microseconds>(held_.taken.time_since_epoch());
    log_("frame %llu handed to the screen %.3f ms after it was taken at %lld us",
         static_cast<unsigned long long>(held_.number), age.count(), static_cast<long long>(takenAt.count()));
}

}  // namespace pc

// A camera card: a frame grabber that holds one picture of a camera in its frame memory,
// which the program reads as a linear frame buffer (pc/camera_calls.h). Status and
// commands at 300h, the number and the size of the held frame at 301h to 306h. The
// program starts the camera, waits for the status to say that a frame came, holds it
// and reads it; the camera goes on taking pictures meanwhile. Without a camera no card
// is fitted and its ports read as an empty bus.
//
// On a real clock frames come at the camera's own pace and wake the machine; on a
// virtual one the card takes a frame at each frame time of that clock, so that a run
// sees the same frames at the same moments every time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "pc/device_trace.h"
#include "pc/peripherals.h"
#include "pc/port_bus.h"

namespace pc {

class CameraCard {
public:
    // `clock` gives the host's time in seconds; `wake` tells the host, from the feed's
    // thread, that a frame came.
    CameraCard(PortBus& ports, CameraFeed* feed, CameraFeed::Pace pace, std::function<double()> clock,
               std::function<void()> wake);
    ~CameraCard();
    CameraCard(const CameraCard&) = delete;
    CameraCard& operator=(const CameraCard&) = delete;

    // Called at every poll: takes in a frame that came, or that is due on a virtual
    // clock, and a failure of the camera. True when the program has something new to see.
    bool update();
    // The host time of the next frame that the card takes itself, or infinity when
    // frames come by themselves or not at all.
    double nextEventTime() const;

    // The held frame's grey, for the program's reads of the frame memory; null before
    // the first hold.
    const std::uint8_t* frameMemory() const;

    // The screen has gone to the host to show, from `handing` on: the trace tells how
    // long after it was taken the held frame got there, and when it was taken, once for
    // each frame.
    void notePresented(std::chrono::steady_clock::time_point handing);

    void setLog(DeviceLog log) { log_ = log; }

private:
    std::uint8_t readRegister(std::uint16_t port) const;
    void command(std::uint8_t value);
    void start();
    void stop();
    void hold();
    // The camera has failed: the status says so and the trace tells why, once.
    void noteFailure();

    CameraFeed* feed_;
    CameraFeed::Pace pace_;
    std::function<double()> clock_;
    std::function<void()> wake_;
    DeviceLog log_;
    PortBus::Registration ports_;
    bool on_ = false;
    bool failed_ = false;
    bool frameCame_ = false;
    double framePeriod_ = 0;
    double nextFrameTime_ = 0;
    std::uint64_t announced_ = 0;  // the newest frame that the status has told of
    std::uint64_t presented_ = 0;  // the held frame that the trace last saw on the screen
    CameraFrame held_;
};

}  // namespace pc

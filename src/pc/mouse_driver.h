// The mouse driver behind INT 33h: reset and detect, and the motion counters.
#pragma once

#include <cstdint>

namespace pc {

class MouseDriver {
public:
    explicit MouseDriver(bool installed) : installed_(installed) {}
    MouseDriver(const MouseDriver&) = delete;
    MouseDriver& operator=(const MouseDriver&) = delete;

    // Host motion in mickeys, positive to the right and downwards.
    void addMotion(int dx, int dy);
    // Whether motion came since the counters were last read or this was last asked. A
    // waiting program is woken once for new motion; motion that it leaves in the counters
    // (a program that reads only keys) must not keep it from waiting.
    bool takeNewMotion();
    bool installed() const { return installed_; }

    // AX=0: reset; answers FFFFh when a driver is installed, 0 when not.
    std::uint16_t reset();
    // AX=0Bh: the counters since the previous read, which this read resets.
    void readMotion(std::int16_t& horizontal, std::int16_t& vertical);

private:
    bool installed_;
    int dx_ = 0;
    int dy_ = 0;
    bool newMotion_ = false;
};

}  // namespace pc

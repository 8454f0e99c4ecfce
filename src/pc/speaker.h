// The PC speaker: channel 2 of the interval timer (ports 42h, 43h) and port 61h. While
// bits 0 and 1 of port 61h are set the speaker sounds at 1193182 / divisor Hz; the host
// plays each tone for a fixed short time.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/port_bus.h"

namespace pc {

class Speaker {
public:
    static constexpr double TimerHertz = 1193182.0;

    Speaker(PortBus& ports, std::function<void(double hertz)> tone);
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // The channel 2 divisor as loaded; 0 stands for 65536.
    std::uint16_t divisor() const { return divisor_; }
    // The pitch now sounding, or 0 when the speaker is off.
    double frequency() const;

private:
    void writeTimer(std::uint16_t port, std::uint8_t value);
    void writeControl(std::uint8_t value);
    void writeDivisorByte(std::uint8_t value);

    std::function<void(double)> tone_;
    PortBus::Registration timerPorts_;
    PortBus::Registration controlPort_;
    std::uint16_t divisor_ = 0;
    std::uint16_t divisorBeingLoaded_ = 0;
    // Channel 2 as the BIOS leaves it: low byte then high byte, square wave (B6h).
    std::uint8_t mode_ = 0xB6;
    bool lowByteNext_ = true;
    std::uint8_t port61_ = 0;
};

}  // namespace pc

// The speaker's part of the 8253 interval timer and of the system control port 61h.
// Channels 0 and 1 of the timer (the clock tick and memory refresh) are not modelled:
// the BIOS tick count comes from the host's clock.
#include "pc/speaker.h"

namespace pc {

namespace {

constexpr std::uint16_t Channel2CounterPort = 0x42;  // out: divisor bytes
constexpr std::uint16_t TimerModePort = 0x43;        // out: mode/command
constexpr std::uint16_t SystemControlPort = 0x61;    // in/out: speaker gate and data

// Mode/command byte.
constexpr std::uint8_t CounterSelectMask = 0xC0;
constexpr std::uint8_t CounterSelectChannel2 = 0x80;
constexpr std::uint8_t AccessMask = 0x30;
constexpr std::uint8_t AccessLatch = 0x00;
constexpr std::uint8_t AccessLowOnly = 0x10;
constexpr std::uint8_t AccessHighOnly = 0x20;

// Port 61h.
constexpr std::uint8_t Timer2GateBit = 0x01;
constexpr std::uint8_t SpeakerDataBit = 0x02;
constexpr std::uint8_t SpeakerOnBits = Timer2GateBit | SpeakerDataBit;

}  // namespace

Speaker::Speaker(PortBus& ports, std::function<void(double)> tone) : tone_(std::move(tone)) {
    timerPorts_ = ports.add(Device::Pit, Channel2CounterPort, TimerModePort, nullptr,
                            [this](std::uint16_t port, std::uint8_t value) {
                                writeTimer(port, value);
                            });
    controlPort_ = ports.add(
        Device::Pit, SystemControlPort, SystemControlPort, [this](std::uint16_t) { return port61_; },
        [this](std::uint16_t, std::uint8_t value) { writeControl(value); });
}

void Speaker::writeTimer(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case Channel2CounterPort:  // the next byte of channel 2's divisor
            writeDivisorByte(value);
            break;
        case TimerModePort: {  // selects a channel's access and mode
            if ((value & CounterSelectMask) != CounterSelectChannel2) break;
            // A latch command freezes the count for reading and leaves the mode alone.
            if ((value & AccessMask) == AccessLatch) break;
            mode_ = value;
            lowByteNext_ = true;
            break;
        }
        default:
            break;
    }
}

void Speaker::writeDivisorByte(std::uint8_t value) {
    switch (mode_ & AccessMask) {
        case AccessLowOnly:
            divisor_ = value;
            return;
        case AccessHighOnly:
            divisor_ = static_cast<std::uint16_t>(value << 8);
            return;
        default:
            break;
    }
    // Low then high: the counter takes the divisor when both bytes are in.
    if (lowByteNext_) {
        divisorBeingLoaded_ = value;
        lowByteNext_ = false;
        return;
    }
    divisor_ = static_cast<std::uint16_t>(divisorBeingLoaded_ | (value << 8));
    lowByteNext_ = true;
}

void Speaker::writeControl(std::uint8_t value) {
    const bool wasOn = (port61_ & SpeakerOnBits) == SpeakerOnBits;
    port61_ = value;
    if (!wasOn && frequency() > 0) tone_(frequency());
}

double Speaker::frequency() const {
    if ((port61_ & SpeakerOnBits) != SpeakerOnBits) return 0;
    const double divisor = divisor_ == 0 ? 65536.0 : divisor_;
    return TimerHertz / divisor;
}

}  // namespace pc

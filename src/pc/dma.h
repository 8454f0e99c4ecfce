// The Intel 8237 DMA controller as the PC wires it: ports 00h to 0Fh and the page
// registers. Channel 3 is modelled fully (byte-pointer flip-flop, address, page, count,
// single mask, mode 47h); transfers write into conventional memory.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/port_bus.h"

namespace pc {

class DmaController {
public:
    // `writeMemory` stores one byte at a 20-bit physical address.
    DmaController(PortBus& ports, std::function<void(std::uint32_t, std::uint8_t)> writeMemory);
    DmaController(const DmaController&) = delete;
    DmaController& operator=(const DmaController&) = delete;

    // A device's request to write one byte through `channel`. Returns false when the
    // channel is masked or its transfer is complete.
    bool transferToMemory(int channel, std::uint8_t value);
    bool transferComplete(int channel) const;

    // Called when the program reads a channel's current count (the low byte), before the
    // value is given: the program polls the count while it waits for a transfer.
    void setCountReadObserver(std::function<void()> observer) { countRead_ = std::move(observer); }

private:
    struct Channel {
        std::uint16_t baseAddress = 0;
        std::uint16_t baseCount = 0;
        std::uint16_t currentAddress = 0;
        std::uint16_t currentCount = 0;
        std::uint8_t page = 0;
        std::uint8_t mode = 0;
        bool masked = true;
        bool complete = false;
    };
    std::function<void(std::uint32_t, std::uint8_t)> writeMemory_;
    std::function<void()> countRead_;
    Channel channels_[4];
    bool flipFlopHigh_ = false;
    PortBus::Registration controllerPorts_;
    PortBus::Registration pagePorts_;
};

}  // namespace pc

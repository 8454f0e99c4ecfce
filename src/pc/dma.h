// The Intel 8237 DMA controller as the PC wires it: ports 00h to 0Fh and the page
// registers 81h, 82h, 83h and 87h. Every channel has its byte-pointer flip-flop, base and
// current address and count, page, mode and mask; device-to-memory transfers write into
// conventional memory. The address counts within its 64 KiB and the page does not carry,
// as on the PC. At terminal count the current count reads FFFFh and a channel without
// auto-initialisation masks itself and is complete until it is programmed again.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/device_trace.h"
#include "pc/port_bus.h"

namespace pc {

class DmaController {
public:
    static constexpr int ChannelCount = 4;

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

    // Where the controller tells of a transfer that is complete and of a reset.
    void setLog(DeviceLog log) { log_ = log; }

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

    std::uint8_t readController(std::uint16_t port);
    void writeController(std::uint16_t port, std::uint8_t value);
    std::uint8_t readChannelRegister(std::uint16_t port);
    void writeChannelRegister(std::uint16_t port, std::uint8_t value);
    void masterClear();
    // The next byte of a 16-bit register: low while the flip-flop is clear, then high.
    bool takeHighByte();
    static int pageRegisterChannel(std::uint16_t port);

    std::function<void(std::uint32_t, std::uint8_t)> writeMemory_;
    std::function<void()> countRead_;
    DeviceLog log_;
    Channel channels_[ChannelCount];
    bool flipFlopHigh_ = false;
    std::uint8_t status_ = 0;   // terminal-count bits 0-3, cleared by reading
    std::uint8_t command_ = 0;  // stored; the PC's setting is the only one modelled
    PortBus::Registration controllerPorts_;
    PortBus::Registration pagePorts_;         // 81h-83h: channels 2, 3 and 1
    PortBus::Registration channel0PagePort_;  // 87h
};

}  // namespace pc

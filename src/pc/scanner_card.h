// The interface card of the Genius GS4500 hand scanner: status (273h), on/off (27Ah) and
// line start (27Bh). After a line start, when the feed has a row to give, the card
// delivers one byte more than a line through DMA channel 3. Without a feed no card is
// fitted and its ports read as an empty bus.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/host.h"
#include "pc/port_bus.h"

namespace pc {

class ScannerCard {
public:
    // `dmaWrite` offers one byte to DMA channel 3 and says whether it was taken;
    // `clock` gives the host's time in seconds.
    ScannerCard(PortBus& ports, host::ScannerFeed* feed,
                std::function<bool(std::uint8_t)> dmaWrite, std::function<double()> clock);
    ScannerCard(const ScannerCard&) = delete;
    ScannerCard& operator=(const ScannerCard&) = delete;

    // Called at every poll: delivers a line whose time has come.
    void update();
    // The host time of the next line, or infinity when none is coming.
    double nextEventTime() const;

private:
    host::ScannerFeed* feed_;
    std::function<bool(std::uint8_t)> dmaWrite_;
    std::function<double()> clock_;
    PortBus::Registration ports_;
    bool on_ = false;
    bool lineRequested_ = false;
    double lineDue_ = 0;
    double nextRowTime_ = 0;
    std::vector<std::uint8_t> row_;
};

}  // namespace pc

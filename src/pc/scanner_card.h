// The interface card of the Genius GS4500 hand scanner: status (273h), on/off (27Ah) and
// line start (27Bh). After a line start, when the feed has a row to give, the line
// completes at the pace of the user's hand and the card delivers one byte more than a
// line through DMA channel 3: a first byte that the program drops, then the row. Without
// a feed no card is fitted and its ports read as an empty bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/device_trace.h"
#include "pc/peripherals.h"
#include "pc/port_bus.h"

namespace pc {

class ScannerCard {
public:
    // `dmaWrite` offers one byte to DMA channel 3 and says whether it was taken;
    // `clock` gives the host's time in seconds.
    ScannerCard(PortBus& ports, ScannerFeed* feed,
                std::function<bool(std::uint8_t)> dmaWrite, std::function<double()> clock);
    ScannerCard(const ScannerCard&) = delete;
    ScannerCard& operator=(const ScannerCard&) = delete;

    // Called at every poll: delivers a line whose time has come. True when it did, so
    // that the machine knows the program has something new to see.
    bool update();
    // The host time of the next line, or infinity when none is coming.
    double nextEventTime() const;

    // Bytes of one scan line at the feed's switch position: 127, 127, 100 or 50.
    std::size_t bytesPerLine() const { return bytesPerLine_; }

    // A line was started while the feed's scanner was still reading its page.
    bool waitingForFeed() const { return line_ == Line::WaitingForFeed; }
    // Waits in real time for the feed's page, at most `seconds`.
    void waitForFeed(double seconds) { feed_->waitForRow(seconds); }

    // Where the card tells what it does with the lines it reads.
    void setLog(DeviceLog log) { log_ = log; }

private:
    enum class Line {
        None,            // no line requested, or the feed had no row for it
        Scanning,        // the row is held and completes at `lineDue_`
        WaitingForDma,   // the row is due but the channel took nothing yet
        WaitingForFeed,  // started, but the feed's page is not there yet
    };

    std::uint8_t readStatus() const;
    void writeControl(std::uint8_t value);
    void startLine();
    void takeRow();
    bool deliverLine();

    ScannerFeed* feed_;
    std::function<bool(std::uint8_t)> dmaWrite_;
    std::function<double()> clock_;
    DeviceLog log_;
    PortBus::Registration ports_;         // 273h
    PortBus::Registration controlPorts_;  // 27Ah, 27Bh
    std::uint8_t switchBits_ = 0;
    std::size_t bytesPerLine_ = 0;
    double secondsPerRow_ = 0;
    bool on_ = false;
    Line line_ = Line::None;
    double lineDue_ = 0;
    double nextRowTime_ = 0;
    long long rowsRead_ = 0;  // in this pass, for the trace
    std::vector<std::uint8_t> row_;
};

}  // namespace pc

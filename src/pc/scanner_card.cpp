// The hand-scanner card. Reading a port does not advance time and the program waits for
// the ready bit without a time limit, so the card is ready as soon as it is switched on.
// A line is timed by the feed: rows come at its lines per second, the first one at once,
// and a line that has come is handed to the DMA controller at the next poll.
#include "pc/scanner_card.h"

#include <iterator>
#include <limits>

namespace pc {

namespace {

constexpr std::uint16_t StatusPort = 0x273;     // in: ready and resolution switch
constexpr std::uint16_t ControlPort = 0x27A;    // out: 0Fh on, 00h off
constexpr std::uint16_t LineStartPort = 0x27B;  // out: 00h starts the next line

constexpr std::uint8_t StatusNotReady = 0x80;
constexpr std::uint8_t StatusSwitchBit5 = 0x20;
constexpr std::uint8_t StatusSwitchBit2 = 0x04;

constexpr std::uint8_t ControlOn = 0x0F;
constexpr std::uint8_t ControlOff = 0x00;
constexpr std::uint8_t LineStart = 0x00;

// The byte that precedes every line on the DMA channel; the program drops it.
constexpr std::uint8_t LeadingByte = 0x00;

constexpr double Never = std::numeric_limits<double>::infinity();

struct SwitchPosition {
    int dotsPerCm;
    std::uint8_t statusBits;
    std::size_t bytesPerLine;
};

// The resolution switch: its position in the status bits and the length of its line.
constexpr SwitchPosition SwitchPositions[] = {
    {156, 0, 127},
    {117, StatusSwitchBit2, 127},
    {78, StatusSwitchBit5, 100},
    {39, StatusSwitchBit5 | StatusSwitchBit2, 50},
};

static_assert(std::size(SwitchPositions) == std::size(ScannerSwitchPositions));

SwitchPosition switchPositionFor(int dotsPerCm) {
    for (const SwitchPosition& position : SwitchPositions) {
        if (position.dotsPerCm == dotsPerCm) return position;
    }
    return SwitchPositions[0];
}

}  // namespace

ScannerCard::ScannerCard(PortBus& ports, ScannerFeed* feed,
                         std::function<bool(std::uint8_t)> dmaWrite, std::function<double()> clock)
    : feed_(feed), dmaWrite_(std::move(dmaWrite)), clock_(std::move(clock)) {
    // Without a page to read no card is fitted: its ports stay with the empty bus.
    if (!feed_) return;
    const SwitchPosition position = switchPositionFor(feed_->dotsPerCm());
    switchBits_ = position.statusBits;
    bytesPerLine_ = position.bytesPerLine;
    row_.assign(bytesPerLine_, 0);
    const double linesPerSecond = feed_->linesPerSecond();
    secondsPerRow_ = linesPerSecond > 0 ? 1.0 / linesPerSecond : Never;

    ports_ = ports.add(Device::Scanner, StatusPort, StatusPort, [this](std::uint16_t) { return readStatus(); },
                       nullptr);
    // The program reads the status in a loop while it waits for the scanner to be ready.
    ports.setPollingPort(StatusPort, PortBus::Access::Read);
    controlPorts_ = ports.add(Device::Scanner, ControlPort, LineStartPort, nullptr,
                              [this](std::uint16_t port, std::uint8_t value) {
                                  switch (port) {
                                      case ControlPort:  // switches the scanner on or off
                                          writeControl(value);
                                          break;
                                      case LineStartPort:  // 00h: read the next line
                                          if (value == LineStart && on_) startLine();
                                          break;
                                      default:
                                          break;
                                  }
                              });
}

std::uint8_t ScannerCard::readStatus() const {
    return static_cast<std::uint8_t>((on_ ? 0 : StatusNotReady) | switchBits_);
}

void ScannerCard::writeControl(std::uint8_t value) {
    if (value == ControlOn) {
        // Each pass of the scanner over the page starts at its top, so that a second scan
        // in the same run reads the page again instead of what was left after the first.
        if (!on_) {
            feed_->rewind();
            line_ = Line::None;
            rowsRead_ = 0;
            if (log_) log_("switched on: the hand starts at the top of the page");
        }
        on_ = true;
        return;
    }
    if (value != ControlOff) return;
    if (log_ && on_) log_("switched off after %lld lines", rowsRead_);
    // A line not yet delivered is cancelled with its row: the next pass rewinds the
    // page, so there is no later line that could give that row.
    on_ = false;
    line_ = Line::None;
}

void ScannerCard::startLine() {
    // The card is already reading a line; a second start does not begin another.
    if (line_ != Line::None) return;
    // The hand's pace begins when the page is there: a real scanner reads it first.
    if (!feed_->rowReady()) {
        line_ = Line::WaitingForFeed;
        if (log_) log_("line %lld started: waiting for the scanner's page", rowsRead_ + 1);
        return;
    }
    takeRow();
}

void ScannerCard::takeRow() {
    line_ = Line::None;
    if (!feed_->nextRow(row_.data(), row_.size())) {
        if (log_) log_("no line %lld: the hand has reached the end of the page", rowsRead_ + 1);
        return;
    }
    const double now = clock_();
    lineDue_ = now > nextRowTime_ ? now : nextRowTime_;
    nextRowTime_ = lineDue_ + secondsPerRow_;
    line_ = Line::Scanning;
    ++rowsRead_;
    if (log_) log_("line %lld started: complete at %.3f s", rowsRead_, lineDue_);
}

bool ScannerCard::update() {
    if (line_ == Line::None) return false;
    if (line_ == Line::WaitingForFeed) {
        if (!feed_->rowReady()) return false;
        takeRow();
    }
    if (line_ == Line::None) return false;
    if (line_ == Line::Scanning && clock_() < lineDue_) return false;
    return deliverLine();
}

bool ScannerCard::deliverLine() {
    // A channel that takes not even the first byte is not programmed yet: the card holds
    // its request, as the DMA request line stays up until the controller serves it.
    if (!dmaWrite_(LeadingByte)) {
        if (log_ && line_ != Line::WaitingForDma) {
            log_("line %lld held: DMA channel 3 takes nothing yet", rowsRead_);
        }
        line_ = Line::WaitingForDma;
        return false;
    }
    line_ = Line::None;
    std::size_t taken = 0;
    for (const std::uint8_t byte : row_) {
        if (!dmaWrite_(byte)) break;
        ++taken;
    }
    if (log_) log_("line %lld delivered: %zu of %zu bytes taken", rowsRead_, taken, row_.size());
    return true;
}

double ScannerCard::nextEventTime() const {
    return line_ == Line::Scanning ? lineDue_ : Never;
}

}  // namespace pc

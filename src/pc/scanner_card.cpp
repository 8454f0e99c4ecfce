// Placeholder until the card is modelled.
#include "pc/scanner_card.h"

#include <limits>

namespace pc {

ScannerCard::ScannerCard(PortBus&, host::ScannerFeed* feed, std::function<bool(std::uint8_t)> dmaWrite,
                         std::function<double()> clock)
    : feed_(feed), dmaWrite_(std::move(dmaWrite)), clock_(std::move(clock)) {}
void ScannerCard::update() {}
double ScannerCard::nextEventTime() const { return std::numeric_limits<double>::infinity(); }

}  // namespace pc

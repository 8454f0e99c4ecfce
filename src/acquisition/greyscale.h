// The greyscale model of the hand scanner. With its emulation switch on, the GS4500
// sends the same black-and-white dots as the other model, but their density carries the
// grey: the darker the paper, the more dots of each 3 x 3 block are set. Counting them
// gives back a page of 16 grey levels at a third of the resolution.
#pragma once

#include <cstdint>

#include "acquisition/hand_scanner.h"

namespace kavin {

class GreyHandScanner : public BwHandScanner {
public:
    GreyHandScanner() = default;
    ~GreyHandScanner() override = default;

    // Makes the page in grey (greyMakePage).
    PageView* makePage(std::uint8_t* buffer, std::uint16_t bytesPerLine, std::uint16_t lines,
                       std::uint16_t resolution, DocumentTemplate documentTemplate) override;

    // Turns the 1-bit scan into a 4-bit page of a third of its width and lines; when there
    // is no memory for that, says so and gives the black-and-white page. Owns `buffer`
    // from the call on.
    PageView* greyMakePage(std::uint8_t* buffer, std::uint16_t bytesPerLine, std::uint16_t lines,
                           std::uint16_t resolution, DocumentTemplate documentTemplate);
};

// The number of set bits among all 16 bits of `value`.
std::uint16_t dotCount(std::uint16_t value);

}  // namespace kavin

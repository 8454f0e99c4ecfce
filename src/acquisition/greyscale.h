// The scanner that sees grey. Set for grey, the GS4500 still sends nothing but dots, as
// in black and white; a darker spot of the paper simply gets more of the nine dots of its
// 3 x 3 block. Counting them gives the grey back, in 16 levels, on a page a third as
// wide and a third as high as the scan.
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

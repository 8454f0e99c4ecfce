// Smooth magnification of 4-bit pages of grey levels: each magnified pixel is the
// bilinear blend of the four page dots about its centre, so that a grey page shows its
// shades running into one another instead of squares of the zoom.
//
// Magnified pixel (X, Y) at zoom Z has its centre at ((2X + 1) / 2Z, (2Y + 1) / 2Z) in
// dots; the dots' centres lie at the halves. With its distances to them in units of
// 1 / 2Z, the blend of their levels weighted by the opposite distances, divided by
// (2Z)^2 and rounded, is exact in integers for every zoom. Outside the page is level 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavin {

// A page's image as the smoother reads it: height lines of rowBytes bytes.
struct SmoothedSource {
    const std::uint8_t* pixels = nullptr;
    std::size_t rowBytes = 0;
    std::uint32_t rows = 0;
};

class GreySmoother {
public:
    // Magnified line `line` of a 4-bit page at `zoom` (2 to 20): the magnified bytes from
    // source pixel 8 x firstGroup on, sourceGroups groups of eight pixels, Z bytes each,
    // into four planes `stride` bytes apart.
    void greyLine(const SmoothedSource& page, std::uint16_t zoom, std::uint32_t line, std::uint32_t firstGroup,
                  std::uint32_t sourceGroups, std::uint8_t* out, std::size_t stride);

    // The most groups of a line.
    static constexpr std::size_t MostGroups = 600;

private:
    std::uint16_t zoom_ = 0;
    std::vector<std::uint8_t> levels_;  // the rounded level of every blend
    std::vector<std::int32_t> blend_;   // the vertical blend of each dot of the line
};

}  // namespace kavin

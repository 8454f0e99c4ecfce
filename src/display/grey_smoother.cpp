#include "display/grey_smoother.h"

#include <algorithm>
#include <array>

namespace kavin {

namespace {

constexpr int Planes = 4;
constexpr int TopLevel = 15;

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The line pair and the vertical sub-position of magnified line `line`: the upper page
// line j and vN, the distance of the line's centre below j's centre in units of 1 / 2Z.
struct LinePlace {
    std::int64_t upper = 0;
    std::int64_t vertical = 0;
};

LinePlace placeOf(std::uint32_t line, int zoom) {
    const std::int64_t n = 2 * static_cast<std::int64_t>(line) + 1 - zoom;
    LinePlace place;
    place.upper = floorDivide(n, 2 * zoom);
    place.vertical = n - 2 * zoom * place.upper;
    return place;
}

// The horizontal place of sub-pixel t of a dot: whether its pair of dots is the one to
// the left (the dot before and this one) or to the right, and uN, its distance right of
// the pair's left centre in units of 1 / 2Z.
struct ColumnPlace {
    bool leftPair = false;
    int horizontal = 0;
};

ColumnPlace columnOf(int t, int zoom) {
    const int n = 2 * t + 1 - zoom;
    return n < 0 ? ColumnPlace{true, n + 2 * zoom} : ColumnPlace{false, n};
}

}  // namespace

void GreySmoother::greyLine(const SmoothedSource& page, std::uint16_t zoom, std::uint32_t line,
                            std::uint32_t firstGroup, std::uint32_t sourceGroups, std::uint8_t* out,
                            std::size_t stride) {
    const int z = zoom;
    sourceGroups = std::min<std::uint32_t>(sourceGroups, MostGroups);
    if (zoom_ != zoom) {
        // Rounded levels of every weight: F / (2Z)^2 to the nearest, halves up.
        const std::int64_t square = 4 * static_cast<std::int64_t>(z) * z;
        levels_.resize(static_cast<std::size_t>(TopLevel * square + 1));
        for (std::size_t weight = 0; weight < levels_.size(); ++weight) {
            levels_[weight] = static_cast<std::uint8_t>((static_cast<std::int64_t>(weight) + square / 2) / square);
        }
        zoom_ = zoom;
    }
    const LinePlace place = placeOf(line, z);
    const std::int64_t span = 2 * z;

    // The vertical blend of every dot from the one before the first to the one after
    // the last: (2Z - vN) upper + vN lower.
    const std::uint32_t dots = 8 * sourceGroups;
    const std::int64_t firstDot = 8 * static_cast<std::int64_t>(firstGroup) - 1;
    blend_.assign(dots + 2, 0);
    const auto level = [&page](std::int64_t row, std::int64_t dot) -> std::int32_t {
        if (row < 0 || row >= static_cast<std::int64_t>(page.rows) || dot < 0 || page.pixels == nullptr) return 0;
        const auto byte = static_cast<std::size_t>(dot / 2);
        if (byte >= page.rowBytes) return 0;
        const std::uint8_t value = page.pixels[page.rowBytes * static_cast<std::size_t>(row) + byte];
        return dot % 2 == 0 ? value >> 4 : value & 0x0F;
    };
    for (std::uint32_t i = 0; i < dots + 2; ++i) {
        const std::int64_t dot = firstDot + i;
        blend_[i] = static_cast<std::int32_t>((span - place.vertical) * level(place.upper, dot) +
                                              place.vertical * level(place.upper + 1, dot));
    }

    // The pair of dots and the weight of each sub-pixel of a dot, the same for all.
    ColumnPlace places[32];
    for (int t = 0; t < z; ++t) places[t] = columnOf(t, z);

    // Eight magnified pixels at a time become a byte of each plane: a level's four bits
    // at bit 7 of the four bytes of a word, moved right by the pixel's place in its byte.
    static constexpr auto Spread = [] {
        std::array<std::uint32_t, 16> table{};
        for (int value = 0; value < 16; ++value) {
            for (int plane = 0; plane < Planes; ++plane) {
                table[value] |= static_cast<std::uint32_t>((value >> plane) & 1) << (8 * plane + 7);
            }
        }
        return table;
    }();
    std::uint32_t packed = 0;
    int filled = 0;
    std::uint8_t* at = out;
    for (std::uint32_t dot = 0; dot < dots; ++dot) {
        const std::int32_t* around = &blend_[dot];  // the dot before, this one, the one after
        for (int t = 0; t < z; ++t) {
            const ColumnPlace column = places[t];
            const std::int32_t left = column.leftPair ? around[0] : around[1];
            const std::int32_t right = column.leftPair ? around[1] : around[2];
            const std::int64_t weight = (span - column.horizontal) * left + column.horizontal * right;
            packed |= Spread[levels_[static_cast<std::size_t>(weight)]] >> filled;
            if (++filled == 8) {
                at[0] = static_cast<std::uint8_t>(packed);
                at[stride] = static_cast<std::uint8_t>(packed >> 8);
                at[2 * stride] = static_cast<std::uint8_t>(packed >> 16);
                at[3 * stride] = static_cast<std::uint8_t>(packed >> 24);
                ++at;
                packed = 0;
                filled = 0;
            }
        }
    }
}

}  // namespace kavin

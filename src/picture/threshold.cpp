// Thresholding and grey levels.
//
// The threshold of each pixel comes from the square window around it (about 4 mm across
// at any resolution): t = m * (1 + k * (s / 128 - 1)), m and s the mean and the standard
// deviation of the grey in the window. On plain paper s is small and t falls well below
// the paper, so shadows and stains do not turn into print; at an edge of print s is large
// and t lies between print and paper. A pixel this dark is print whatever its
// surroundings, so that a large black area is not hollowed out where its window sees
// nothing but black.
//
// The window's sums are kept as running sums: one per column over the window's rows,
// moved down a row at a time, and one across the window's columns, moved along a row.
// The work is a few additions a pixel, and the memory two rows of sums.
#include "picture/threshold.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace picture {

namespace {

constexpr double WindowCm = 0.4;
constexpr int LargestWindowRadius = 100;
constexpr double Sensitivity = 0.34;  // Sauvola's k
constexpr double SpreadRange = 128;   // Sauvola's R: the largest spread of 8-bit grey
constexpr int AlwaysPrint = 48;       // grey this dark is print in any surroundings
// About this many pixels are looked at to find a picture's own print and paper.
constexpr std::size_t RangeSamples = 1 << 16;

int windowRadius(double dotsPerCm) {
    const long radius = std::lround(dotsPerCm * WindowCm / 2);
    return static_cast<int>(std::clamp<long>(radius, 1, LargestWindowRadius));
}

std::size_t bytesOfBits(int width) { return (static_cast<std::size_t>(width) + 7) / 8; }

// The bits of a row's last byte that lie inside the picture.
std::uint8_t lastByteMask(int width) {
    const int used = width % 8;
    return used == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - used));
}

void copyBits(const Picture& picture, std::uint8_t* rows, std::size_t stride) {
    const std::size_t bytes = bytesOfBits(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* target = rows + static_cast<std::size_t>(y) * stride;
        std::memcpy(target, picture.row(y), bytes);
        target[bytes - 1] &= lastByteMask(picture.width);
    }
}

// Running sums of grey and squared grey over the window's rows, column by column.
class ColumnSums {
public:
    explicit ColumnSums(int width) : sum_(width, 0), squares_(width, 0) {}

    void add(const std::uint8_t* row) {
        for (std::size_t x = 0; x < sum_.size(); ++x) {
            sum_[x] += row[x];
            squares_[x] += static_cast<std::uint32_t>(row[x]) * row[x];
        }
    }
    void remove(const std::uint8_t* row) {
        for (std::size_t x = 0; x < sum_.size(); ++x) {
            sum_[x] -= row[x];
            squares_[x] -= static_cast<std::uint32_t>(row[x]) * row[x];
        }
    }
    std::uint32_t sum(int x) const { return sum_[static_cast<std::size_t>(x)]; }
    std::uint32_t squares(int x) const { return squares_[static_cast<std::size_t>(x)]; }

private:
    std::vector<std::uint32_t> sum_;
    std::vector<std::uint32_t> squares_;
};

void thresholdRow(const std::uint8_t* grey, int width, int radius, int windowRows,
                  const ColumnSums& columns, std::uint8_t* target) {
    std::memset(target, 0, bytesOfBits(width));
    std::uint64_t sum = 0;
    std::uint64_t squares = 0;
    for (int x = 0; x <= std::min(radius, width - 1); ++x) {
        sum += columns.sum(x);
        squares += columns.squares(x);
    }
    for (int x = 0; x < width; ++x) {
        const int first = std::max(0, x - radius);
        const int last = std::min(width - 1, x + radius);
        const double count = static_cast<double>(windowRows) * (last - first + 1);
        const double mean = static_cast<double>(sum) / count;
        const double variance = std::max(0.0, static_cast<double>(squares) / count - mean * mean);
        const double threshold = mean * (1 + Sensitivity * (std::sqrt(variance) / SpreadRange - 1));
        const int value = grey[x];
        if (value < AlwaysPrint || value < threshold) {
            target[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        // Move the window one column on.
        if (x + radius + 1 < width) {
            sum += columns.sum(x + radius + 1);
            squares += columns.squares(x + radius + 1);
        }
        if (x - radius >= 0) {
            sum -= columns.sum(x - radius);
            squares -= columns.squares(x - radius);
        }
    }
}

}  // namespace

int thresholdReach(double dotsPerCm) { return windowRadius(dotsPerCm); }

void writeBlackAndWhite(const Picture& picture, double dotsPerCm, std::uint8_t* rows,
                        std::size_t stride) {
    if (picture.width <= 0 || picture.height <= 0) return;
    if (picture.bitsPerPixel == 1) {
        copyBits(picture, rows, stride);
        return;
    }
    const int radius = windowRadius(dotsPerCm);
    ColumnSums columns(picture.width);
    for (int y = 0; y <= std::min(radius, picture.height - 1); ++y) columns.add(picture.row(y));
    for (int y = 0; y < picture.height; ++y) {
        const int windowRows =
            std::min(picture.height - 1, y + radius) - std::max(0, y - radius) + 1;
        thresholdRow(picture.row(y), picture.width, radius, windowRows, columns,
                     rows + static_cast<std::size_t>(y) * stride);
        if (y + radius + 1 < picture.height) columns.add(picture.row(y + radius + 1));
        if (y - radius >= 0) columns.remove(picture.row(y - radius));
    }
}

GreyRange ownGreyRange(const Picture& grey) {
    // Every pixel of a small picture counts, one of every few of a large one: enough for
    // a hundredth either way.
    const std::size_t pixels = static_cast<std::size_t>(std::max(grey.width, 0)) * static_cast<std::size_t>(std::max(grey.height, 0));
    if (pixels == 0 || grey.bitsPerPixel != 8) return {};
    const int step = pixels > RangeSamples ? static_cast<int>(std::sqrt(static_cast<double>(pixels) / RangeSamples)) + 1 : 1;
    std::size_t counts[256] = {};
    std::size_t taken = 0;
    for (int y = 0; y < grey.height; y += step) {
        const std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width; x += step) {
            ++counts[row[x]];
            ++taken;
        }
    }
    const std::size_t aside = taken / 100;
    GreyRange range;
    std::size_t seen = 0;
    for (range.dark = 0; range.dark < 255 && seen + counts[range.dark] <= aside; ++range.dark) seen += counts[range.dark];
    seen = 0;
    for (range.light = 255; range.light > 0 && seen + counts[range.light] <= aside; --range.light) seen += counts[range.light];
    if (range.light - range.dark < LeastGreyRange) {
        // Widened about its middle, within the greys there are.
        const int middle = (range.dark + range.light) / 2;
        range.dark = std::clamp(middle - LeastGreyRange / 2, 0, 255 - LeastGreyRange);
        range.light = range.dark + LeastGreyRange;
    }
    return range;
}

void spreadGreys(const Picture& grey, GreyRange range, std::uint8_t* rows, std::size_t stride) {
    std::uint8_t spread[256];
    const int width = std::max(range.light - range.dark, 1);
    for (int value = 0; value < 256; ++value) {
        spread[value] = static_cast<std::uint8_t>(std::clamp((value - range.dark) * 255 / width, 0, 255));
    }
    for (int y = 0; y < grey.height; ++y) {
        const std::uint8_t* source = grey.row(y);
        std::uint8_t* target = rows + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < grey.width; ++x) target[x] = spread[source[x]];
    }
}

bool mostlyTones(const Picture& picture) {
    if (picture.bitsPerPixel != 8 || picture.width <= 0 || picture.height <= 0) return false;
    // The picture is looked at in blocks of 16 x 16 pixels, every other pixel of every
    // other row. A block with letters in it has dark ink beside its paper however dim
    // the light; a block of bare paper is nearly as light as the page's lightest; a
    // block that is neither (a face, a shadow, a sky of some grey) is a tone.
    constexpr int Block = 16;
    constexpr int Step = 2;
    constexpr double InkContrast = 0.5;
    constexpr double PaperLightness = 0.85;
    constexpr double MostlyTones = 0.35;
    struct Measures {
        int darkest;
        int lightest;
        long sum;
        int count;
    };
    const int across = (picture.width + Block - 1) / Block;
    const int down = (picture.height + Block - 1) / Block;
    std::vector<Measures> blocks(static_cast<std::size_t>(across) * down, Measures{255, 0, 0, 0});
    std::size_t histogram[256] = {};
    std::size_t samples = 0;
    for (int y = 0; y < picture.height; y += Step) {
        const std::uint8_t* row = picture.row(y);
        Measures* line = blocks.data() + static_cast<std::size_t>(y / Block) * across;
        for (int x = 0; x < picture.width; x += Step) {
            const int value = row[x];
            Measures& block = line[x / Block];
            block.darkest = std::min(block.darkest, value);
            block.lightest = std::max(block.lightest, value);
            block.sum += value;
            ++block.count;
            ++histogram[value];
            ++samples;
        }
    }
    // The paper: the grey that all but the lightest twentieth of the picture lie below.
    std::size_t seen = 0;
    int paper = 255;
    while (paper > 0 && (seen += histogram[paper]) < samples / 20) --paper;
    std::size_t tones = 0;
    for (const Measures& block : blocks) {
        if (block.count == 0) continue;
        const double contrast =
            static_cast<double>(block.lightest - block.darkest) / std::max(block.lightest, 1);
        const double mean = static_cast<double>(block.sum) / block.count;
        if (contrast < InkContrast && mean < PaperLightness * paper) ++tones;
    }
    return static_cast<double>(tones) > MostlyTones * static_cast<double>(blocks.size());
}

void writeGreyLevels(const Picture& picture, std::uint8_t* rows, std::size_t stride) {
    const std::size_t rowBytes = bytesOfBits(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* source = picture.row(y);
        std::uint8_t* target = rows + static_cast<std::size_t>(y) * stride;
        std::memset(target, 0, rowBytes);
        for (int x = 0; x < picture.width; ++x) {
            const int level = picture.bitsPerPixel == 1 ? ((source[x / 8] >> (7 - x % 8)) & 1) * 15
                                                        : ((255 - source[x]) * 15 + 127) / 255;
            target[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? level << 4 : level);
        }
    }
}

}  // namespace picture

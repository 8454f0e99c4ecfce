// Measuring and removing the slant of a page.
//
// Leptonica measures the slant as a text page's own: the picture is sheared by each
// angle of a sweep, and the angle at which the sums of its rows differ most from one row
// to the next is the one at which the lines of print lie along the rows. The sweep is
// coarse and on a reduced picture, the search around its best angle finer. The turn is
// leptonica's rotation by area mapping, each new pixel the mean of the old ones it
// covers, which keeps thin strokes.
#include "picture/straighten.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace picture {

namespace {

constexpr double SmallestSkewDegrees = 0.1;
constexpr double SweepStepDegrees = 1.0;
constexpr double SearchStopDegrees = 0.01;
// Below this the measure has found no lines that agree on an angle.
constexpr double LeastConfidence = 3.0;
constexpr double RadiansPerDegree = M_PI / 180;
constexpr double MinimumInk = 0.005;
constexpr double MaximumInk = 0.35;

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<PIX, PixDeleter>;

// A copy of the picture in leptonica's words, which keep the machine's byte order.
PixHandle toPix(const Picture& picture) {
    const int depth = picture.bitsPerPixel == 1 ? 1 : 8;
    PixHandle pix(pixCreateNoInit(picture.width, picture.height, depth));
    if (!pix) return pix;
    auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(pix.get()));
    const std::size_t wordsBytes = static_cast<std::size_t>(pixGetWpl(pix.get())) * 4;
    const std::size_t rowBytes =
        std::min(wordsBytes, (static_cast<std::size_t>(picture.width) * depth + 7) / 8);
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* row = data + static_cast<std::size_t>(y) * wordsBytes;
        std::memcpy(row, picture.row(y), rowBytes);
        std::memset(row + rowBytes, depth == 1 ? 0 : 0xFF, wordsBytes - rowBytes);
    }
    pixEndianByteSwap(pix.get());
    return pix;
}

// Reductions that leave the lines of print a few pixels apart at the page's resolutions.
int sweepReduction(int width) { return width >= 2400 ? 4 : width >= 1200 ? 2 : 1; }

// The share of a 1-bit picture's pixels that are set.
double inkShare(const Picture& bits) {
    std::uint64_t set = 0;
    const std::size_t rowBytes = (static_cast<std::size_t>(bits.width) + 7) / 8;
    for (int y = 0; y < bits.height; ++y) {
        const std::uint8_t* row = bits.row(y);
        for (std::size_t x = 0; x < rowBytes; ++x) set += static_cast<unsigned>(std::popcount(row[x]));
    }
    return static_cast<double>(set) / (static_cast<double>(bits.width) * bits.height);
}

}  // namespace

double skewOfPrint(const Picture& bits) {
    if (bits.bitsPerPixel != 1 || bits.width < 64 || bits.height < 64 || !bits.pixels) return 0;
    // Print covers a few hundredths of its paper, at most a third; a picture of much more
    // or much less is no page of print, whatever lines its pattern may seem to have.
    const double ink = inkShare(bits);
    if (ink < MinimumInk || ink > MaximumInk) return 0;
    const PixHandle pix = toPix(bits);
    if (!pix) return 0;
    const int sweep = sweepReduction(bits.width);
    const int search = std::max(1, sweep / 2);
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (pixFindSkewSweepAndSearch(pix.get(), &angle, &confidence, sweep, search,
                                  static_cast<l_float32>(LargestSkewDegrees),
                                  static_cast<l_float32>(SweepStepDegrees),
                                  static_cast<l_float32>(SearchStopDegrees)) != 0) {
        return 0;
    }
    if (!(confidence >= LeastConfidence) || !std::isfinite(angle)) return 0;
    if (std::fabs(angle) < SmallestSkewDegrees || std::fabs(angle) > LargestSkewDegrees) return 0;
    return angle;
}

double letterHeight(const Picture& bits) {
    if (bits.bitsPerPixel != 1 || bits.width <= 0 || bits.height <= 0 || !bits.pixels) return 0;
    const PixHandle pix = toPix(bits);
    if (!pix) return 0;
    BOXA* boxes = pixConnCompBB(pix.get(), 8);
    if (!boxes) return 0;
    std::vector<int> heights;
    const int count = boxaGetCount(boxes);
    heights.reserve(static_cast<std::size_t>(count));
    // Letters are a few pixels to a tenth of the page high and at most about as wide as
    // high; specks, rules and pictures are not.
    const int tallest = std::max(4, bits.height / 10);
    for (int i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0) continue;
        if (h >= 4 && h <= tallest && w <= 2 * h && 3 * w >= h) heights.push_back(h);
    }
    boxaDestroy(&boxes);
    constexpr std::size_t FewestLetters = 50;
    if (heights.size() < FewestLetters) return 0;
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
}

Outcome turnPicture(const Picture& picture, double degrees, std::size_t byteLimit, Picture& result) {
    if (picture.width <= 0 || picture.height <= 0 || !picture.pixels) return Outcome::Damaged;
    // The copy, its grey and the turned grey.
    const std::uint64_t grey = static_cast<std::uint64_t>(picture.width) * picture.height;
    if ((picture.bitsPerPixel == 1 ? 3 : 2) * grey > byteLimit) return Outcome::TooLarge;
    PixHandle pix = toPix(picture);
    if (!pix) return Outcome::TooLarge;
    if (picture.bitsPerPixel == 1) {
        pix.reset(pixConvertTo8(pix.get(), 0));
        if (!pix) return Outcome::TooLarge;
    }
    PixHandle turned(pixRotate(pix.get(), static_cast<l_float32>(degrees * RadiansPerDegree),
                               L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    if (!turned) return Outcome::TooLarge;
    pix.reset();
    pixEndianByteSwap(turned.get());
    result.width = static_cast<int>(pixGetWidth(turned.get()));
    result.height = static_cast<int>(pixGetHeight(turned.get()));
    result.bitsPerPixel = 8;
    result.stride = static_cast<std::size_t>(pixGetWpl(turned.get())) * 4;
    result.pixels = reinterpret_cast<const std::uint8_t*>(pixGetData(turned.get()));
    result.storage = std::shared_ptr<PIX>(turned.release(), PixDeleter{});
    return Outcome::Done;
}

bool turnPagePixels(std::uint8_t* pixels, int width, int height, std::size_t stride,
                    int bitsPerPixel, double degrees, std::size_t byteLimit) {
    if (!pixels || width <= 0 || height <= 0 || (bitsPerPixel != 1 && bitsPerPixel != 4)) return false;
    // A 1-bit page is turned as it is; a 4-bit one through a grey copy of its levels.
    std::vector<std::uint8_t> levels;
    Picture page;
    page.width = width;
    page.height = height;
    page.bitsPerPixel = bitsPerPixel == 1 ? 1 : 8;
    page.stride = bitsPerPixel == 1 ? stride : static_cast<std::size_t>(width);
    page.pixels = pixels;
    if (bitsPerPixel == 4) {
        try {
            levels.resize(static_cast<std::size_t>(width) * height);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                const int level = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                levels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(255 - level * 17);
            }
        }
        page.pixels = levels.data();
    }
    Picture turned;
    if (turnPicture(page, degrees, byteLimit, turned) != Outcome::Done) return false;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = turned.row(y);
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        std::memset(row, 0, bitsPerPixel == 1 ? (static_cast<std::size_t>(width) + 7) / 8
                                              : (static_cast<std::size_t>(width) + 1) / 2);
        for (int x = 0; x < width; ++x) {
            if (bitsPerPixel == 1) {
                if (source[x] < 128) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                const int level = ((255 - source[x]) * 15 + 127) / 255;
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? level : level << 4);
            }
        }
    }
    return true;
}

}  // namespace picture

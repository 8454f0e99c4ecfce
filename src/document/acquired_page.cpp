// Laying out an acquired image: cropping to one page and the text area.
//
// The column profile sums, for every 8-pixel column, the image bytes of that column over
// all lines. A window as wide as the template's text block is slid across the profile;
// its cost is low where the columns beside it have high sums and its own edges low sums.
// The image is then cut to one page width at the best window, and the text area is set
// to the first column of print as the template places it on the page.
//
// A 4-bit image keeps 8 pixels in 4 bytes. Its profile counts the grey levels of the
// 8 pixels of each column (15 is the darkest), which measures the ink there as the bytes
// of a 1-bit image do, and its cut moves whole 8-pixel columns of 4 bytes, so that the
// result is again a complete 4-bit image.
#include "document/acquired_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "display/display.h"
#include "picture/threshold.h"
#include "codepage/kamenicky.h"
#include "pc/memory_calls.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

// The size of a screen pixel in centimetres when no display is there to say it.
constexpr float VgaPixelSize = 0.036f;

// Truncates toward zero as the program's reals become integers, but saturates instead of
// overflowing, so that absurd template measures cannot produce undefined values.
std::int64_t truncate(double value) {
    if (std::isnan(value)) return 0;
    constexpr double Limit = 1e15;
    return static_cast<std::int64_t>(std::clamp(value, -Limit, Limit));
}

std::uint16_t toUnsigned16(std::int64_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

// Adds one line of a 1-bit image to the sums. The sums and the line never overlap, and
// the columns go in groups of a fixed size: both let the compiler add a whole group at
// once instead of one byte at a time.
void addLine(std::uint32_t* __restrict sums, const std::uint8_t* __restrict line, std::size_t count) {
    constexpr std::size_t Group = 16;
    std::size_t x = 0;
    for (; x + Group <= count; x += Group) {
        for (std::size_t k = 0; k < Group; ++k) sums[x + k] += line[x + k];
    }
    for (; x < count; ++x) sums[x] += line[x];
}

// Sums of every 8-pixel column over all lines; `profile` holds width8 entries.
void buildProfile(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t height,
                  std::uint16_t bitsPerPixel, std::uint32_t* profile) {
    std::fill(profile, profile + width8, 0u);
    const std::size_t lineBytes = static_cast<std::size_t>(width8) * bitsPerPixel;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* line = pixels + y * lineBytes;
        if (bitsPerPixel == 1) {
            addLine(profile, line, width8);
            continue;
        }
        for (std::size_t x = 0; x < width8; ++x) {
            const std::uint8_t* unit = line + x * bitsPerPixel;
            std::uint32_t sum = 0;
            for (std::size_t b = 0; b < bitsPerPixel; ++b) {
                // Grey levels of a 4-bit image; other depths count their bytes.
                sum += bitsPerPixel == 4 ? (unit[b] >> 4) + (unit[b] & 0x0F) : unit[b];
            }
            profile[x] += sum;
        }
    }
}

// The first position of the text block with the lowest cost, or 0 when none is tried.
// Costs are formed in 64 bits: with tall images the sums of a wide margin pass 2^31.
std::int64_t bestBlockPosition(const std::uint32_t* profile, std::int64_t width8,
                               std::int64_t blockColumns, std::int64_t marginColumns) {
    const std::uint32_t largest = *std::max_element(profile, profile + width8);
    const std::uint32_t smallest = *std::min_element(profile, profile + width8);
    const std::int64_t candidates =
        std::min(width8 - 2 * marginColumns - blockColumns, blockColumns / 2);
    std::int64_t best = 0;
    std::int64_t bestCost = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t p = 0; p < candidates; ++p) {
        std::int64_t cost = 0;
        for (std::int64_t x = p + 1 - marginColumns; x <= p - 1; ++x) {
            cost += largest - profile[std::max<std::int64_t>(x, 0)];
        }
        const double half = static_cast<double>(blockColumns / 2);
        for (std::int64_t k = 0; k < blockColumns; ++k) {
            const double f = k / half - 1.0;
            const double ink = static_cast<double>(profile[p + k] - smallest);
            cost = truncate(static_cast<double>(cost) + ink * f * f);
        }
        for (std::int64_t x = p + blockColumns; x < p + blockColumns + marginColumns; ++x) {
            cost += largest - profile[x];
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = p;
        }
    }
    return best;
}

}  // namespace

AcquiredPageView::AcquiredPageView(std::uint8_t* image, std::uint16_t imageWidth8,
                                   std::uint16_t imageHeight, std::uint16_t resolution,
                                   std::uint16_t imageBitsPerPixel,
                                   DocumentTemplate documentTemplate, Notices notices)
    : PageView(image, imageWidth8, imageHeight, 1, imageBitsPerPixel),
      handsColoursBack(notices == Notices::Shown),
      notices_(notices) {
    if (!valid) return;
    valid = false;
    dotsPerCm = resolution;

    const float pageWidthDots = resolution * documentTemplate.pageWidth;
    if (documentTemplate.cropX != 0 && static_cast<float>(width8) * 8 >= pageWidthDots) {
        cropAndLayout(resolution, documentTemplate);
    }

    const float pixelSize = AppGlobals.display ? AppGlobals.display->pixelSize() : VgaPixelSize;
    const float zoomWanted = documentTemplate.targetZoom / (pixelSize * resolution);
    setZoom(static_cast<std::uint16_t>(std::clamp<std::int64_t>(truncate(zoomWanted), 1, MaxZoom)));

    lineHeight = toUnsigned16(truncate(resolution * documentTemplate.fontHeight));
    valid = true;
}

AcquiredPageView::~AcquiredPageView() { keepColoursAsDefault(); }

void AcquiredPageView::keepColoursAsDefault() const {
    // Colours given as components become the user's default; a scheme with a palette of
    // its own (a colour bitmap) says nothing about the user's choice.
    if (handsColoursBack && colours.mode == 0 && AppGlobals.settings) {
        AppGlobals.settings->colourSchemes[0] = colours;
    }
}

void AcquiredPageView::cropAndLayout(std::uint16_t resolution,
                                     const DocumentTemplate& documentTemplate) {
    const bool told = notices_ == Notices::Shown;
    if (told && AppGlobals.output) {
        AppGlobals.output->control(0).append("Dokument se ořezává."_kam).control(1);
    }
    // The template's measures are 32-bit reals, and so are the products formed with them.
    const float dots = resolution;
    const float pageWidth = documentTemplate.pageWidth;
    const float columnWidth = documentTemplate.textWidth;
    const float columns = documentTemplate.columns;
    const float textBlockWidth = columns * columnWidth + (columns - 1) * documentTemplate.columnGap;

    const std::int64_t blockColumns = truncate((dots * textBlockWidth + 4) / 8);
    const std::int64_t marginColumns =
        std::max<std::int64_t>(truncate((dots * (pageWidth - textBlockWidth) + 4) / 8), 1);
    if (width8 < blockColumns + marginColumns) {
        if (told) reportError("%s", "Sejmutý obraz je příliš úzký, nelze jej oříznout."_kam);
        return;
    }
    const float pageDots = dots * pageWidth;
    const std::int64_t newWidth8 = (truncate(pageDots) + 7) / 8;
    // A template without a page width gives nothing to cut to.
    if (newWidth8 < 1 || newWidth8 > width8) return;

    const std::size_t bytesPerColumn = bitsPerPixel;
    const std::size_t newLineBytes = static_cast<std::size_t>(newWidth8) * bytesPerColumn;
    auto* profile = static_cast<std::uint32_t*>(pc::farAlloc(sizeof(std::uint32_t) * width8));
    auto* cropped = static_cast<std::uint8_t*>(pc::farAlloc(newLineBytes * height));
    if (!profile || !cropped) {
        pc::farFree(profile);
        pc::farFree(cropped);
        if (told) reportError("%s", outOfMemoryText);
        return;
    }
    buildProfile(pixels, width8, height, bitsPerPixel, profile);
    const std::int64_t best = bestBlockPosition(profile, width8, blockColumns, marginColumns);
    pc::farFree(profile);

    // How many columns the image is wider than the page decides how far the cut may
    // start before the text block.
    const float excess = (static_cast<float>(width8) * 8 - pageDots + 4) / 8;
    const std::int64_t shift = std::max<std::int64_t>(truncate(best - excess), 0);
    const std::int64_t cutStart = std::min<std::int64_t>(best - shift, width8 - newWidth8);

    const std::size_t oldLineBytes = static_cast<std::size_t>(width8) * bytesPerColumn;
    const std::uint8_t* source = pixels + static_cast<std::size_t>(cutStart) * bytesPerColumn;
    for (std::size_t y = 0; y < height; ++y) {
        std::memcpy(cropped + y * newLineBytes, source + y * oldLineBytes, newLineBytes);
    }
    replacePixels(cropped, static_cast<std::uint16_t>(newWidth8), height, bitsPerPixel);
    cutLeft = toUnsigned16(cutStart * 8);

    // Half the margin, then the first column of print. A template whose print is wider
    // than its page would put the edges outside the image; they are kept inside it.
    const std::int64_t left = truncate((dots * (pageWidth - textBlockWidth) / 2.0 + 4) / 8);
    const std::int64_t right = truncate(static_cast<double>(left) + (dots * columnWidth + 4) / 8);
    textLeft = static_cast<std::uint16_t>(std::clamp<std::int64_t>(left, 0, newWidth8));
    textRight = static_cast<std::uint16_t>(std::clamp<std::int64_t>(right, textLeft, newWidth8));
    columnCount = static_cast<std::uint16_t>(std::max<std::int16_t>(documentTemplate.columns, 1));
    columnPitch = toUnsigned16(truncate(dots * (columnWidth + documentTemplate.columnGap)));
}

}  // namespace kavin

namespace kavin {

bool AcquiredPageView::showAs(std::uint16_t newBitsPerPixel) {
    if (!grey.pixels || (newBitsPerPixel != 1 && newBitsPerPixel != 4) ||
        (grey.bitsPerPixel != 8 && grey.bitsPerPixel != 1)) {
        return false;
    }
    if (newBitsPerPixel == bitsPerPixel) return true;
    // The part of the grey that the page shows: from the cut on, as wide as the page.
    // The cut lies on a whole byte of a 1-bit picture.
    if (cutLeft >= grey.width || grey.height < height) return false;
    picture::Picture shown = grey;
    shown.pixels = grey.pixels + (grey.bitsPerPixel == 8 ? cutLeft : cutLeft / 8);
    shown.width = std::min(grey.width - cutLeft, width8 * 8);
    shown.height = height;
    const std::size_t rowBytes = static_cast<std::size_t>(width8) * newBitsPerPixel;
    auto* block = static_cast<std::uint8_t*>(pc::farAlloc(rowBytes * height));
    if (!block) return false;
    std::memset(block, 0, rowBytes * height);
    if (newBitsPerPixel == 4) {
        picture::writeGreyLevels(shown, block, rowBytes);
    } else {
        picture::writeBlackAndWhite(shown, dotsPerCm, block, rowBytes);
    }
    pc::farFree(pixels);
    pixels = block;
    bitsPerPixel = newBitsPerPixel;
    dirty = DirtyAll;
    return true;
}

}  // namespace kavin

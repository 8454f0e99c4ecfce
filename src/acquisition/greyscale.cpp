// The grey page of the greyscale hand scanner.
//
// Every 3 x 3 block of scan dots becomes one pixel of the grey page: its grey level is
// twice the number of dots, so that 8 and 9 dots both give the darkest level, 15. The
// three scan lines of an output line are walked together; a block's three dots are taken
// from a 16-bit window over two neighbouring bytes, so that a block that straddles two
// bytes needs nothing special. The output block starts out zero, and what no whole block
// covers (a last line of fewer than three scan lines, the few pixels at the right end)
// stays paper.
#include "acquisition/greyscale.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codepage/kamenicky.h"
#include "document/acquired_page.h"
#include "pc/memory_calls.h"
#include "picture/picture_file.h"
#include "picture/straighten.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

constexpr std::uint16_t DarkestGrey = 15;
// What the reading of a scan may hold beside the program's own memory.
constexpr std::size_t LargestReadingBytes = std::size_t{256} << 20;
constexpr std::uint16_t BlockMask = 0xE000;  // three pixels from the top of the window

// The 16 pixels from the first bit of byte `index` on; past the line's end, paper.
std::uint16_t window(const std::uint8_t* line, std::size_t index, std::size_t bytesPerLine) {
    const std::uint8_t next = index + 1 < bytesPerLine ? line[index + 1] : 0;
    return static_cast<std::uint16_t>((line[index] << 8) | next);
}

void convertLine(const std::uint8_t* top, std::size_t bytesPerLine, std::uint8_t* out) {
    const std::uint8_t* middle = top + bytesPerLine;
    const std::uint8_t* bottom = middle + bytesPerLine;
    const std::size_t pixels = bytesPerLine * 8 / 3;
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t first = 3 * p;
        const std::size_t index = first / 8;
        const auto mask = static_cast<std::uint16_t>(BlockMask >> (first % 8));
        const unsigned dots = dotCount(window(top, index, bytesPerLine) & mask) +
                              dotCount(window(middle, index, bytesPerLine) & mask) +
                              dotCount(window(bottom, index, bytesPerLine) & mask);
        const unsigned grey = dots * 2 > DarkestGrey ? DarkestGrey : dots * 2;
        out[p / 2] |= static_cast<std::uint8_t>(p % 2 == 0 ? grey << 4 : grey);
    }
}

// The scan's text is read from its dots at their own resolution, not from the page of a
// third of it: each pixel's grey is the share of dots in the 3 x 3 block around it, the
// grey the page's levels stand for, without losing the finer places of the strokes.
std::shared_ptr<const picture::ReadingPicture> dotReading(const std::uint8_t* dots,
                                                          std::uint16_t bytesPerLine,
                                                          std::uint16_t lines,
                                                          std::uint16_t resolution, double skew) {
    try {
        const int width = bytesPerLine * 8;
        auto grey = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * lines);
        const auto dot = [&](int x, int y) {
            return x >= 0 && y >= 0 && x < width && y < lines &&
                   ((dots[static_cast<std::size_t>(y) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1);
        };
        for (int y = 0; y < lines; ++y) {
            for (int x = 0; x < width; ++x) {
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) count += dot(x + dx, y + dy);
                }
                (*grey)[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(255 - count * 255 / 9);
            }
        }
        picture::Picture picture;
        picture.width = width;
        picture.height = lines;
        picture.bitsPerPixel = 8;
        picture.stride = static_cast<std::size_t>(width);
        picture.pixels = grey->data();
        picture.storage = grey;
        auto reading = std::make_shared<picture::ReadingPicture>();
        reading->dotsPerCm = resolution;
        reading->draw = [picture, skew](picture::Picture& result) {
            if (skew == 0) {
                result = picture;
                return picture::Outcome::Done;
            }
            return picture::turnPicture(picture, skew, LargestReadingBytes, result);
        };
        return reading;
    } catch (const std::bad_alloc&) {
        // The page's own levels are read instead.
        return nullptr;
    }
}

}  // namespace

std::uint16_t dotCount(std::uint16_t value) { return static_cast<std::uint16_t>(std::popcount(value)); }

PageView* GreyHandScanner::makePage(std::uint8_t* buffer, std::uint16_t bytesPerLine,
                                    std::uint16_t lines, std::uint16_t resolution,
                                    DocumentTemplate documentTemplate) {
    return greyMakePage(buffer, bytesPerLine, lines, resolution, documentTemplate);
}

PageView* GreyHandScanner::greyMakePage(std::uint8_t* buffer, std::uint16_t bytesPerLine,
                                        std::uint16_t lines, std::uint16_t resolution,
                                        DocumentTemplate documentTemplate) {
    const auto outWidth8 = static_cast<std::uint16_t>((bytesPerLine + 2) / 3);
    const auto outLines = static_cast<std::uint16_t>((lines + 2) / 3);
    const std::size_t outLineBytes = std::size_t{outWidth8} * 4;
    auto* grey = static_cast<std::uint8_t*>(pc::farAlloc(outLineBytes * outLines));
    if (!grey) {
        reportError("%s",
                    "Není dostatek paměti pro konverzi na stupně šedi, bude použito černobílé zobrazení."_kam);
        return BwHandScanner::makePage(buffer, bytesPerLine, lines, resolution, documentTemplate);
    }
    std::memset(grey, 0, outLineBytes * outLines);
    if (UserInterface* output = AppGlobals.output) {
        output->control(0).append("Čekejte prosím,\nnež se provede konverze."_kam).control(1);
    }

    for (std::size_t r = 0; r < lines / 3u; ++r) {
        convertLine(buffer + 3 * r * bytesPerLine, bytesPerLine, grey + r * outLineBytes);
    }
    std::shared_ptr<const picture::ReadingPicture> reading =
        dotReading(buffer, bytesPerLine, lines, resolution, scanSkew);
    pc::farFree(buffer);
    straightenScannedPage(grey, outWidth8, outLines, 4, scanSkew);

    auto* page = new (std::nothrow)
        AcquiredPageView(grey, outWidth8, outLines, static_cast<std::uint16_t>(resolution / 3), 4,
                         documentTemplate);
    if (!page) pc::farFree(grey);
    if (constructionFailed(page)) return nullptr;
    page->readingPicture = std::move(reading);
    return page;
}

}  // namespace kavin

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
#include <new>

#include "codepage/kamenicky.h"
#include "document/acquired_page.h"
#include "pc/memory_calls.h"
#include "ui/user_interface.h"

namespace kavin {

namespace {

constexpr std::uint16_t DarkestGrey = 15;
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
    pc::farFree(buffer);

    auto* page = new (std::nothrow)
        AcquiredPageView(grey, outWidth8, outLines, static_cast<std::uint16_t>(resolution / 3), 4,
                         documentTemplate);
    if (!page) pc::farFree(grey);
    if (constructionFailed(page)) return nullptr;
    return page;
}

}  // namespace kavin

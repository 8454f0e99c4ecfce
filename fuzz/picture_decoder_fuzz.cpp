// Fuzzing the picture decoder that the program and the host share: any bytes decoded at
// two resolutions, each page that a PDF says it has up to the third, then thresholded and
// turned into grey levels. A picture that comes out has the sizes it must have and rows
// that can all be read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/picture_file.h"
#include "picture/threshold.h"

namespace {

// Small, so that the fuzzer spends its time on many inputs, not on a few huge pictures.
constexpr std::size_t ByteLimit = 512u << 10;

void check(const picture::Picture& decoded, double dotsPerCm) {
    if (decoded.width <= 0 || decoded.height <= 0 || decoded.width > picture::LargestSide ||
        decoded.height > picture::LargestSide ||
        (decoded.bitsPerPixel != 1 && decoded.bitsPerPixel != 8)) {
        std::abort();
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(decoded.width) + 7) / 8;
    if (decoded.stride <
        (decoded.bitsPerPixel == 1 ? rowBytes : static_cast<std::size_t>(decoded.width))) {
        std::abort();
    }
    std::vector<std::uint8_t> bits(rowBytes * static_cast<std::size_t>(decoded.height));
    picture::writeBlackAndWhite(decoded, dotsPerCm, bits.data(), rowBytes);
    std::vector<std::uint8_t> greys(rowBytes * 4 * static_cast<std::size_t>(decoded.height));
    picture::writeGreyLevels(decoded, greys.data(), rowBytes * 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    picture::PictureFile file(data, size);
    if (file.open() != picture::Outcome::Done) return 0;
    const int pages = file.pageCount();
    if (pages < 1) std::abort();
    for (int page = 0; page < pages && page < 3; ++page) {
        for (const double dotsPerCm : {78.0, 26.0}) {
            picture::Placement placement;
            placement.dotsPerCm = dotsPerCm;
            placement.byteLimit = ByteLimit;
            picture::Picture decoded;
            if (file.decode(page, placement, decoded) == picture::Outcome::Done)
                check(decoded, dotsPerCm);
        }
    }
    return 0;
}

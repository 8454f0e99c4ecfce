// The picture decoder that the program and the host share: any bytes, opened and decoded
// at two resolutions, each page that a PDF says it has up to the third, and each picture
// that comes out thresholded and turned into grey levels. A picture has the sizes it
// must have and rows that can all be read, and the decoder never holds more than the
// limit it was given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/harness.h"
#include "picture/picture_file.h"
#include "picture/threshold.h"

namespace {

// Small, so that the fuzzer spends its time on many inputs, not on a few huge pictures.
constexpr std::size_t ByteLimit = 64u << 10;

void checkPicture(const picture::Picture& decoded, double dotsPerCm) {
    fuzz::check(decoded.width > 0 && decoded.height > 0 && decoded.width <= picture::LargestSide &&
                    decoded.height <= picture::LargestSide,
                "a picture has 1 to 65535 pixels a side");
    fuzz::check(decoded.bitsPerPixel == 1 || decoded.bitsPerPixel == 8, "a picture is 1-bit or grey");
    if (decoded.width <= 0 || decoded.height <= 0) return;
    const std::size_t rowBytes = (static_cast<std::size_t>(decoded.width) + 7) / 8;
    const std::size_t pixelBytes =
        decoded.bitsPerPixel == 1 ? rowBytes : static_cast<std::size_t>(decoded.width);
    fuzz::check(decoded.stride >= pixelBytes && decoded.pixels != nullptr, "every row holds its pixels");
    fuzz::check(pixelBytes * static_cast<std::size_t>(decoded.height) <= ByteLimit,
                "a picture fits in the memory it was given");
    for (int y = 0; y < decoded.height; ++y) fuzz::touch(decoded.row(y), pixelBytes);

    std::vector<std::uint8_t> bits(rowBytes * static_cast<std::size_t>(decoded.height));
    picture::writeBlackAndWhite(decoded, dotsPerCm, bits.data(), rowBytes);
    std::vector<std::uint8_t> greys(rowBytes * 4 * static_cast<std::size_t>(decoded.height));
    picture::writeGreyLevels(decoded, greys.data(), rowBytes * 4);
}

}  // namespace

KAVIN_FUZZ_TARGET(picture_decoder) {
    picture::PictureFile file(data, size);
    if (file.open() != picture::Outcome::Done) return;
    const int pages = file.pageCount();
    fuzz::check(pages >= 1, "a file that opens has a page at least");
    for (int page = 0; page < pages && page < 3; ++page) {
        for (const double dotsPerCm : {78.0, 26.0}) {
            picture::Placement placement;
            placement.dotsPerCm = dotsPerCm;
            placement.byteLimit = ByteLimit;
            picture::Picture decoded;
            if (file.decode(page, placement, decoded) == picture::Outcome::Done) checkPicture(decoded, dotsPerCm);
        }
    }
}

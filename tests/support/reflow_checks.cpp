/*
 * Checks the two stages of a reflow by counting ink, and supplies pages to run them on. The word
 * check marks the pixels of each word's box on a map of the page and then looks for ink left
 * unmarked. The layout check walks the lines and their pieces in order, adds up the ink of the
 * source rectangles word by word and compares the sums with the words' own ink. Both stop at the
 * first broken rule and name the place in the failure message.
 */
#include "support/reflow_checks.h"

#include <algorithm>
#include <cstring>

#include "acquisition/bitmap_source.h"
#include "pc/memory_calls.h"

namespace test {

namespace {

std::string boxText(const kavin::PixelBox& box) {
    return "(" + std::to_string(box.left) + "," + std::to_string(box.top) + ")-(" + std::to_string(box.right) +
           "," + std::to_string(box.bottom) + ")";
}

// The right and bottom edges are exclusive, as in the other box loops here, so boxes that touch
// share no pixel.
long inkIn(const kavin::InkMap& ink, const kavin::PixelBox& box) {
    long count = 0;
    for (int y = box.top; y < box.bottom; ++y) count += ink.count(y, box.left, box.right);
    return count;
}

}  // namespace

::testing::AssertionResult wordsHoldTheInkOnce(const kavin::InkMap& ink,
                                               const std::vector<kavin::PixelBox>& regions,
                                               const std::vector<kavin::ReflowWord>& words) {
    // One mark for each pixel of the map, row after row; it says that some word covers the pixel,
    // not which one. The regions must lie inside the map, because the boxes are held to the
    // regions and then used as indexes here.
    std::vector<std::uint8_t> owner(static_cast<std::size_t>(ink.width) * ink.height, 0);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const kavin::PixelBox& box = words[i].box;
        if (box.empty()) return ::testing::AssertionFailure() << "word " << i << " is empty";
        const bool inside = std::any_of(regions.begin(), regions.end(), [&](const kavin::PixelBox& r) {
            return box.left >= r.left && box.top >= r.top && box.right <= r.right && box.bottom <= r.bottom;
        });
        if (!inside) return ::testing::AssertionFailure() << "word " << i << " " << boxText(box) << " leaves the regions";
        // A box with a blank row or column along an edge fails here, even if it holds the right
        // ink.
        if (ink.trimmed(box) != box) {
            return ::testing::AssertionFailure() << "word " << i << " " << boxText(box) << " is not trimmed to "
                                                 << boxText(ink.trimmed(box));
        }
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                std::uint8_t& mark = owner[static_cast<std::size_t>(y) * ink.width + x];
                // Whole rectangles are marked, not just their ink, so two words that overlap in
                // white space fail too.
                if (mark != 0) {
                    return ::testing::AssertionFailure() << "word " << i << " " << boxText(box)
                                                         << " overlaps another at " << x << "," << y;
                }
                mark = 1;
            }
        }
    }
    for (int y = 0; y < ink.height; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            // Blank pixels may lie outside every word; ink may not.
            if (ink.at(x, y) && owner[static_cast<std::size_t>(y) * ink.width + x] == 0) {
                return ::testing::AssertionFailure() << "ink at " << x << "," << y << " is in no word";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult layoutShowsEveryWordOnce(const kavin::InkMap& ink, const kavin::PrintWords& words,
                                                    const kavin::ReflowLayout& layout, int left, int right) {
    // The height must be a whole number of 8-pixel cells: 160 passes and 164 fails.
    if (layout.height % 8 != 0) return ::testing::AssertionFailure() << "height " << layout.height;
    std::vector<long> shown(words.words.size(), 0);
    std::uint32_t lastWord = 0;
    int lastBottom = 0;
    std::size_t pieceCount = 0;
    for (std::size_t l = 0; l < layout.lines.size(); ++l) {
        const kavin::LayoutLine& line = layout.lines[l];
        // bottom is exclusive, so a line may begin exactly where the one above ends, and gaps
        // between lines are allowed.
        if (line.top < lastBottom) return ::testing::AssertionFailure() << "line " << l << " overlaps the one above";
        if (line.bottom > layout.height) return ::testing::AssertionFailure() << "line " << l << " below the layout";
        lastBottom = line.bottom;
        // The lines must share out the pieces in order and without gaps: after lines of 4 and 2
        // pieces the third has to begin at piece 6. The count is compared with the whole list
        // after the loop, which finds pieces left over at the end.
        if (line.firstPiece != pieceCount) return ::testing::AssertionFailure() << "line " << l << " skips pieces";
        pieceCount += line.pieceCount;
        int x = left;
        for (std::uint32_t p = 0; p < line.pieceCount; ++p) {
            const kavin::PlacedPiece& piece = layout.pieces[line.firstPiece + p];
            // The rectangle the piece covers in the layout: it has the size of its source, as
            // pieces are moved and not scaled.
            const kavin::PixelBox placed{piece.x, piece.y, piece.x + piece.source.width(),
                                         piece.y + piece.source.height()};
            if (piece.source.empty()) return ::testing::AssertionFailure() << "an empty piece on line " << l;
            // x is the right end of the piece before, or the left margin at the start of a line.
            // Pieces may touch but not overlap, and blank space between them is allowed.
            if (piece.x < x || placed.right > right) {
                return ::testing::AssertionFailure() << "piece " << boxText(placed) << " of line " << l
                                                     << " leaves columns " << left << " to " << right;
            }
            if (placed.top < line.top || placed.bottom > line.bottom) {
                return ::testing::AssertionFailure() << "piece " << boxText(placed) << " outside its line " << l;
            }
            x = placed.right;
            // The same number may come again, because a word may be split into several pieces,
            // even across lines; a smaller number breaks the reading order.
            if (piece.word < lastWord) return ::testing::AssertionFailure() << "word " << piece.word << " out of order";
            lastWord = piece.word;
            // Has to come before the word's box and its sum are looked up with this number.
            if (piece.word >= words.words.size()) return ::testing::AssertionFailure() << "no word " << piece.word;
            const kavin::PixelBox& box = words.words[piece.word].box;
            if (piece.source.left < box.left || piece.source.top < box.top || piece.source.right > box.right ||
                piece.source.bottom > box.bottom) {
                return ::testing::AssertionFailure() << "piece " << boxText(piece.source) << " outside word "
                                                     << boxText(box);
            }
            // Counted in the source image, not at the place where the piece is put.
            shown[piece.word] += inkIn(ink, piece.source);
        }
    }
    if (pieceCount != layout.pieces.size()) return ::testing::AssertionFailure() << "pieces outside the lines";
    // Pieces of a word are parts of it that do not overlap (checked through the ink they
    // hold, which adds up to the word's exactly only when none is shown twice or left out).
    for (std::size_t w = 0; w < words.words.size(); ++w) {
        // A word that no piece shows still has the sum 0 and fails here if it holds ink.
        const long ink_ = inkIn(ink, words.words[w].box);
        if (shown[w] != ink_) {
            return ::testing::AssertionFailure() << "word " << w << " " << boxText(words.words[w].box) << " has "
                                                 << ink_ << " ink pixels, its pieces " << shown[w];
        }
    }
    return ::testing::AssertionSuccess();
}

int pixelAt(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t bitsPerPixel, int x, int y) {
    // A line takes width8 x bitsPerPixel bytes: 80 for a 1-bit page 640 pixels wide, 320 for a
    // 4-bit one.
    const std::uint8_t* line = pixels + static_cast<std::size_t>(width8) * bitsPerPixel * y;
    if (bitsPerPixel == 1) return (line[x / 8] >> (7 - x % 8)) & 1;
    // The left pixel of a pair is in the high half of the byte.
    return x % 2 ? line[x / 2] & 0x0F : line[x / 2] >> 4;
}

std::unique_ptr<kavin::PageView> samplePage(const std::string& name) {
    kavin::DocumentTemplate letter;
    letter.pageWidth = 21.0f;
    letter.pageHeight = 29.7f;
    letter.textWidth = 16.5f;
    letter.textHeight = 24.7f;
    letter.fontHeight = 0.45f;
    // The directory's path on the host becomes a DOS path by putting C: before it and turning
    // every slash, including any inside name, into a backslash.
    std::string path = "C:" + std::string(KAVIN_PROGRAM_DIR) + "/" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    kavin::BitmapFileSource source;
    // The returned pointer is owned by the caller from here on; a null one becomes an empty
    // unique_ptr, which the test has to check.
    return std::unique_ptr<kavin::PageView>(source.loadBitmap(path.c_str(), letter));
}

std::unique_ptr<kavin::PageView> pageOf(const std::vector<std::uint8_t>& bits, std::uint16_t width8,
                                        std::uint16_t height, std::uint16_t bitsPerPixel) {
    const std::size_t bytes = static_cast<std::size_t>(width8) * bitsPerPixel * height;
    auto* pixels = static_cast<std::uint8_t*>(pc::farAlloc(bytes));
    // Clearing first leaves the rows that bits does not reach blank, and the smaller of the two
    // sizes keeps the copy inside both buffers. A page of width8 2 and height 3 takes 6 bytes;
    // given 4, its last row is 0, and given 8, the last two are ignored.
    std::memset(pixels, 0, bytes);
    std::memcpy(pixels, bits.data(), std::min(bytes, bits.size()));
    return std::make_unique<kavin::PageView>(pixels, width8, height, 1, bitsPerPixel);
}

}  // namespace test

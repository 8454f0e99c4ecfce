#include "recognition/glyph_checks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kavin {

namespace {

// The largest connected piece of ink of a character: its box and pixel count. Accents
// and dots are pieces of their own and so are left out of it.
struct Piece {
    TextBox box;
    int pixels = 0;
    // The narrowest row of the piece's middle third against its widest row, in pixels.
    int middleWidth = 0;
    int widestRow = 0;
};

// Finds the piece of ink (eight neighbours connect) that has the most pixels inside the
// character's columns and the line's rows, followed `reach` pixels above and below the
// line. The piece of the character before, `taken`, belongs to that one: where a box
// reaches over its neighbour's ink, the character's own ink is what counts. Pieces wider
// than `widest` or higher than `highest` pixels, or reaching above row `highestTop`, are
// passed over.
Piece mainPiece(const InkImage& image, const TextBox& symbol, const TextBox& lineBox,
                int reach, const TextBox& taken, int widest = 1 << 30, int highest = 1 << 30,
                int highestTop = -(1 << 30)) {
    const int width = std::max(1, symbol.right - symbol.left);
    TextBox window{std::max(0, symbol.left - width / 2 - 1), std::max(0, lineBox.top - reach),
                   std::min(image.width, symbol.right + width / 2 + 1),
                   std::min(image.height, lineBox.bottom + reach)};
    Piece best;
    if (window.empty()) return best;
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    // The labels and the stack of the search are kept from one character to the next on
    // the thread that reads the page, so that each search does not ask for memory anew.
    thread_local std::vector<int> label;
    thread_local std::vector<int> stack;
    label.assign(static_cast<std::size_t>(w) * h, 0);
    int bestLabel = 0;
    int bestInside = 0;
    int next = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (label[static_cast<std::size_t>(y) * w + x] != 0) continue;
            if (!image.at(window.left + x, window.top + y)) continue;
            ++next;
            Piece piece;
            piece.box = {x, y, x + 1, y + 1};
            int inside = 0;
            stack.assign(1, y * w + x);
            label[static_cast<std::size_t>(y) * w + x] = next;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int px = at % w;
                const int py = at / w;
                ++piece.pixels;
                piece.box.include({px, py, px + 1, py + 1});
                const int imageX = window.left + px;
                const int imageY = window.top + py;
                if (imageX >= symbol.left && imageX < symbol.right && imageY >= lineBox.top &&
                    imageY < lineBox.bottom) {
                    ++inside;
                }
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx;
                        const int ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        int& mark = label[static_cast<std::size_t>(ny) * w + nx];
                        if (mark != 0 || !image.at(window.left + nx, window.top + ny)) continue;
                        mark = next;
                        stack.push_back(ny * w + nx);
                    }
                }
            }
            const TextBox found{piece.box.left + window.left, piece.box.top + window.top,
                                piece.box.right + window.left, piece.box.bottom + window.top};
            const bool same = found.left == taken.left && found.top == taken.top &&
                              found.right == taken.right && found.bottom == taken.bottom;
            const bool small = found.right - found.left <= widest &&
                               found.bottom - found.top <= highest && found.top >= highestTop;
            if (inside > bestInside && !same && small) {
                bestInside = inside;
                bestLabel = next;
                best = piece;
            }
        }
    }
    if (bestLabel == 0) return Piece{};

    // The width of every row of the piece, for the shape of its middle.
    const int rows = best.box.bottom - best.box.top;
    int middleWidth = w;
    for (int row = 0; row < rows; ++row) {
        int first = -1;
        int last = -1;
        for (int x = best.box.left; x < best.box.right; ++x) {
            if (label[static_cast<std::size_t>(best.box.top + row) * w + x] != bestLabel) continue;
            if (first < 0) first = x;
            last = x;
        }
        const int rowWidth = first < 0 ? 0 : last - first + 1;
        best.widestRow = std::max(best.widestRow, rowWidth);
        if (3 * row >= rows && 3 * row < 2 * rows) middleWidth = std::min(middleWidth, rowWidth);
    }
    best.middleWidth = middleWidth;
    best.box = {best.box.left + window.left, best.box.top + window.top,
                best.box.right + window.left, best.box.bottom + window.top};
    return best;
}

bool anyInk(const InkImage& image, const TextBox& box) {
    for (int y = std::max(0, box.top); y < std::min(image.height, box.bottom); ++y) {
        for (int x = std::max(0, box.left); x < std::min(image.width, box.right); ++x) {
            if (image.at(x, y)) return true;
        }
    }
    return false;
}

// Letters that stand between the base line and the height of a small "x".
bool isSmallBodyLetter(std::string_view text) {
    return text.size() == 1 && std::strchr("acemnorsuvwxz", text[0]) != nullptr;
}

int median(std::vector<int> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

}  // namespace

std::vector<std::string> checkLineSymbols(const InkImage& image,
                                          const std::vector<SymbolReading>& symbols,
                                          const TextBox& lineBox) {
    std::vector<std::string> result;
    result.reserve(symbols.size());
    const int lineHeight = std::max(1, lineBox.bottom - lineBox.top);

    // The line's own measures, from its small letters: where their ink ends below and
    // how tall it stands.
    // Finding a piece of ink costs a search around the character; it is found for the
    // characters that are checked, the one before each of them (whose piece is not
    // theirs) and enough small letters, spread along the line, for its measures.
    constexpr std::size_t LettersMeasured = 16;
    std::size_t smallLetters = 0;
    for (const SymbolReading& symbol : symbols) smallLetters += isSmallBodyLetter(symbol.text);
    const std::size_t every = std::max<std::size_t>(1, smallLetters / LettersMeasured);
    std::vector<bool> wanted(symbols.size(), false);
    std::size_t letter = 0;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const std::string& text = symbols[i].text;
        if (isSmallBodyLetter(text) && letter++ % every == 0) wanted[i] = true;
        if (text == "u" || text == "ú" || text == "8") {
            wanted[i] = true;
            if (i > 0) wanted[i - 1] = true;
        }
    }
    std::vector<Piece> pieces(symbols.size());
    std::vector<int> bottoms;
    std::vector<int> heights;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (!wanted[i]) continue;
        const TextBox taken = i > 0 ? pieces[i - 1].box : TextBox{};
        pieces[i] = mainPiece(image, symbols[i].box, lineBox, lineHeight / 2, taken);
        if (isSmallBodyLetter(symbols[i].text) && pieces[i].pixels > 0) {
            bottoms.push_back(pieces[i].box.bottom);
            heights.push_back(pieces[i].box.bottom - pieces[i].box.top);
        }
    }
    const bool measured = bottoms.size() >= 3;
    const int baseline = measured ? median(bottoms) : lineBox.bottom;
    const int xHeight = measured ? std::max(1, median(heights)) : lineHeight / 2;

    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const std::string& text = symbols[i].text;
        const Piece& piece = pieces[i];
        const int margin = std::max(1, xHeight / 4);
        const TextBox around{symbols[i].box.left - margin, symbols[i].box.top - margin,
                             symbols[i].box.right + margin, symbols[i].box.bottom + margin};
        if (!anyInk(image, around)) {
            result.emplace_back();
            continue;
        }
        std::string checked = text;
        if (measured && (text == "." || text == ",")) {
            // A period or comma is a small piece of its own in the lower half of the
            // small letters. One read where no such piece is near, in an empty space or
            // over a letter, goes. A comma reaches below the line and stands taller than
            // it is wide, a period stays on the line; a mark that is plainly one of the
            // two is read as that one, any other as the recogniser read it.
            const TextBox near{symbols[i].box.left - xHeight / 2, baseline - xHeight,
                               symbols[i].box.right + xHeight / 2, baseline + xHeight / 2};
            // Narrower than a letter, but a long comma may be nearly as high as one.
            const Piece mark = mainPiece(image, symbols[i].box, near, 0, TextBox{},
                                         std::max(2, xHeight * 7 / 10), std::max(2, xHeight),
                                         baseline - xHeight / 2);
            if (mark.pixels == 0) {
                // The recogniser's box of a mark may stand beside it: a mark close by
                // keeps the reading, none at all drops it.
                const TextBox wider{symbols[i].box.left - xHeight, near.top, symbols[i].box.right + xHeight,
                                     near.bottom};
                const Piece beside = mainPiece(image, wider, wider, 0, TextBox{},
                                               std::max(2, xHeight * 7 / 10), std::max(2, xHeight),
                                               baseline - xHeight / 2);
                if (beside.pixels == 0) {
                    result.emplace_back();
                } else {
                    result.push_back(std::move(checked));
                }
                continue;
            }
            const int below = mark.box.bottom - baseline;
            const int markWidth = mark.box.right - mark.box.left;
            const int markHeight = mark.box.bottom - mark.box.top;
            const bool tail = below >= std::max(2, xHeight / 6) && 4 * markHeight >= 5 * markWidth;
            const bool dot = below <= std::max(1, xHeight / 10);
            if (tail) checked = ",";
            if (dot) checked = ".";
            result.push_back(std::move(checked));
            continue;
        }
        if (piece.pixels > 0) {
            const int below = piece.box.bottom - baseline;
            // A tail below the line makes "u" a "y", when the tail is the letter's own:
            // its piece begins where the letter's box does and is no wider than a small
            // letter, not the next letter's descender that the box reaches over.
            const int pieceWidth = piece.box.right - piece.box.left;
            const bool ownPiece = 10 * pieceWidth <= 13 * xHeight &&
                                  piece.box.left <= symbols[i].box.left + xHeight / 3;
            if (measured && ownPiece && 4 * below >= xHeight) {
                if (text == "u") checked = "y";
                if (text == "ú") checked = "ý";
            }
            // An eight narrows where its two loops meet; a zero crossed by a stroke
            // keeps its full width there.
            if (text == "8" && piece.widestRow > 2 && 100 * piece.middleWidth >= 85 * piece.widestRow) {
                checked = "0";
            }
        }
        result.push_back(std::move(checked));
    }
    return result;
}

}  // namespace kavin

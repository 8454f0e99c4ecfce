// Laying the page's words out for the window, and drawing the layout.
//
// A line is filled word after word while the next word and the space before it fit; its
// words share the baseline their own lines had on the page, so that letters of
// different lines stand on one line. The next line's baseline lies the print's pitch
// lower, or as much lower as the two lines' ink needs not to touch; a line of a rule
// alone follows its neighbours closely. The picture of the layout is the paper with the
// pieces copied in from the page, bit for bit (1-bit pages) or pixel for pixel (4-bit
// ones), none of them overlapping another.
#include "document/reflow_layout.h"

#include <algorithm>
#include <cstring>

namespace kavin {

namespace {

constexpr int LayoutRowUnit = 8;

// A piece of a word with the baseline it is to stand on.
struct Piece {
    PixelBox box;
    int baseline = 0;
};

// Parts a word too wide for a line: at the widest gap within it that leaves a first
// part no wider than `width`, or else at `width`; each part trimmed to its ink.
void splitWide(const InkMap& ink, const PixelBox& word, int baseline, int width, std::vector<Piece>& out) {
    const std::vector<std::uint8_t> inked = ink.inkedColumns(word);
    PixelBox rest = word;
    while (rest.width() > width) {
        int gapStart = -1;
        int gapEnd = -1;
        for (int x = rest.left + 1; x <= rest.left + width && x < rest.right; ++x) {
            if (inked[static_cast<std::size_t>(x - word.left)]) continue;
            int end = x;
            while (end < rest.right && !inked[static_cast<std::size_t>(end - word.left)]) ++end;
            if (end - x >= gapEnd - gapStart) {
                gapStart = x;
                gapEnd = end;
            }
            x = end;
        }
        PixelBox part = rest;
        if (gapStart >= 0) {
            part.right = gapStart;
            rest.left = gapEnd;
        } else {
            part.right = rest.left + width;
            rest.left = part.right;
        }
        part = ink.trimmed(part);
        rest = ink.trimmed(rest);
        if (!part.empty()) out.push_back({part, baseline});
        if (rest.empty()) return;
    }
    out.push_back({rest, baseline});
}

// The pieces a word is shown in: the word whole, a wide word parted, a tall thin rule cut
// into pieces a line high that stand on their own bottoms.
std::vector<Piece> piecesOf(const InkMap& ink, const ReflowWord& word, int width, const PrintMeasures& m) {
    std::vector<Piece> pieces;
    const PixelBox& box = word.box;
    if (box.height() > 3 * m.pitch && box.width() <= std::max(2, m.lineHeight / 2)) {
        for (int top = box.top; top < box.bottom; top += m.pitch) {
            const PixelBox part = ink.trimmed({box.left, top, box.right, std::min(top + m.pitch, box.bottom)});
            if (!part.empty()) pieces.push_back({part, part.bottom});
        }
        return pieces;
    }
    if (box.width() > width) {
        splitWide(ink, box, word.baseline, width, pieces);
        return pieces;
    }
    pieces.push_back({box, word.baseline});
    return pieces;
}

class LineFiller {
public:
    LineFiller(ReflowLayout& layout, const PrintMeasures& m, int left, int right)
        : layout_(layout), m_(m), left_(left), right_(right) {
        gap_ = std::max(1, m.wordGap);
        halfLine_ = std::max(1, m.pitch / 2);
        baseline_ = halfLine_;
    }

    bool empty() const { return pending_.empty(); }

    void place(const Piece& piece, std::uint32_t word) {
        if (!pending_.empty() && x_ + gap_ + piece.box.width() > right_) endLine();
        x_ = pending_.empty() ? left_ : x_ + gap_;
        pending_.push_back({piece, word, x_});
        x_ += piece.box.width();
    }

    // The next line begins a paragraph: an empty half line before it.
    void paragraph() {
        endLine();
        if (!layout_.lines.empty()) paragraphGap_ = halfLine_;
    }

    void endLine() {
        if (pending_.empty()) return;
        int ascent = 0;
        int descent = 0;
        for (const Pending& p : pending_) {
            ascent = std::max(ascent, p.piece.baseline - p.piece.box.top);
            descent = std::max(descent, p.piece.box.bottom - p.piece.baseline);
        }
        const bool thin = ascent + descent <= m_.pitch / 4;
        if (layout_.lines.empty()) {
            baseline_ = halfLine_ + ascent;
        } else {
            // Lines are a pitch apart, or further when their ink needs it; a rule keeps
            // close to the lines beside it.
            const int touching = descent_ + ascent + std::max(1, m_.pitch / 8);
            const int pitch = thin || lastThin_ ? descent_ + ascent + std::max(1, m_.pitch / 4) : m_.pitch;
            baseline_ += std::max(pitch, touching) + paragraphGap_;
        }
        paragraphGap_ = 0;
        LayoutLine line;
        line.top = baseline_ - ascent;
        line.bottom = baseline_ + descent;
        line.firstPiece = static_cast<std::uint32_t>(layout_.pieces.size());
        line.pieceCount = static_cast<std::uint32_t>(pending_.size());
        for (const Pending& p : pending_) {
            layout_.pieces.push_back({p.piece.box, p.x, baseline_ - (p.piece.baseline - p.piece.box.top), p.word});
        }
        layout_.lines.push_back(line);
        descent_ = descent;
        lastThin_ = thin;
        pending_.clear();
    }

    void finish() {
        endLine();
        const int end = layout_.lines.empty() ? 0 : layout_.lines.back().bottom + halfLine_;
        layout_.height = std::max(LayoutRowUnit, (end + LayoutRowUnit - 1) / LayoutRowUnit * LayoutRowUnit);
    }

private:
    struct Pending {
        Piece piece;
        std::uint32_t word;
        int x;
    };
    ReflowLayout& layout_;
    const PrintMeasures& m_;
    int left_;
    int right_;
    int gap_ = 1;
    int halfLine_ = 1;
    int x_ = 0;
    int baseline_ = 0;
    int descent_ = 0;
    int paragraphGap_ = 0;
    bool lastThin_ = false;
    std::vector<Pending> pending_;
};

// Copies `count` bits of a line from bit `from` on to bit `to` of another, replacing
// what was there.
void copyBits(const std::uint8_t* source, std::size_t from, std::uint8_t* target, std::size_t to,
              std::size_t count) {
    while (count > 0) {
        const std::size_t targetBit = to & 7;
        const std::size_t take = std::min<std::size_t>(8 - targetBit, count);
        const std::size_t sourceBit = from & 7;
        const std::uint8_t* s = source + (from >> 3);
        unsigned window = static_cast<unsigned>(s[0]) << 8;
        if (sourceBit + take > 8) window |= s[1];
        const unsigned mask = (0xFF00u >> take) & 0xFF;
        const unsigned bits = ((window << sourceBit) >> 8) & mask;
        std::uint8_t& byte = target[to >> 3];
        byte = static_cast<std::uint8_t>((byte & ~(mask >> targetBit)) | (bits >> targetBit));
        from += take;
        to += take;
        count -= take;
    }
}

std::uint8_t nibbleAt(const std::uint8_t* line, std::size_t index) {
    return static_cast<std::uint8_t>(index & 1 ? line[index >> 1] & 0x0F : line[index >> 1] >> 4);
}

void setNibble(std::uint8_t* line, std::size_t index, std::uint8_t value) {
    std::uint8_t& byte = line[index >> 1];
    byte = static_cast<std::uint8_t>(index & 1 ? (byte & 0xF0) | value : (byte & 0x0F) | (value << 4));
}

// Copies `count` pixels of a 4-bit line from pixel `from` on to pixel `to` of another.
void copyNibbles(const std::uint8_t* source, std::size_t from, std::uint8_t* target, std::size_t to,
                 std::size_t count) {
    if ((from & 1) != (to & 1)) {
        for (std::size_t i = 0; i < count; ++i) setNibble(target, to + i, nibbleAt(source, from + i));
        return;
    }
    if (count > 0 && (from & 1)) {
        setNibble(target, to++, nibbleAt(source, from++));
        --count;
    }
    std::memcpy(target + (to >> 1), source + (from >> 1), count / 2);
    if (count & 1) setNibble(target, to + count - 1, nibbleAt(source, from + count - 1));
}

}  // namespace

ReflowLayout layOut(const InkMap& ink, const PrintWords& words, int left, int right) {
    ReflowLayout layout;
    layout.pitch = std::max(words.measures.pitch, 1);
    right = std::max(right, left + 1);
    LineFiller filler(layout, words.measures, left, right);
    for (std::size_t index = 0; index < words.words.size(); ++index) {
        const ReflowWord& word = words.words[index];
        if (word.startsParagraph) filler.paragraph();
        const std::vector<Piece> pieces = piecesOf(ink, word, right - left, words.measures);
        // A word that needs more than one line begins on a line of its own.
        if (pieces.size() > 1 && word.box.width() > right - left) filler.endLine();
        for (const Piece& piece : pieces) filler.place(piece, static_cast<std::uint32_t>(index));
    }
    filler.finish();
    return layout;
}

void composeLayout(const ReflowLayout& layout, const ImageBlock& page, int top,
                   const ImageBlock& out, std::uint8_t paper) {
    const std::size_t outLine = static_cast<std::size_t>(out.width8) * out.bitsPerPixel;
    const std::size_t pageLine = static_cast<std::size_t>(page.width8) * page.bitsPerPixel;
    const std::uint8_t fill = out.bitsPerPixel == 4 ? static_cast<std::uint8_t>(paper << 4 | paper) : 0;
    std::memset(out.pixels, fill, outLine * out.height);
    if (page.pixels == nullptr || page.bitsPerPixel != out.bitsPerPixel) return;
    const int bottom = top + static_cast<int>(out.height);
    const int outWidth = out.width8 * LayoutRowUnit;
    // The first line that reaches into the picture; lines follow one another downwards.
    const auto first = std::partition_point(layout.lines.begin(), layout.lines.end(),
                                            [top](const LayoutLine& line) { return line.bottom <= top; });
    for (auto line = first; line != layout.lines.end() && line->top < bottom; ++line) {
        for (std::uint32_t i = 0; i < line->pieceCount; ++i) {
            const PlacedPiece& piece = layout.pieces[line->firstPiece + i];
            const int width = std::min(piece.source.width(), outWidth - piece.x);
            if (width <= 0 || piece.x < 0) continue;
            for (int row = 0; row < piece.source.height(); ++row) {
                const int y = piece.y + row;
                if (y < top || y >= bottom) continue;
                const std::uint8_t* source = page.pixels + pageLine * static_cast<std::size_t>(piece.source.top + row);
                std::uint8_t* target = out.pixels + outLine * static_cast<std::size_t>(y - top);
                if (out.bitsPerPixel == 1) {
                    copyBits(source, static_cast<std::size_t>(piece.source.left), target,
                             static_cast<std::size_t>(piece.x), static_cast<std::size_t>(width));
                } else {
                    copyNibbles(source, static_cast<std::size_t>(piece.source.left), target,
                                static_cast<std::size_t>(piece.x), static_cast<std::size_t>(width));
                }
            }
        }
    }
}

}  // namespace kavin

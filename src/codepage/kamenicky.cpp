/*
 * Converts text between UTF-8 and the Kamenický code page at run time, from the same table and
 * decoder that the _kam literals use at compile time. Both conversions to the code page run one
 * loop: the decoder takes a character and advances the index, the lookup gives its code, and a
 * negative code becomes the replacement. isUtf8 parses by itself, since that decoder does not
 * check continuation bytes.
 */
#include "codepage/kamenicky.h"

namespace codepage {

const std::array<char32_t, 256> kamenickyToUnicode = [] {
    std::array<char32_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = detail::kamenickyTable[i];
    return table;
}();

int unicodeToKamenicky(char32_t c) { return detail::kamenickyCode(c); }

std::string kamenickyToUtf8(std::string_view kamenicky) {
    std::string out;
    out.reserve(kamenicky.size() * 2);
    for (const char ch : kamenicky) {
        // Plain char may be signed; without the cast, codes from 80h up could give a negative
        // index.
        const char32_t c = kamenickyToUnicode[static_cast<unsigned char>(ch)];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes are enough, as the table's largest character is U+25A0. Code B0h,
            // U+2591, gives E2 96 91.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf8ToKamenicky(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // The index moves by at least one byte even on a malformed sequence, so the loop ends.
        const int code = unicodeToKamenicky(detail::decodeUtf8(utf8, i));
        out += code < 0 ? replacement : static_cast<char>(code);
    }
    return out;
}

namespace {

// What the first byte of a UTF-8 sequence says: the sequence's length (0 for a byte that
// begins none), the smallest character that needs that length, and the character's bits.
struct SequenceStart {
    std::size_t length;
    char32_t least;
    char32_t bits;
};

SequenceStart sequenceStart(unsigned char first) {
    if (first < 0x80) return {1, 0, first};
    if ((first & 0xE0) == 0xC0) return {2, 0x80, first & 0x1Fu};
    if ((first & 0xF0) == 0xE0) return {3, 0x800, first & 0x0Fu};
    if ((first & 0xF8) == 0xF0) return {4, 0x10000, first & 0x07u};
    return {0, 0, 0};
}

}  // namespace

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const SequenceStart start = sequenceStart(static_cast<unsigned char>(text[i]));
        // Refuses a stray continuation byte and a sequence cut off by the end, before anything
        // past it is read.
        if (start.length == 0 || text.size() - i < start.length) return false;
        char32_t c = start.bits;
        for (std::size_t k = 1; k < start.length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3Fu);
        }
        // C0 80 decodes to 0, below the 80h that two bytes require, and is refused.
        if (c < start.least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += start.length;
    }
    return true;
}

// No terminator is written: the caller must use the returned length, as old bytes remain after it.
std::size_t utf8ToKamenickyInPlace(char* text, std::size_t length, char replacement) {
    const std::string_view source(text, length);
    std::size_t out = 0;
    // Each character takes at least one byte in UTF-8 and exactly one in the code page,
    // so the output never overtakes the input.
    for (std::size_t i = 0; i < length;) {
        const int code = unicodeToKamenicky(detail::decodeUtf8(source, i));
        text[out++] = code < 0 ? replacement : static_cast<char>(code);
    }
    return out;
}

}  // namespace codepage

/*
 * Converts text between Kamenický bytes and UTF-8 at run time, through the same table that the
 * _kam literals use at compile time.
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
        // Without the cast, codes from 80h up would be negative indexes where char is signed.
        const char32_t c = kamenickyToUnicode[static_cast<unsigned char>(ch)];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Č, code 80h, is 010Ch and becomes C4h 8Ch.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // No table entry exceeds FFFFh, so three bytes always suffice.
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
    // decodeUtf8 advances i by at least one byte, so the loop ends even on a truncated sequence,
    // which yields FFFDh and so the replacement.
    for (std::size_t i = 0; i < utf8.size();) {
        const int code = unicodeToKamenicky(detail::decodeUtf8(utf8, i));
        out += code < 0 ? replacement : static_cast<char>(code);
    }
    return out;
}

}  // namespace codepage

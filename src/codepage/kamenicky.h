// The Kamenický code page (KEYBCS2), in which every text of the program is stored.
//
// One table of the 256 codes with their Unicode characters serves the program, the
// host and the build tools. The literal suffix _kam turns a UTF-8 string literal into
// Kamenický bytes at compile time, so that the program's texts stand in the source as
// readable Czech: "Konec\nčtení"_kam is a terminated byte string in the code page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace codepage {

// The Unicode character of every code. Codes 00h to 1Fh and 7Fh are the control
// characters of the same value; 80h to ABh are the Czech and Slovak letters, the rest
// of the upper half the line-drawing and mathematical signs of the IBM PC.
extern const std::array<char32_t, 256> kamenickyToUnicode;

namespace detail {

// clang-format off
inline constexpr char32_t kamenickyTable[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,
    // 80h: Č ü é ď ä Ď Ť č ě Ě Ĺ Í ľ ĺ Ä Á
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,
    // 90h: É ž Ž ô ö Ó ů Ú ý Ö Ü Š Ľ Ý Ř ť
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,
    // A0h: á í ó ú ň Ň Ů Ô š ř ŕ Ŕ ¼ § « »
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,
    // B0h: shades and line drawing, as on every IBM PC
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0h: Greek letters and mathematical signs
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Decodes one UTF-8 sequence at `text[index]`; advances `index`.
constexpr char32_t decodeUtf8(std::string_view text, std::size_t& index) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(index);
    if (first < 0x80) {
        index += 1;
        return first;
    }
    if ((first & 0xE0) == 0xC0 && index + 1 < text.size()) {
        const char32_t c = ((first & 0x1F) << 6) | (byte(index + 1) & 0x3F);
        index += 2;
        return c;
    }
    if ((first & 0xF0) == 0xE0 && index + 2 < text.size()) {
        const char32_t c = ((first & 0x0F) << 12) | ((byte(index + 1) & 0x3F) << 6) |
                           (byte(index + 2) & 0x3F);
        index += 3;
        return c;
    }
    if ((first & 0xF8) == 0xF0 && index + 3 < text.size()) {
        const char32_t c = ((first & 0x07) << 18) | ((byte(index + 1) & 0x3F) << 12) |
                           ((byte(index + 2) & 0x3F) << 6) | (byte(index + 3) & 0x3F);
        index += 4;
        return c;
    }
    index += 1;
    return 0xFFFD;
}

// The code of a Unicode character, or -1 when the code page has none.
constexpr int kamenickyCode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int code = 0x80; code < 256; ++code) {
        if (kamenickyTable[code] == c) return code;
    }
    return -1;
}

template <std::size_t N>
struct FixedUtf8 {
    char text[N]{};
    constexpr FixedUtf8(const char (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

template <FixedUtf8 Source>
consteval std::size_t kamenickyLength() {
    std::size_t length = 0;
    const std::string_view text = Source.view();
    for (std::size_t i = 0; i < text.size(); ++length) {
        const char32_t c = decodeUtf8(text, i);
        // A character outside the code page is a mistake in the source: stop the build.
        if (kamenickyCode(c) < 0) throw "character not in the Kamenický code page";
    }
    return length;
}

template <std::size_t Length>
struct KamenickyText {
    char bytes[Length + 1]{};
};

template <FixedUtf8 Source>
consteval KamenickyText<kamenickyLength<Source>()> toKamenicky() {
    KamenickyText<kamenickyLength<Source>()> result{};
    const std::string_view text = Source.view();
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        result.bytes[out++] = static_cast<char>(kamenickyCode(decodeUtf8(text, i)));
    }
    result.bytes[out] = '\0';
    return result;
}

template <FixedUtf8 Source>
inline constexpr auto kamenickyStorage = toKamenicky<Source>();

}  // namespace detail

// "text"_kam: the literal in the Kamenický code page, as a terminated byte string with
// static storage.
template <detail::FixedUtf8 Source>
constexpr const char* operator""_kam() {
    return detail::kamenickyStorage<Source>.bytes;
}

// Run-time conversions for the host and the tools.
std::string kamenickyToUtf8(std::string_view kamenicky);
// Characters that the code page lacks become `replacement`.
std::string utf8ToKamenicky(std::string_view utf8, char replacement = '?');
// The code of one Unicode character, or -1.
int unicodeToKamenicky(char32_t c);
// Whether `text` is well-formed UTF-8: every sequence whole, in its shortest form, and
// neither a surrogate nor beyond U+10FFFF.
bool isUtf8(std::string_view text);
// Converts well-formed UTF-8 to the code page where it lies, which the result never
// outgrows; characters that the code page lacks become `replacement`. The new length.
std::size_t utf8ToKamenickyInPlace(char* text, std::size_t length, char replacement = '?');

}  // namespace codepage

using codepage::operator""_kam;

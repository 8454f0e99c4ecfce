// A reader of Linux console fonts (PSF1 and PSF2, already decompressed) with their Unicode
// tables, and the 8 x 16 glyphs of the 256 Kamenický codes taken from such a font.
//
// The console fonts of Debian's console-setup-linux cover the Czech letters and the line
// drawing of the IBM PC, but not every sign of the code page's upper half. Where the font
// has no glyph for a code, a close sign stands in (the middle dot for the bullet), the
// block elements are drawn here, code 00h stays blank as on a VGA, and whatever is still
// missing becomes a hollow box, so that a gap in the font is visible and never silently
// shows a wrong letter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codepage/kamenicky.h"

namespace psf {

struct Font {
    int width = 0;
    int height = 0;
    int glyphCount = 0;
    int bytesPerRow = 0;
    int bytesPerGlyph = 0;
    std::vector<std::uint8_t> glyphData;
    // The glyph of each Unicode character that the font's table names.
    std::unordered_map<char32_t, int> glyphOfCharacter;

    const std::uint8_t* glyph(int index) const {
        return glyphData.data() + static_cast<std::size_t>(index) * bytesPerGlyph;
    }
    // The glyph index of a character, or -1 when the font has none.
    int glyphFor(char32_t character) const {
        const auto found = glyphOfCharacter.find(character);
        return found == glyphOfCharacter.end() ? -1 : found->second;
    }
};

namespace detail {

inline std::uint32_t readLittleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// PSF1: a 4-byte header, 256 or 512 glyphs of one byte per row, and a table of
// little-endian 16-bit characters per glyph; FFFEh starts a sequence, FFFFh ends the glyph.
inline bool parsePsf1(const std::vector<std::uint8_t>& bytes, Font& font, std::string& error) {
    constexpr std::uint8_t Has512Glyphs = 0x01;
    constexpr std::uint8_t HasTable = 0x02;
    constexpr std::uint8_t HasSequences = 0x04;
    const std::uint8_t mode = bytes[2];
    font.width = 8;
    font.height = bytes[3];
    font.bytesPerRow = 1;
    font.bytesPerGlyph = font.height;
    font.glyphCount = (mode & Has512Glyphs) ? 512 : 256;
    const std::size_t glyphBytes = static_cast<std::size_t>(font.glyphCount) * font.bytesPerGlyph;
    if (font.height == 0 || bytes.size() < 4 + glyphBytes) {
        error = "the PSF1 font is truncated";
        return false;
    }
    font.glyphData.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(glyphBytes));
    if (!(mode & (HasTable | HasSequences))) return true;

    int glyph = 0;
    bool inSequence = false;
    for (std::size_t at = 4 + glyphBytes; at + 1 < bytes.size() && glyph < font.glyphCount; at += 2) {
        const char32_t value = bytes[at] | (bytes[at + 1] << 8);
        if (value == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (value == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            font.glyphOfCharacter.emplace(value, glyph);
        }
    }
    return true;
}

// Decodes one UTF-8 character of a PSF2 table entry; false on a malformed sequence.
inline bool decodeUtf8(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::size_t end,
                       char32_t& character) {
    const std::uint8_t first = bytes[at];
    int extra = 0;
    if (first < 0x80) {
        character = first;
    } else if ((first & 0xE0) == 0xC0) {
        character = first & 0x1F;
        extra = 1;
    } else if ((first & 0xF0) == 0xE0) {
        character = first & 0x0F;
        extra = 2;
    } else if ((first & 0xF8) == 0xF0) {
        character = first & 0x07;
        extra = 3;
    } else {
        return false;
    }
    if (at + extra >= end) return false;
    for (int i = 1; i <= extra; ++i) character = (character << 6) | (bytes[at + i] & 0x3F);
    at += 1 + extra;
    return true;
}

// PSF2: a 32-byte header of little-endian words, the glyphs, and a table of UTF-8
// characters per glyph; FEh starts a sequence, FFh ends the glyph.
inline bool parsePsf2(const std::vector<std::uint8_t>& bytes, Font& font, std::string& error) {
    constexpr std::uint32_t HasTable = 0x01;
    if (bytes.size() < 32) {
        error = "the PSF2 header is truncated";
        return false;
    }
    const std::uint32_t headerSize = readLittleEndian32(bytes, 8);
    const std::uint32_t flags = readLittleEndian32(bytes, 12);
    const std::uint32_t count = readLittleEndian32(bytes, 16);
    const std::uint32_t glyphSize = readLittleEndian32(bytes, 20);
    font.height = static_cast<int>(readLittleEndian32(bytes, 24));
    font.width = static_cast<int>(readLittleEndian32(bytes, 28));
    font.bytesPerRow = (font.width + 7) / 8;
    if (font.width <= 0 || font.height <= 0 || font.width > 64 || font.height > 64 ||
        count > 65536 || glyphSize != static_cast<std::uint32_t>(font.bytesPerRow * font.height)) {
        error = "the PSF2 header is not plausible";
        return false;
    }
    font.glyphCount = static_cast<int>(count);
    font.bytesPerGlyph = static_cast<int>(glyphSize);
    const std::size_t glyphBytes = static_cast<std::size_t>(count) * glyphSize;
    if (headerSize < 32 || bytes.size() < headerSize + glyphBytes) {
        error = "the PSF2 font is truncated";
        return false;
    }
    font.glyphData.assign(bytes.begin() + headerSize,
                          bytes.begin() + static_cast<long>(headerSize + glyphBytes));
    if (!(flags & HasTable)) return true;

    int glyph = 0;
    bool inSequence = false;
    std::size_t at = headerSize + glyphBytes;
    while (at < bytes.size() && glyph < font.glyphCount) {
        if (bytes[at] == 0xFF) {
            ++glyph;
            inSequence = false;
            ++at;
        } else if (bytes[at] == 0xFE) {
            inSequence = true;
            ++at;
        } else {
            char32_t character = 0;
            if (!decodeUtf8(bytes, at, bytes.size(), character)) {
                error = "the PSF2 Unicode table is malformed";
                return false;
            }
            if (!inSequence) font.glyphOfCharacter.emplace(character, glyph);
        }
    }
    return true;
}

}  // namespace detail

// Reads a decompressed PSF1 or PSF2 font from memory.
inline bool parse(const std::vector<std::uint8_t>& bytes, Font& font, std::string& error) {
    font = Font{};
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        return detail::parsePsf1(bytes, font, error);
    }
    if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
        bytes[3] == 0x86) {
        return detail::parsePsf2(bytes, font, error);
    }
    error = "not a PSF font (a compressed .psf.gz must be decompressed first)";
    return false;
}

inline bool load(const std::string& path, Font& font, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (!parse(bytes, font, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// One glyph of 8 x 16 pixels: a byte a row, top row first, the leftmost pixel in bit 7.
using Glyph = std::array<std::uint8_t, 16>;

// A hollow box: what a code shows when no font glyph stands for it.
inline Glyph placeholderGlyph() {
    Glyph glyph{};
    glyph[2] = 0x7E;
    for (int row = 3; row < 13; ++row) glyph[row] = 0x42;
    glyph[13] = 0x7E;
    return glyph;
}

// The block elements of the upper half, drawn, for fonts that lack them.
inline bool drawnBlockElement(char32_t character, Glyph& glyph) {
    glyph = Glyph{};
    switch (character) {
        case 0x2580:  // upper half block
            for (int row = 0; row < 8; ++row) glyph[row] = 0xFF;
            return true;
        case 0x2584:  // lower half block
            for (int row = 8; row < 16; ++row) glyph[row] = 0xFF;
            return true;
        case 0x258C:  // left half block
            glyph.fill(0xF0);
            return true;
        case 0x2590:  // right half block
            glyph.fill(0x0F);
            return true;
        case 0x2588:  // full block
            glyph.fill(0xFF);
            return true;
        case 0x2591:  // light shade
            for (int row = 0; row < 16; ++row) glyph[row] = (row % 2) ? 0x22 : 0x88;
            return true;
        case 0x2592:  // medium shade
            for (int row = 0; row < 16; ++row) glyph[row] = (row % 2) ? 0x55 : 0xAA;
            return true;
        case 0x2593:  // dark shade
            for (int row = 0; row < 16; ++row) glyph[row] = (row % 2) ? 0xDD : 0x77;
            return true;
        default:
            return false;
    }
}

// Signs that may stand in for one the font lacks.
inline char32_t closeSubstitute(char32_t character) {
    switch (character) {
        case 0x2219: return 0x00B7;  // bullet operator: middle dot
        case 0x03B2: return 0x00DF;  // beta: sharp s, as the IBM PC draws it
        case 0x03BC: return 0x00B5;  // mu: micro sign
        default: return 0;
    }
}

// What stands at a code for which the font has no glyph of its own.
enum class StandIn { Blank, CloseSign, DrawnBlock, HollowBox };

// The glyphs of the 256 Kamenický codes from an 8 x 16 font, the codes for which the font
// had nothing and a placeholder stands, and every code whose glyph is not the font's own
// glyph of that character, with what stands there instead.
struct CodePageGlyphs {
    std::array<Glyph, 256> glyphs{};
    std::vector<int> placeholders;
    std::vector<std::pair<int, StandIn>> standIns;
};

inline bool kamenickyGlyphs(const Font& font, CodePageGlyphs& result, std::string& error) {
    if (font.width != 8 || font.height != 16) {
        error = "the font is " + std::to_string(font.width) + " x " + std::to_string(font.height) +
                " pixels; 8 x 16 is needed";
        return false;
    }
    result = CodePageGlyphs{};
    const auto copyGlyph = [&](int index, Glyph& glyph) {
        const std::uint8_t* source = font.glyph(index);
        for (int row = 0; row < 16; ++row) glyph[row] = source[row];
    };
    for (int code = 0; code < 256; ++code) {
        Glyph& glyph = result.glyphs[code];
        const char32_t character = codepage::kamenickyToUnicode[code];
        if (code == 0) {  // code 00h is blank, as on a VGA
            result.standIns.emplace_back(code, StandIn::Blank);
            continue;
        }
        if (const int index = font.glyphFor(character); index >= 0) {
            copyGlyph(index, glyph);
            continue;
        }
        if (const char32_t substitute = closeSubstitute(character); substitute != 0) {
            if (const int index = font.glyphFor(substitute); index >= 0) {
                copyGlyph(index, glyph);
                result.standIns.emplace_back(code, StandIn::CloseSign);
                continue;
            }
        }
        if (drawnBlockElement(character, glyph)) {
            result.standIns.emplace_back(code, StandIn::DrawnBlock);
            continue;
        }
        glyph = placeholderGlyph();
        result.placeholders.push_back(code);
        result.standIns.emplace_back(code, StandIn::HollowBox);
    }
    return true;
}

}  // namespace psf

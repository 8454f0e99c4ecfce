// The bitmap font with which every text on the graphics screen is drawn.
//
// The program reaches the font only through ScreenFont, so that another font could take
// the place of the one it reads from a file. FileFont holds 256 glyphs of 8 x 16 pixels,
// one byte a pixel row with the leftmost pixel in the most significant bit, indexed by
// the Kamenický code of the character.
#pragma once

#include <cstdint>

#include "app/report.h"

namespace kavin {

class ScreenFont : public CheckedObject {
public:
    ScreenFont() = default;
    ~ScreenFont() override = default;
    ScreenFont(const ScreenFont&) = delete;
    ScreenFont& operator=(const ScreenFont&) = delete;

    // How far the pen moves after character `c`, in pixels.
    virtual std::uint16_t charWidth(std::uint16_t c) = 0;
    // The number of pixel rows of every character.
    virtual std::uint16_t charHeight() = 0;
    // Where the bitmap of `c` starts: its rows one after another, each row in as many
    // whole bytes as the character's width needs.
    virtual const std::uint8_t* glyph(std::uint16_t c) = 0;
};

// The file's size: 256 glyphs of 16 rows; anything after them is ignored.
inline constexpr std::uint16_t FontFileBytes = 256 * 16;

class FileFont : public ScreenFont {
public:
    // Reads the glyphs from `fileName`. A missing or short file, or no memory for the
    // table, is reported and leaves the font invalid.
    explicit FileFont(const char* fileName);
    ~FileFont() override;

    std::uint16_t charWidth(std::uint16_t c) override;
    std::uint16_t charHeight() override;
    // Only the low byte of `c` selects the glyph.
    const std::uint8_t* glyph(std::uint16_t c) override;

private:
    std::uint8_t* glyphTable_ = nullptr;  // FontFileBytes, from the far heap
};

}  // namespace kavin

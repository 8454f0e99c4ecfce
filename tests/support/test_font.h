// A screen font for tests and benchmarks: every character is `width` pixels wide and
// `height` rows high, and its glyph bytes are made from its code, its row and the byte's
// place, so that a misplaced glyph, row or byte shows. Installed as the application's
// screen font for the life of the object.
#pragma once

#include <cstdint>
#include <vector>

#include "app/report.h"
#include "document/screen_font.h"

namespace test {

class TestFont : public kavin::ScreenFont {
public:
    explicit TestFont(std::uint16_t width = 8, std::uint16_t height = 16)
        : width_(width), height_(height), rowBytes_((width + 7) / 8),
          table_(static_cast<std::size_t>(256) * height * rowBytes_),
          previous_(kavin::AppGlobals.screenFont) {
        for (int c = 0; c < 256; ++c) {
            for (int row = 0; row < height; ++row) {
                for (int k = 0; k < rowBytes_; ++k) {
                    const auto value = static_cast<std::uint8_t>(c * 37 + row * 11 + k * 101 + 1);
                    table_[(static_cast<std::size_t>(c) * height + row) * rowBytes_ + k] = value;
                }
            }
        }
        valid = true;
        kavin::AppGlobals.screenFont = this;
    }
    ~TestFont() override { kavin::AppGlobals.screenFont = previous_; }

    std::uint16_t charWidth(std::uint16_t) override { return width_; }
    std::uint16_t charHeight() override { return height_; }
    const std::uint8_t* glyph(std::uint16_t c) override {
        return table_.data() + static_cast<std::size_t>(c & 0xFF) * height_ * rowBytes_;
    }

    // Bit `bit` (0 the leftmost) of glyph row `row` of character c, padding included.
    bool glyphBit(std::uint8_t c, int row, int bit) {
        const std::uint8_t byte = glyph(c)[row * rowBytes_ + bit / 8];
        return (byte >> (7 - bit % 8)) & 1;
    }
    int rowBytes() const { return rowBytes_; }

private:
    std::uint16_t width_;
    std::uint16_t height_;
    int rowBytes_;
    std::vector<std::uint8_t> table_;
    kavin::ScreenFont* previous_;
};

}  // namespace test

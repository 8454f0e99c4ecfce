// The glyphs with which the host draws the text mode: 8 x 16 pixels for each of the 256
// Kamenický codes, a byte a row, top row first, the leftmost pixel in bit 7. They are
// made at build time from a console font, so the host needs no font file when it runs.
#pragma once

#include <cstdint>

namespace host {

extern const std::uint8_t textModeGlyphs[256][16];

}  // namespace host

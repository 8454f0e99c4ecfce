// Breaking a message into lines that fit the screen, so that no part of it lies beyond
// the screen's edge where a reader would never know to look for it.
#pragma once

#include <cstdint>
#include <string>

namespace kavin {

// `text` with each line no wider than `width` pixels of the screen font: a line that is
// wider is broken at the last space that fits, which is dropped; a word longer than a
// line after the last path separator ('\' or '/') that fits, so that a path breaks
// between its parts; and a word without one after the last character that fits. Every
// line keeps at least one character. The line breaks of the text stay where they are.
// Without a screen font the text is returned as it is.
std::string breakIntoLines(const char* text, long width);

// The width in pixels that a framed text picture has for its text when it is to fit
// the screen at `zoom`; no limit while there is no screen.
long textWidthOnScreen(std::uint16_t zoom);

}  // namespace kavin

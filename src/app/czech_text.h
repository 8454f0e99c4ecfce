// Text utilities for the Kamenický code page, in which every text of the program is
// stored: upper-casing by that code page, so that values compare regardless of case, and
// the owned heap copy that every holder of a string keeps.
#pragma once

#include <cstdint>

namespace kavin {

// The upper-case form of one character: ASCII letters, and the accented letters of the
// block 80h..ABh by the code page's pairs. Everything else is returned unchanged.
unsigned char kamUpper(unsigned char c);

// Upper-cases `count` characters in place, terminator or not; 0 or less changes nothing.
void kamUpperBytes(char* text, std::int16_t count);

// Upper-cases a terminated string in place.
void kamUpperString(char* text);

// Whether two terminated strings are the same but for the case of their letters.
bool kamEqualIgnoringCase(const char* a, const char* b);

// A new heap copy of a terminated string, or null when memory is short (nothing is
// reported). The caller owns the copy and releases it with delete[].
char* duplicateString(const char* text);

}  // namespace kavin

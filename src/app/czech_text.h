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
// Orders two texts as a Czech reader looks them up in a list: below zero when `a` comes
// first, above zero when `b` does, zero when they are the same. Letters regardless of case
// and accent, except that Č, CH, Ř, Š and Ž are letters of their own after C, H, R, S and
// Z; a run of digits as the number it writes, so that 2 comes before 10; other signs
// before digits and digits before letters, a shorter text before one it begins. Texts
// that differ only in accents come unaccented first, then capitals first.
int compareForReader(const char* a, const char* b);

// A new heap copy of a terminated string, or null when memory is short (nothing is
// reported). The caller owns the copy and releases it with delete[].
char* duplicateString(const char* text);

}  // namespace kavin

// What every reflow must keep, checked on any page: the words hold the text area's ink
// exactly once, and a layout shows every word's ink once, inside the window's margins, in
// reading order; and the sample pages that the build draws, opened as the program
// opens them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/page_view.h"
#include "document/reflow_layout.h"
#include "document/reflow_words.h"

namespace test {

// The words are rectangles inside the regions, each trimmed to its ink, none overlapping
// another, and every ink pixel of the map lies in one of them.
::testing::AssertionResult wordsHoldTheInkOnce(const kavin::InkMap& ink,
                                               const std::vector<kavin::PixelBox>& regions,
                                               const std::vector<kavin::ReflowWord>& words);

// Every piece lies within columns left up to right, the pieces of a line side by side
// and the lines one below the other, in the order of the words; the pieces of each word
// hold all of its ink and no more, once.
::testing::AssertionResult layoutShowsEveryWordOnce(const kavin::InkMap& ink,
                                                    const kavin::PrintWords& words,
                                                    const kavin::ReflowLayout& layout, int left,
                                                    int right);

// Pixel (x, y) of a page image: a bit of a 1-bit image, a level of a 4-bit one.
int pixelAt(const std::uint8_t* pixels, std::uint16_t width8, std::uint16_t bitsPerPixel, int x, int y);

// A sample page of the program directory (DOPIS, NOVINY, BAREVNA) opened with the
// letter's template, as "Načíst soubor Windows" opens it at first; none when it is
// missing. Needs a running machine.
std::unique_ptr<kavin::PageView> samplePage(const std::string& name);
inline const char* const SamplePages[] = {"DOPIS", "NOVINY", "BAREVNA"};

// A page view of a 1-bit image made from rows of bits (width8 bytes a row), in far memory.
std::unique_ptr<kavin::PageView> pageOf(const std::vector<std::uint8_t>& bits, std::uint16_t width8,
                                        std::uint16_t height, std::uint16_t bitsPerPixel = 1);

}  // namespace test

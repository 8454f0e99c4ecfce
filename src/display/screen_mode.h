// Which screen the display shows: 640 x 480 in mode 12h, or a larger planar mode of the
// card's VESA BIOS, as the settings' "rozlišení" asks and the card and monitor allow.
#pragma once

#include <cstdint>

namespace kavin {

struct ScreenMode {
    std::uint16_t number = 0x12;      // the BIOS mode 12h, or a VESA mode from 100h on
    std::uint16_t width = 640;        // pixels
    std::uint16_t height = 480;       // lines
    std::uint32_t ringBytes = 65536;  // bytes of each plane through which the screen scrolls
    bool extended() const { return number >= 0x100; }
};

// The first VESA mode number; below it the BIOS's own.
inline constexpr std::uint16_t FirstVesaMode = 0x100;

// The screen for a value of "rozlišení": none, empty or "640x480" gives mode 12h;
// "WIDTHxHEIGHT" the card's planar mode of that size that the monitor shows whole;
// "nejvyšší" the largest such mode that fits the monitor, or mode 12h when the card
// knows no monitor. A value that cannot be read, or a size the card or the monitor
// lacks, is reported and gives mode 12h.
ScreenMode chooseScreenMode(const char* resolution);

// The size that a value of "rozlišení" names; false for "nejvyšší" and for a value that
// is not of the form WIDTHxHEIGHT.
bool parseResolution(const char* text, std::uint16_t& width, std::uint16_t& height);

}  // namespace kavin

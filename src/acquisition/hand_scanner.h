// The Genius GS4500 hand scanner, the program's main way of getting a page.
//
// The user draws the scanner down the page (or across it, when the page is wider than
// the scanner's strip) and the card hands over one line of dots after another through
// DMA channel 3. Each line is shown on the screen as it comes, so that the user sees
// what the hand has covered. A page that was scanned lying across is turned upright
// before it is laid out by the chosen template.
#pragma once

#include <cstddef>
#include <cstdint>

#include "acquisition/image_source.h"

namespace kavin {

// Where the live preview of a scan puts its lines: set by acquire before the scan.
extern std::uint16_t previewLines;   // pixel lines of the screen
extern std::uint16_t previewStride;  // bytes of one screen pixel line
extern std::uint16_t previewBytes;   // bytes of one scan line

// Shows scan line `index` on screen pixel line `index` modulo previewLines, copying
// previewBytes bytes, with a seam of 8 screen lines below it that parts it from the
// older lines there. The first call shows nothing, as no line has come yet; the second,
// with the first line, clears the screen of the scan's instructions.
bool previewLine(const std::uint8_t* data, std::uint16_t index);

// Turns the scan of a page that lay across upright, the first line read becoming the
// left edge: `lines` lines of `bytesPerLine` bytes become bytesPerLine x 8 lines of
// lines / 8 bytes. Returns the new far block, or none when it cannot be had; the scan is
// left as it was.
std::uint8_t* turnUpright(const std::uint8_t* scan, std::uint16_t bytesPerLine, std::uint16_t lines,
                          std::uint16_t& turnedBytesPerLine, std::uint16_t& turnedLines);

// Turns an 8 x 8 block of 1-bit pixels a quarter turn counter-clockwise: the eight source
// bytes lie `sourceStride` apart, the eight results `destinationStride` apart.
void rotateBlock(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* destination,
                 std::size_t destinationStride);

// The scan procedure that every hand scanner shares; the models supply the hardware
// access and the making of the page.
class HandScanner : public ImageSource {
public:
    HandScanner() = default;
    ~HandScanner() override = default;

    // Prompts the user, scans as many lines as the template and memory allow or until a
    // key is pressed, turns a landscape scan upright and makes the page.
    PageView* acquire(DocumentTemplate documentTemplate) override;

    // Reads up to `count` lines into `buffer`, lines back to back, calling `preview` for
    // each; returns the number of complete lines stored.
    virtual std::uint16_t readLines(std::uint8_t* buffer, std::uint16_t count,
                                    const PreviewCallback& preview) = 0;
    // Makes the page of a finished 1-bit scan. Owns `buffer` from the call on, whatever
    // comes of it.
    virtual PageView* makePage(std::uint8_t* buffer, std::uint16_t bytesPerLine, std::uint16_t lines,
                               std::uint16_t resolution, DocumentTemplate documentTemplate) = 0;

    // The slant of the last scan's print, in degrees (0 when it lay level), measured
    // before its page is made; the page is turned level by it.
    double scanSkew = 0;
};

// Turns a page's pixels level by `skew` degrees and tells the user so; nothing when the
// skew is 0, or when there is no memory for it (the page is then shown as scanned).
void straightenScannedPage(std::uint8_t* pixels, std::uint16_t width8, std::uint16_t lines,
                           std::uint16_t bitsPerPixel, double skew);

// The black-and-white model on its interface card.
class BwHandScanner : public HandScanner {
public:
    BwHandScanner();
    // Leaves the card as it is: the scanner is off whenever no scan runs.
    ~BwHandScanner() override = default;

    // Dots per centimetre that the resolution switch is set to, or 0 when the scanner did
    // not become ready before the user pressed a key (no scanner connected).
    std::uint16_t resolution() override;
    std::uint16_t lineCount() override;
    // Pixels of a scan line at the switch's resolution; 0 when there is none.
    std::uint16_t lineWidth() override;
    std::uint16_t readLines(std::uint8_t* buffer, std::uint16_t count,
                            const PreviewCallback& preview) override;
    PageView* makePage(std::uint8_t* buffer, std::uint16_t bytesPerLine, std::uint16_t lines,
                       std::uint16_t resolution, DocumentTemplate documentTemplate) override;

    void switchOn();
    void switchOff();

    bool scannerOn = false;
};

}  // namespace kavin

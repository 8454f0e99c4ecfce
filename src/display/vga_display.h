// The screen as a VGA adapter in 640 x 480 with 16 colours. The video BIOS sets the mode
// and palette; magnified pages are painted into the bit planes with the graphics
// controller's help; scrolling moves where the CRTC starts reading rather than copying
// memory; adjustLevel's bar is drawn here too. Whatever mode was on before comes back
// when the display is destroyed.
#pragma once

#include <array>
#include <cstdint>

#include "display/display.h"
#include "document/page_view.h"

namespace kavin {

class VgaDisplay : public Display {
public:
    VgaDisplay();
    ~VgaDisplay() override;

    void drawPage(PageView* page, std::uint16_t zoom, std::uint16_t originX, std::uint16_t originY,
                  std::uint16_t x, std::uint16_t y, std::uint16_t width,
                  std::uint16_t height) override;
    void moveArea(std::uint16_t srcX, std::uint16_t srcY, std::uint16_t dstX, std::uint16_t dstY,
                  std::uint16_t width, std::uint16_t height) override;
    float adjustLevel(float& value, LevelCallback onChange, float step) override;
    void setColours(ColourScheme scheme) override;
    void putBytes(std::uint16_t offset, const std::uint8_t* data, std::uint16_t length) override;
    void clearArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) override;
    void leaveGraphics() override;
    void enterGraphics() override;
    float pixelSize() override;
    // Sets the attribute controller's pixel panning; drawing and moves set it back to 0.
    void setPanning(std::uint16_t pixels) override;
    // The start address moves by whole scan lines of 80 bytes for the line offset.
    void setLineOffset(std::uint16_t lines) override;
    void presentLineOffset() override;
    void clearLines(std::uint16_t left, std::uint16_t right, std::uint16_t top, std::uint16_t bottom) override;

    // The BIOS video mode found when the display was created.
    std::uint16_t savedMode = 0;
    // Where in each plane the screen's first byte lies, as the CRTC start address says.
    std::uint16_t startOffset = 0;

    // Where drawPage reads and writes: worked out once for all depths.
    struct DrawingPlan;

private:
    void setStartOffset(std::uint16_t value);
    // Writes the start address of the screen: the rows' start and the line offset.
    void writeScreenStart();
    // Clears cells without touching the line offset, for the strips of a move.
    void fillArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2);
    void writePanning(std::uint8_t pixels);
    // Puts the picture back in place before it is drawn or moved by whole columns.
    void endPanning();
    // Clears rows top up to bottom within columns left up to right, the rows cut to the
    // screen; rows are signed because the margin strips of a move may begin above it.
    void clearRows(std::uint16_t left, std::uint16_t right, int top, int bottom);
    void drawLevelChange(float shown, float value);

    void drawOneBitRows(const DrawingPlan& plan);
    void drawFourBitRowsAtZoomOne(const DrawingPlan& plan);
    void drawFourBitRows(const DrawingPlan& plan);

    // The expansion of every byte value at one zoom: entry v holds Z bytes in which each
    // bit of v has become Z equal bits. Built again only when the zoom changes.
    void prepareExpansion(std::uint16_t zoom);
    // Eight bytes more, so that eight can be read from any entry.
    std::array<std::uint8_t, 256 * MaxZoom + 8> expansion_{};
    std::uint16_t expansionZoom_ = 0;
    // The pixels by which the picture is shown moved left.
    std::uint8_t panning_ = 0;
    // The scan lines by which the picture is to be shown moved up, the ones by which it
    // is, and whether the first still wait for a write of the start address.
    std::uint16_t lineOffset_ = 0;
    std::uint16_t shownLineOffset_ = 0;
    bool lineOffsetPending_ = false;
};

}  // namespace kavin

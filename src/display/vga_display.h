// The screen as a VGA adapter with 16 colours: 640 x 480 in mode 12h, or a larger planar
// mode of the card's VESA BIOS when the settings ask for one. The video BIOS sets the
// mode and palette; magnified pages are painted into the bit planes with the graphics
// controller's help; scrolling moves where the CRTC starts reading rather than copying
// memory; adjustLevel's bar is drawn here too. Whatever mode was on before comes back
// when the display is destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "display/screen_memory.h"
#include "display/screen_mode.h"
#include "document/page_view.h"

namespace kavin {

class GreySmoother;
class OutlineBands;

class VgaDisplay : public Display {
public:
    // The screen that the settings' "rozlišení" asks for (mode 12h without settings).
    VgaDisplay();
    // The screen of a mode chosen already (chooseScreenMode), for tests and benchmarks.
    explicit VgaDisplay(const ScreenMode& mode);
    ~VgaDisplay() override;

    void drawPage(PageView* page, std::uint16_t zoom, std::uint16_t originX, std::uint16_t originY,
                  std::uint16_t x, std::uint16_t y, std::uint16_t width,
                  std::uint16_t height) override;
    void moveArea(std::uint16_t srcX, std::uint16_t srcY, std::uint16_t dstX, std::uint16_t dstY,
                  std::uint16_t width, std::uint16_t height) override;
    float adjustLevel(float& value, LevelCallback onChange, float step) override;
    void setColours(ColourScheme scheme) override;
    void putBytes(std::uint32_t offset, const std::uint8_t* data, std::uint16_t length) override;
    void clearArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) override;
    void leaveGraphics() override;
    void enterGraphics() override;
    float pixelSize() override;
    // Sets the attribute controller's pixel panning; drawing and moves set it back to 0.
    void setPanning(std::uint16_t pixels) override;
    // The start address moves by whole scan lines of screenColumns bytes for the line
    // offset.
    void setLineOffset(std::uint16_t lines) override;
    void presentLineOffset() override;
    void clearLines(std::uint16_t left, std::uint16_t right, std::uint16_t top, std::uint16_t bottom) override;

    // The BIOS video mode found when the display was created.
    std::uint16_t savedMode = 0;
    // Where in each plane the screen's first byte lies, as the CRTC start address says:
    // below 65,536 in mode 12h, anywhere in the ring of a larger mode.
    std::uint32_t startOffset = 0;

    const ScreenMode& screenMode() const { return mode_; }
    // Waits until the outlines of the pages drawn smoothed are made to their last rows
    // and the levels of the zooms next to the one drawn are worked out, for tests and
    // benchmarks.
    void finishOutlines();
    // Forgets the levels worked out ahead for the zooms next to the one drawn, for
    // benchmarks of drawing that works them out itself.
    void forgetLevelsAhead();

    // Where drawPage reads and writes: worked out once for all depths.
    struct DrawingPlan;
    static constexpr std::size_t ExpansionStride = 24;

private:
    // Sets the mode itself; false when the card refused it.
    bool setVideoMode();
    void setStartOffset(std::uint32_t value);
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
    void drawFourBitRows(const DrawingPlan& plan);
    // Whether a page is drawn smoothed at this zoom, and the drawing itself.
    bool smoothes(const PageView& page, std::uint16_t zoom) const;
    void drawSmoothedRows(const PageView& page, const DrawingPlan& plan);
    // The outline of a 1-bit page as it is now, with the bands of rows first up to end
    // made when they are not at hand; none when memory is short.
    OutlineBands* outlineOf(const PageView& page, std::uint32_t firstRow, std::uint32_t endRow);
    // Writes one line of each of the four planes (`planes` bytes apart) to `lines` screen
    // lines from `address`, a plane at a time through the map mask.
    void writePlaneLines(std::uint32_t address, const std::uint8_t* planeLines, std::size_t planeStride,
                         std::uint16_t width, std::uint32_t lines);

    // The expansion of every byte value at one zoom: entry v holds Z bytes in which each
    // bit of v has become Z equal bits. Built again only when the zoom changes.
    void prepareExpansion(std::uint16_t zoom);
    // Expands `count` bytes; `out` has room for ExpansionStride bytes more than it gets.
    void expandRow(const std::uint8_t* source, std::uint32_t count, std::uint32_t zoom, std::uint8_t* out) const;
    std::array<std::uint8_t, 256 * ExpansionStride> expansion_{};
    std::uint16_t expansionZoom_ = 0;
    // The pixels by which the picture is shown moved left.
    std::uint8_t panning_ = 0;
    // The scan lines by which the picture is to be shown moved up, the ones by which it
    // is, and whether the first still wait for a write of the start address.
    std::uint16_t lineOffset_ = 0;
    std::uint16_t shownLineOffset_ = 0;
    bool lineOffsetPending_ = false;

    ScreenMode mode_;
    ScreenMemory memory_;
    // What smoothing keeps: the outlines of the pages drawn last (a document and a
    // menu over it, say), each with the picture it belongs to, newest first.
    struct KeptOutline;
    static constexpr std::size_t KeptOutlines = 4;
    std::array<KeptOutline*, KeptOutlines> outlines_{};
    GreySmoother* greySmoother_ = nullptr;  // owned, made when first needed
    std::vector<std::uint8_t> planeBatch_;
};

}  // namespace kavin

// A display that draws nothing and records what it was asked to do, for tests of the
// display state and of the page view's decisions (what is cleared, moved and drawn).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"

namespace test {

class RecordingDisplay : public kavin::Display {
public:
    RecordingDisplay();

    // One call, written as the program would: "clearArea(0,0,80,60)".
    std::vector<std::string> calls;
    // Every scheme handed to setColours, in order.
    std::vector<kavin::ColourScheme> schemes;

    void drawPage(kavin::PageView* page, std::uint16_t zoom, std::uint16_t originX,
                  std::uint16_t originY, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                  std::uint16_t height) override;
    void moveArea(std::uint16_t srcX, std::uint16_t srcY, std::uint16_t dstX, std::uint16_t dstY,
                  std::uint16_t width, std::uint16_t height) override;
    // Runs the shared key loop and records the bar's drawing as "bar(shown->value)".
    float adjustLevel(float& value, kavin::LevelCallback onChange, float step) override;
    void setColours(kavin::ColourScheme scheme) override;
    void putBytes(std::uint32_t offset, const std::uint8_t* data, std::uint16_t length) override;
    void clearArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) override;
    void leaveGraphics() override {}
    void enterGraphics() override {}
    float pixelSize() override { return 0.036f; }
    void setPanning(std::uint16_t pixels) override;

    // The recorded calls whose text begins with `prefix`.
    std::vector<std::string> callsOf(const std::string& prefix) const;
};

}  // namespace test

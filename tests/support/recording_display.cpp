/*
 * Each overridden drawing call is turned into a line of text and added to one list, so that a test
 * can check both what was asked and in what order. Page drawing and clearing also go on to the
 * base Display after they are recorded, so any overridden call made from there is listed after the
 * one that caused it. Moves, colours, bytes and panning stop at the record.
 */
#include "support/recording_display.h"

#include <sstream>

namespace test {

namespace {
// Arguments are joined by commas without spaces, and tests must write them so: {0, 0, 80, 60}
// gives "(0,0,80,60)" after the name.
std::string describe(const char* name, std::initializer_list<long> arguments) {
    std::ostringstream text;
    text << name << '(';
    bool first = true;
    for (const long argument : arguments) {
        if (!first) text << ',';
        text << argument;
        first = false;
    }
    text << ')';
    return text.str();
}
}  // namespace

RecordingDisplay::RecordingDisplay() : Display(80, 60) { valid = true; }

void RecordingDisplay::drawPage(kavin::PageView* page, std::uint16_t zoom, std::uint16_t originX,
                                std::uint16_t originY, std::uint16_t x, std::uint16_t y,
                                std::uint16_t width, std::uint16_t height) {
    calls.push_back(describe("drawPage", {zoom, originX, originY, x, y, width, height}));
    // An empty area is still recorded, but the base class is not asked to draw it.
    if (width == 0 || height == 0) return;
    Display::drawPage(page, zoom, originX, originY, x, y, width, height);
}

void RecordingDisplay::moveArea(std::uint16_t srcX, std::uint16_t srcY, std::uint16_t dstX,
                                std::uint16_t dstY, std::uint16_t width, std::uint16_t height) {
    calls.push_back(describe("moveArea", {srcX, srcY, dstX, dstY, width, height}));
}

float RecordingDisplay::adjustLevel(float& value, kavin::LevelCallback onChange, float step) {
    // The shared loop decides when the bar is cleared or drawn; the two functions given to it only
    // record that. Numbers take the stream's default form, so 0.5 and 0.75 give "bar(0.5->0.75)".
    return runLevelAdjustment(
        value, onChange, step, [this] { calls.push_back("clearBar"); },
        [this](float shown, float newValue) {
            std::ostringstream text;
            text << "bar(" << shown << "->" << newValue << ')';
            calls.push_back(text.str());
        });
}

void RecordingDisplay::setColours(kavin::ColourScheme scheme) {
    calls.push_back("setColours");
    schemes.push_back(scheme);
}

void RecordingDisplay::putBytes(std::uint32_t offset, const std::uint8_t*, std::uint16_t length) {
    // The data itself is not kept, only where it would go and how long it is.
    calls.push_back(describe("putBytes", {offset, length}));
}

void RecordingDisplay::clearArea(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                                 std::uint16_t y2) {
    calls.push_back(describe("clearArea", {x1, y1, x2, y2}));
    Display::clearArea(x1, y1, x2, y2);
}

void RecordingDisplay::setPanning(std::uint16_t pixels) {
    calls.push_back(describe("setPanning", {pixels}));
}

std::vector<std::string> RecordingDisplay::callsOf(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& call : calls) {
        // Only a match at position 0 counts. An empty prefix returns every call.
        if (call.rfind(prefix, 0) == 0) result.push_back(call);
    }
    return result;
}

}  // namespace test

// The screen font file, and texts drawn with the font it gives into text pictures. The
// front of an input is the font file; what follows its 4096 bytes is the text (else a
// sample), and the end of the input says whether the picture is framed, where more text
// and a rectangle are drawn into it, and now and then which allocation fails.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/report.h"
#include "codepage/kamenicky.h"
#include "document/screen_font.h"
#include "document/text_view.h"
#include "fuzz/harness.h"
#include "pc/memory_calls.h"

namespace {

// The accented letters become codes above 0x7F, so the sample draws glyphs from both halves of the
// font, and the line break makes it two lines.
const char* const SampleText = "Příliš žluťoučký kůň\núpěl ďábelské ódy."_kam;

}  // namespace

KAVIN_FUZZ_TARGET(screen_font) {
    fuzz::ProgramWorld& world = fuzz::programWorld();
    fuzz::InputTail tail(data, size);
    // These reads take the input apart from its end, and the front is what they leave. Their order
    // is the input's format: change it and stored inputs mean something else.
    const std::size_t failing = tail.byte();
    const std::uint8_t flags = tail.byte();
    const std::uint16_t x = tail.word();
    const std::uint16_t y = tail.word();
    const std::uint16_t w = tail.word();
    const std::uint16_t h = tail.word();
    const std::string_view file = tail.front();
    const std::string path = world.writeFile("font.def", file);

    // Not switched off again below, so the failure can fall in the font, the view or the drawing.
    fuzz::failAllocation(failing);
    std::unique_ptr<kavin::FileFont> font(new (std::nothrow) kavin::FileFont(path.c_str()));
    const bool whole = file.size() >= kavin::FontFileBytes;
    if (font && font->valid) {
        fuzz::check(whole, "a short font file is refused");
        fuzz::check(font->charWidth('A') == 8 && font->charHeight() == 16, "glyphs are 8 x 16");
        // Codes above 0xFF must wrap to their low byte: 0x141 gives the glyph of 0x41, at offset
        // 0x41 * 16 = 1040.
        for (unsigned c = 0; c < 0x200; ++c) {
            const std::uint8_t* glyph = font->glyph(static_cast<std::uint16_t>(c));
            fuzz::check(std::memcmp(glyph, file.data() + (c & 0xFF) * 16, 16) == 0,
                        "a glyph is the file's 16 bytes at its code");
        }
    } else {
        fuzz::check(!whole || fuzz::allocationFailed(), "a whole font file is read");
        // A null font means that its constructor never ran, so nobody could report anything.
        fuzz::check(world.messages.size() == (font ? 1u : 0u), "a font that is refused says why, once");
        font.reset();
        fuzz::checkNothingHeld();
        return;
    }

    // A file of exactly 4096 bytes leaves no text and gets the sample. Text from the input may
    // hold a zero byte, and c_str() then ends it there for the view.
    const std::string text = file.size() > kavin::FontFileBytes
                                 ? std::string(file.substr(kavin::FontFileBytes))
                                 : std::string(SampleText);
    // The global only borrows the font, so it is put back before the font is destroyed.
    kavin::ScreenFont* const previous = kavin::AppGlobals.screenFont;
    kavin::AppGlobals.screenFont = font.get();
    {
        // Measured before the view exists, so that the difference is the view's own memory. The
        // block destroys the view while its font is still set.
        const std::size_t freeBefore = pc::farFreeBytes();
        std::unique_ptr<kavin::TextView> view(new (std::nothrow) kavin::TextView(text.c_str(), flags & 1));
        if (view && view->valid) {
            const std::size_t bytes = std::size_t{view->width8} * view->height;
            fuzz::check(freeBefore - pc::farFreeBytes() == bytes, "the picture is one block of its size");
            fuzz::check(view->bitsPerPixel == 1 && view->lineHeight == 16, "a text picture is 1 bit, 16-line rows");
            // 0x2000 bytes are 65536 pixels, numbered 0 to 65535.
            fuzz::check(view->width8 <= 0x2000, "a picture's pixels have 16-bit numbers");
            // The position and size come straight from the input and may lie far outside the
            // picture.
            view->fillRect(x, y, w, h, flags & 2 ? kavin::FillInvert : kavin::FillSet, false);
            view->drawText(x, y, text.c_str(), false);
            fuzz::touch(view->pixels, bytes);
        } else {
            fuzz::check(fuzz::allocationFailed(), "a text picture is made while memory lasts");
        }
    }
    kavin::AppGlobals.screenFont = previous;
    font.reset();
    for (const std::string& message : world.messages) {
        fuzz::check(message == kavin::outOfMemoryText, "drawing text reports only a shortage");
    }
    fuzz::checkNothingHeld();
}

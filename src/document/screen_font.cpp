// Reading the screen font from its file.
//
// The glyph table comes from the far heap, so that a machine short of memory refuses the
// font as it would refuse any other block. A file shorter than the table is refused too:
// the glyphs it lacks would otherwise be whatever the heap held before.
#include "document/screen_font.h"

#include "codepage/kamenicky.h"
#include "pc/dos.h"
#include "pc/memory_calls.h"

namespace kavin {

namespace {

constexpr std::uint16_t GlyphWidth = 8;
constexpr std::uint16_t GlyphRows = 16;

}  // namespace

FileFont::FileFont(const char* fileName) {
    valid = false;
    glyphTable_ = static_cast<std::uint8_t*>(pc::farAlloc(FontFileBytes));
    if (glyphTable_ == nullptr) {
        reportError("%s", outOfMemoryText);
        return;
    }
    const int handle = pc::dosOpen(fileName, pc::OpenAccess::Read, pc::Translation::Binary);
    if (handle < 0) {
        reportError("Nelze otevřít soubor %s."_kam, fileName);
        return;
    }
    const long got = pc::dosRead(handle, glyphTable_, FontFileBytes);
    pc::dosClose(handle);
    if (got != FontFileBytes) {
        reportError("Chyba při čtení z %s."_kam, fileName);
        return;
    }
    valid = true;
}

FileFont::~FileFont() {
    if (glyphTable_ != nullptr) pc::farFree(glyphTable_);
    glyphTable_ = nullptr;
}

std::uint16_t FileFont::charWidth(std::uint16_t) { return GlyphWidth; }

std::uint16_t FileFont::charHeight() { return GlyphRows; }

const std::uint8_t* FileFont::glyph(std::uint16_t c) {
    return glyphTable_ + (c & 0xFFu) * GlyphRows;
}

}  // namespace kavin

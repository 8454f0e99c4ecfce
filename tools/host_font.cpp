// Builds the host's text-mode font: reads a decompressed console font and writes a C++
// source with the 8 x 16 glyph of every Kamenický code, so that the window and the
// screenshots draw text mode without any font file at run time.
//
// Usage: host_font FONT.psf OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <string>

#include "psf_font.h"

namespace {

bool writeSource(const psf::CodePageGlyphs& glyphs, const std::string& fontName,
                 const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "// Made by tools/host_font from " << fontName << " at build time.\n"
        << "#include \"host/text_font.h\"\n\n"
        << "namespace host {\n\n"
        << "const std::uint8_t textModeGlyphs[256][16] = {\n";
    char line[160];
    for (int code = 0; code < 256; ++code) {
        out << "    {";
        for (int row = 0; row < 16; ++row) {
            std::snprintf(line, sizeof line, "%s0x%02X", row ? ", " : "", glyphs.glyphs[code][row]);
            out << line;
        }
        std::snprintf(line, sizeof line, "},  // %02Xh\n", code);
        out << line;
    }
    out << "};\n\n}  // namespace host\n";
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: host_font FONT.psf OUTPUT.cpp\n");
        return 2;
    }
    psf::Font font;
    psf::CodePageGlyphs glyphs;
    std::string error;
    if (!psf::load(argv[1], font, error) || !psf::kamenickyGlyphs(font, glyphs, error)) {
        std::fprintf(stderr, "host_font: %s\n", error.c_str());
        return 1;
    }
    const std::string fontPath = argv[1];
    const std::string fontName = fontPath.substr(fontPath.find_last_of('/') + 1);
    if (!writeSource(glyphs, fontName, argv[2])) {
        std::fprintf(stderr, "host_font: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}

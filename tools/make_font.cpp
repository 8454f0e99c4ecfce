// Builds the screen font file font.def: the 8 x 16 glyph of every Kamenický code, 16
// bytes each in code order, taken from a decompressed console font.
//
// It names every code for which the console font has no glyph of that character, and
// what stands there instead, so that a gap in the font is seen at build time.
//
// Usage: make_font FONT.psf OUTPUT.def
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "psf_font.h"

namespace {

const char* describe(psf::StandIn standIn) {
    switch (standIn) {
        case psf::StandIn::Blank: return "blank, as on a VGA";
        case psf::StandIn::CloseSign: return "a close sign of the font";
        case psf::StandIn::DrawnBlock: return "a block element drawn by this tool";
        case psf::StandIn::HollowBox: return "a hollow box";
    }
    return "";
}

// One line for each kind of stand-in, with its codes.
void listStandIns(const psf::CodePageGlyphs& glyphs, const std::string& fontName) {
    if (glyphs.standIns.empty()) return;
    std::printf("make_font: %s has no glyph for %zu codes of the code page:\n", fontName.c_str(),
                glyphs.standIns.size());
    for (const psf::StandIn kind : {psf::StandIn::Blank, psf::StandIn::CloseSign,
                                    psf::StandIn::DrawnBlock, psf::StandIn::HollowBox}) {
        std::string codes;
        for (const auto& [code, standIn] : glyphs.standIns) {
            if (standIn != kind) continue;
            char name[24];
            std::snprintf(name, sizeof name, " %02Xh (U+%04X)", code,
                          static_cast<unsigned>(codepage::kamenickyToUnicode[code]));
            codes += name;
        }
        if (!codes.empty()) std::printf("  %s:%s\n", describe(kind), codes.c_str());
    }
}

// Writes beside the target and renames, so that a failed run leaves no half-written font.
bool writeFont(const psf::CodePageGlyphs& glyphs, const std::string& path) {
    const std::string partial = path + ".new";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (const psf::Glyph& glyph : glyphs.glyphs) {
            out.write(reinterpret_cast<const char*>(glyph.data()), static_cast<long>(glyph.size()));
        }
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_font FONT.psf OUTPUT.def\n");
        return 2;
    }
    psf::Font font;
    psf::CodePageGlyphs glyphs;
    std::string error;
    if (!psf::load(argv[1], font, error) || !psf::kamenickyGlyphs(font, glyphs, error)) {
        std::fprintf(stderr, "make_font: %s\n", error.c_str());
        return 1;
    }
    const std::string fontPath = argv[1];
    listStandIns(glyphs, fontPath.substr(fontPath.find_last_of('/') + 1));
    if (!writeFont(glyphs, argv[2])) {
        std::fprintf(stderr, "make_font: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

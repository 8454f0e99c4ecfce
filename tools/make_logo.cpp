// Draws the start-up picture logo.bmp: the program's name in large letters and the hint
// to the first keys, black print on white paper, 1 bit per pixel. The picture is as large
// as the screen, so that at zoom 1 it fills it exactly.
//
// Usage: make_logo FONT.psf OUTPUT.bmp
#include <cstdio>
#include <exception>

#include "page_drawing.h"

namespace {

constexpr int PictureWidth = 640;
constexpr int PictureHeight = 480;
constexpr int DotsPerCm = 78;

void drawLogo(drawing::Canvas& canvas, drawing::Typeface& face) {
    using drawing::Alignment;
    const drawing::Style title{8, drawing::Weight::Bold, 1};
    const drawing::Style hint{3, drawing::Weight::Bold, 1};

    drawing::drawLine(canvas, face, drawing::toCodePage("KAVIN"), 0, 40, PictureWidth, title,
                      Alignment::Centred);
    // A rule under the name, as wide as the name.
    const int titleWidth = drawing::textWidth("KAVIN", title);
    canvas.fill((PictureWidth - titleWidth) / 2, 40 + title.cellHeight() + 8, titleWidth, 6, 1);

    // The hint "Mezera - nabídka, F1 - nápověda, Esc - konec", one key a line so that it
    // can be large.
    const char* hintLines[] = {"Mezera - nabídka,", "F1 - nápověda,", "Esc - konec"};
    int y = 260;
    for (const char* line : hintLines) {
        drawing::drawLine(canvas, face, drawing::toCodePage(line), 0, y, PictureWidth, hint,
                          Alignment::Centred);
        y += hint.cellHeight() + 16;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_logo FONT.psf OUTPUT.bmp\n");
        return 2;
    }
    try {
        drawing::Typeface face(argv[1]);
        drawing::Canvas canvas(PictureWidth, PictureHeight);
        drawLogo(canvas, face);
        const std::vector<drawing::Colour> paperAndPrint = {{255, 255, 255}, {0, 0, 0}};
        drawing::writeFile(argv[2], drawing::bitmapFile(canvas, 1, paperAndPrint, DotsPerCm));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_logo: %s\n", error.what());
        return 1;
    }
    return 0;
}

// Draws the sample pages of the program directory, where "Načíst soubor Windows" finds
// them, so that a new user has print to magnify before the first scan:
//   DOPIS.BMP    a letter on A4 paper, 1 bit per pixel
//   NOVINY.BMP   a newspaper page in two columns, 1 bit per pixel
//   BAREVNA.BMP  a coloured A5 leaflet, 4 bits per pixel with its own colour table,
//                its letters smoothed with grey and coloured levels
// All are drawn at 78 dots per centimetre, the resolution at which the program reads a
// bitmap file, so that the templates' measures fit them.
//
// Usage: make_samples FONT.psf OUTPUT-DIRECTORY
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "page_drawing.h"
#include "sample_texts.h"

namespace {

using drawing::Alignment;
using drawing::Canvas;
using drawing::Style;
using drawing::Typeface;
using drawing::Weight;
using namespace samples;

constexpr int DotsPerCm = 78;
constexpr int Print = 1;

int centimetres(double length) { return static_cast<int>(length * DotsPerCm + 0.5); }

// ---------------------------------------------------------------------------------------
// The letter: A4, margins of 2.5 cm, print of about 11 points.

Canvas drawLetter(Typeface& face) {
    Canvas page(1640, centimetres(29.7));
    const int left = centimetres(2.5);
    const int width = page.width - 2 * left;
    const Style body{2, Weight::Regular, Print};
    const Style heading{2, Weight::Bold, Print};
    const int lineHeight = body.cellHeight() + 8;
    const int paragraphGap = lineHeight / 2;

    int y = centimetres(2.0);
    for (const char* line : LetterSender) {
        drawing::drawLine(page, face, drawing::toCodePage(line), left, y, width, heading, Alignment::Left);
        y += lineHeight;
    }
    page.fill(left, y + 4, width, 3, Print);
    y += 2 * lineHeight;

    drawing::drawLine(page, face, drawing::toCodePage(LetterDate), left, y, width,
                      body, Alignment::Right);
    y += 2 * lineHeight;
    for (const char* line : LetterAddress) {
        drawing::drawLine(page, face, drawing::toCodePage(line), left, y, width, body, Alignment::Left);
        y += lineHeight;
    }
    y += 2 * lineHeight;
    drawing::drawLine(page, face, drawing::toCodePage(LetterSubject),
                      left, y, width, heading, Alignment::Left);
    y += 2 * lineHeight;

    for (const char* paragraph : LetterBody) {
        y = drawing::drawParagraph(page, face, drawing::toCodePage(paragraph), left, y, width,
                                   lineHeight, body, Alignment::Justified);
        y += paragraphGap;
    }
    y += lineHeight;
    for (const char* line : LetterSignature) {
        drawing::drawLine(page, face, drawing::toCodePage(line), left + width / 2, y, width / 2, body,
                          Alignment::Left);
        y += lineHeight;
    }
    return page;
}

// ---------------------------------------------------------------------------------------
// The newspaper: 28 x 36 cm, a masthead across the page and two columns of 12.2 cm with a
// gap of 1 cm, as the newspaper templates describe such a page.

int drawArticles(Canvas& page, Typeface& face, const Article* articles, std::size_t count,
                 int left, int top, int width) {
    const Style headline{3, Weight::Bold, Print};
    const Style body{2, Weight::Regular, Print};
    const int lineHeight = body.cellHeight() + 6;
    int y = top;
    for (std::size_t i = 0; i < count; ++i) {
        y = drawing::drawParagraph(page, face, drawing::toCodePage(articles[i].headline), left, y,
                                   width, headline.cellHeight() + 6, headline, Alignment::Left);
        y += lineHeight / 2;
        for (const char* paragraph : articles[i].paragraphs) {
            y = drawing::drawParagraph(page, face, drawing::toCodePage(paragraph), left, y, width,
                                       lineHeight, body, Alignment::Justified);
            y += lineHeight / 3;
        }
        y += lineHeight;
    }
    return y;
}

Canvas drawNewspaper(Typeface& face) {
    Canvas page(centimetres(28.0), centimetres(34.0));
    const int margin = centimetres(1.4);
    const int columnWidth = centimetres(12.2);
    const int gap = centimetres(1.0);
    const int fullWidth = 2 * columnWidth + gap;

    const Style masthead{7, Weight::Bold, Print};
    const Style dateline{2, Weight::Regular, Print};
    int y = centimetres(1.2);
    drawing::drawLine(page, face, drawing::toCodePage(NewspaperMasthead), margin, y, fullWidth,
                      masthead, Alignment::Centred);
    y += masthead.cellHeight() + 12;
    page.fill(margin, y, fullWidth, 6, Print);
    y += 16;
    drawing::drawLine(page, face, drawing::toCodePage(NewspaperIssue), margin, y, fullWidth,
                      dateline, Alignment::Left);
    drawing::drawLine(page, face, drawing::toCodePage(NewspaperDate), margin, y,
                      fullWidth, dateline, Alignment::Right);
    y += dateline.cellHeight() + 10;
    page.fill(margin, y, fullWidth, 2, Print);
    y += centimetres(0.8);

    const int rightLeft = margin + columnWidth + gap;
    const int leftEnd = drawArticles(page, face, LeftColumn, std::size(LeftColumn), margin, y, columnWidth);
    const int rightEnd = drawArticles(page, face, RightColumn, std::size(RightColumn), rightLeft, y, columnWidth);
    // The rule between the columns, as newspapers draw it.
    page.fill(margin + columnWidth + gap / 2 - 1, y, 2, std::max(leftEnd, rightEnd) - y, Print);

    // An advertisement in a frame fills the foot of the page.
    const int adTop = std::max(leftEnd, rightEnd) + centimetres(0.3);
    const int adHeight = page.height - margin - adTop;
    if (adHeight > centimetres(2.0)) {
        page.frame(margin, adTop, fullWidth, adHeight, 5, Print);
        const Style adHeading{4, Weight::Bold, Print};
        const Style adText{2, Weight::Regular, Print};
        int adY = adTop + (adHeight - adHeading.cellHeight() - 2 * adText.cellHeight() - 24) / 2;
        drawing::drawLine(page, face, drawing::toCodePage(NewspaperAdvertisement[0]), margin, adY, fullWidth,
                          adHeading, Alignment::Centred);
        adY += adHeading.cellHeight() + 12;
        drawing::drawLine(page, face, drawing::toCodePage(NewspaperAdvertisement[1]),
                          margin, adY, fullWidth, adText, Alignment::Centred);
        adY += adText.cellHeight() + 12;
        drawing::drawLine(page, face, drawing::toCodePage(NewspaperAdvertisement[2]), margin, adY,
                          fullWidth, adText, Alignment::Centred);
    }
    return page;
}

// ---------------------------------------------------------------------------------------
// The coloured leaflet: A5, 4 bits per pixel. Its letters are drawn at twice the size and
// reduced, so that the edges of every stroke take one of four levels between the paper
// and the print; each colour of print has its own four levels in the colour table.

enum ColourIndex : std::uint8_t {
    Paper = 0,
    GreyLevels = 1,   // 1..4: light grey to black
    RedLevels = 5,    // 5..8: light red to dark red
    BlueLevels = 9,   // 9..12: light blue to dark blue
    Highlight = 13,   // pale yellow
    PaleBlue = 14,
    DarkGreen = 15,
};

std::vector<drawing::Colour> leafletColours() {
    std::vector<drawing::Colour> table(16);
    const auto blend = [](drawing::Colour ink, int level) {
        const auto mix = [level](int value) {
            return static_cast<std::uint8_t>(255 - (255 - value) * level / 4);
        };
        return drawing::Colour{mix(ink.red), mix(ink.green), mix(ink.blue)};
    };
    table[Paper] = {255, 255, 255};
    for (int level = 1; level <= 4; ++level) {
        table[GreyLevels + level - 1] = blend({0, 0, 0}, level);
        table[RedLevels + level - 1] = blend({190, 0, 0}, level);
        table[BlueLevels + level - 1] = blend({0, 40, 160}, level);
    }
    table[Highlight] = {255, 240, 130};
    table[PaleBlue] = {205, 225, 250};
    table[DarkGreen] = {0, 110, 40};
    return table;
}

// Text smoothed on paper: the glyphs at twice the scale, each 2 x 2 block counted.
void drawSmoothText(Canvas& page, Typeface& face, const std::string& text, int x, int y,
                    const Style& style, std::uint8_t firstLevel) {
    Canvas large(textWidth(text, style) * 2, style.cellHeight() * 2);
    Style doubledStyle = style;
    doubledStyle.scale = style.scale * 2;
    doubledStyle.ink = 1;
    drawing::drawText(large, face, text, 0, 0, doubledStyle);
    for (int row = 0; row < large.height / 2; ++row) {
        for (int column = 0; column < large.width / 2; ++column) {
            const int covered = large.at(2 * column, 2 * row) + large.at(2 * column + 1, 2 * row) +
                                large.at(2 * column, 2 * row + 1) + large.at(2 * column + 1, 2 * row + 1);
            if (covered > 0) page.set(x + column, y + row, static_cast<std::uint8_t>(firstLevel + covered - 1));
        }
    }
}

int drawSmoothParagraph(Canvas& page, Typeface& face, const char* paragraph, int x, int y,
                        int width, const Style& style, std::uint8_t firstLevel) {
    const int lineHeight = style.cellHeight() + 8;
    for (const std::string& line : drawing::wrap(drawing::toCodePage(paragraph), width / style.advance())) {
        drawSmoothText(page, face, line, x, y, style, firstLevel);
        y += lineHeight;
    }
    return y;
}

const char* const LeafletIntro[] = {
    "Čtecí lupa zvětší tištěný text i obrázky a ukáže je v barvách, které vám vyhovují. "
    "Tato stránka má šestnáct barev: odstíny šedé, červené a modré na okrajích písmen, "
    "světle žlutý a modrý podklad a tmavě zelené linky.",
    "Zkuste stránku zvětšit a posunout šipkami. Okraje písmen jsou vyhlazené, proto při "
    "velkém zvětšení uvidíte jednotlivé stupně barvy.",
};

const char* const LeafletNotice =
    "Pracoviště s lupou je otevřeno v pondělí až pátek od 9 do 18 hodin.";

const char* const LeafletAdvice =
    "Barvy písma a podkladu si můžete zvolit v nabídce lupy. Mnoha čtenářům se nejlépe čte "
    "světlé písmo na tmavém podkladu, protože méně oslňuje. Vyzkoušejte, co vyhovuje vám.";

const char* const LeafletBox[] = {
    "Klávesy:",
    "šipky - posun stránky",
    "mezera - nabídka",
    "F1 - nápověda",
};

Canvas drawLeaflet(Typeface& face) {
    Canvas page(centimetres(14.8), centimetres(21.0));
    const int margin = centimetres(1.5);
    const int width = page.width - 2 * margin;
    const Style title{4, Weight::Bold, 1};
    const Style subtitle{3, Weight::Bold, 1};
    const Style body{2, Weight::Regular, 1};

    int y = centimetres(1.5);
    drawSmoothText(page, face, drawing::toCodePage("Barevná stránka"), margin, y, title, RedLevels);
    y += title.cellHeight() + 12;
    page.fill(margin, y, width, 6, DarkGreen);
    y += 30;
    drawSmoothText(page, face, drawing::toCodePage("Vzorek pro čtecí lupu"), margin, y, subtitle, BlueLevels);
    y += subtitle.cellHeight() + 30;

    for (const char* paragraph : LeafletIntro) {
        y = drawSmoothParagraph(page, face, paragraph, margin, y, width, body, GreyLevels);
        y += 20;
    }

    // A notice on a highlighted band, printed solid.
    const std::vector<std::string> notice = drawing::wrap(drawing::toCodePage(LeafletNotice), width / body.advance() - 2);
    const int bandHeight = static_cast<int>(notice.size()) * (body.cellHeight() + 8) + 24;
    page.fill(margin, y, width, bandHeight, Highlight);
    int noticeY = y + 12;
    for (const std::string& line : notice) {
        drawing::drawText(page, face, line, margin + body.advance(), noticeY, Style{2, Weight::Bold, GreyLevels + 3});
        noticeY += body.cellHeight() + 8;
    }
    y += bandHeight + 40;

    // A framed box of keys on a pale blue ground.
    const int boxHeight = static_cast<int>(std::size(LeafletBox)) * (body.cellHeight() + 8) + 40;
    page.fill(margin, y, width, boxHeight, PaleBlue);
    page.frame(margin, y, width, boxHeight, 4, DarkGreen);
    int boxY = y + 20;
    for (const char* line : LeafletBox) {
        drawing::drawText(page, face, drawing::toCodePage(line), margin + 2 * body.advance(), boxY,
                          Style{2, Weight::Bold, BlueLevels + 3});
        boxY += body.cellHeight() + 8;
    }
    y += boxHeight + 40;

    // A scale of the sixteen colours along the foot of the page.
    const int swatch = width / 16;
    for (int colour = 0; colour < 16; ++colour) {
        page.fill(margin + colour * swatch, y, swatch, centimetres(1.0), static_cast<std::uint8_t>(colour));
    }
    page.frame(margin, y, swatch * 16, centimetres(1.0), 2, GreyLevels + 3);
    y += centimetres(1.0) + 40;
    drawSmoothParagraph(page, face, LeafletAdvice, margin, y, width, body, BlueLevels);
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_samples FONT.psf OUTPUT-DIRECTORY\n");
        return 2;
    }
    try {
        Typeface face(argv[1]);
        const std::string directory = argv[2];
        const std::vector<drawing::Colour> paperAndPrint = {{255, 255, 255}, {0, 0, 0}};
        drawing::writeFile(directory + "/DOPIS.BMP",
                           drawing::bitmapFile(drawLetter(face), 1, paperAndPrint, DotsPerCm));
        drawing::writeFile(directory + "/NOVINY.BMP",
                           drawing::bitmapFile(drawNewspaper(face), 1, paperAndPrint, DotsPerCm));
        drawing::writeFile(directory + "/BAREVNA.BMP",
                           drawing::bitmapFile(drawLeaflet(face), 4, leafletColours(), DotsPerCm));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}

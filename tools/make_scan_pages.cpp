// Draws the pages that the emulated hand scanner can read, into the program directory,
// so that scanning can be tried without a scanner:
//   dopis-nastojato.pbm      a letter on A4 paper, standing: the scanner is drawn down the
//                            page and covers its left 10.26 cm
//   dopis-nalezato.pbm       the same letter lying across: the scanner is drawn along the
//                            page's width over a band of its body text
//   sloupec-nastojato.pbm    a newspaper column, standing
//   sloupec-nalezato.pbm     a band across a newspaper page of six such columns, lying
//   fotografie.pgm           a grey photograph with its caption, standing, for the
//                            greyscale scanner
// The black-and-white pages are at 78 dots per centimetre, the scanner's usual switch
// position, 800 dots (10.26 cm) being what one scan line covers. A page that lies across
// is stored as the card meets it: each row of the file is one scan line, a column of the
// page from its bottom up, so that the program's quarter turn sets it upright again. The
// grey page is at 26 pixels per centimetre, because the card sends every grey pixel as a
// block of 3 x 3 dots.
//
// Usage: make_scan_pages FONT.psf OUTPUT-DIRECTORY
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "page_drawing.h"

namespace {

using drawing::Alignment;
using drawing::Canvas;
using drawing::Style;
using drawing::Typeface;
using drawing::Weight;

constexpr int DotsPerCm = 78;
constexpr int ScanLineDots = 800;
constexpr std::uint8_t Print = 1;

int centimetres(double length) { return static_cast<int>(length * DotsPerCm + 0.5); }

// The bytes of a binary PBM: set bits are print.
std::vector<std::uint8_t> pbmFile(const Canvas& canvas) {
    const std::string header = "P4\n" + std::to_string(canvas.width) + " " + std::to_string(canvas.height) + "\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    const std::size_t rowBytes = (static_cast<std::size_t>(canvas.width) + 7) / 8;
    for (int y = 0; y < canvas.height; ++y) {
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.at(x, y) != 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The band of `page` from row `top` on, as the scanner meets it lying across: scan line i
// is column i of the page, its first dot the band's bottom row.
Canvas lyingAcross(const Canvas& page, int top) {
    Canvas scan(ScanLineDots, page.width);
    for (int line = 0; line < page.width; ++line) {
        for (int dot = 0; dot < ScanLineDots; ++dot) {
            const int y = top + ScanLineDots - 1 - dot;
            if (y >= 0 && y < page.height && page.at(line, y) != 0) scan.set(dot, line, Print);
        }
    }
    return scan;
}

// ---------------------------------------------------------------------------------------
// The letter: A4, margins of 2.5 cm, print of about 11 points.

const char* const LetterSender[] = {
    "Oční klinika Fakultní nemocnice",
    "Ambulance pro slabozraké",
    "Sokolská 581, 500 05 Hradec Králové",
};

const char* const LetterAddress[] = {
    "Pan",
    "Josef Novotný",
    "Husova 112",
    "503 41 Hradec Králové",
};

const char* const LetterBody[] = {
    "Vážený pane Novotný,",
    "děkujeme Vám za zájem o vyšetření v naší ambulanci pro slabozraké. Na základě doporučení "
    "Vašeho očního lékaře jsme Vás objednali na čtvrtek 21. listopadu v 8 hodin 30 minut. "
    "Vyšetření potrvá přibližně dvě hodiny, a proto doporučujeme, abyste přišel s doprovodem.",
    "Během vyšetření Vám rozšíříme zorničky kapkami. Několik hodin potom budete vidět "
    "rozmazaně a citlivě reagovat na světlo; neřiďte proto ten den auto a vezměte si s sebou "
    "sluneční brýle. Přineste prosím také všechny brýle a lupy, které nyní používáte, a seznam "
    "léků, které užíváte.",
    "Po vyšetření s Vámi lékařka probere, které pomůcky by Vám nejlépe usnadnily čtení. Můžete "
    "si na místě vyzkoušet elektronickou čtecí lupu s ručním snímačem, která zvětší tištěný "
    "text až dvacetkrát a zobrazí jej v barvách, jež jsou pro Vaše oči nejpříjemnější.",
    "Pokud se v uvedený den nemůžete dostavit, zavolejte nám prosím nejpozději dva dny předem "
    "na číslo 495 833 210, abychom mohli termín nabídnout jinému pacientovi. Sestry jsou Vám "
    "k dispozici v pracovní dny od 7 do 15 hodin.",
    "Do ambulance se dostanete tramvají číslo 2 do zastávky Nemocnice. Vchod je z Sokolské "
    "ulice, budova číslo 22, druhé patro vlevo. U vchodu Vás ráda nasměruje služba na "
    "informacích.",
    "Těšíme se na Vaši návštěvu.",
};

const char* const LetterSignature[] = {
    "S pozdravem",
    "",
    "",
    "MUDr. Alena Svobodová",
    "vedoucí lékařka ambulance",
};

// Returns the page and, in `bodyTop`, the top of the first paragraph of its body.
Canvas drawLetter(Typeface& face, int& bodyTop) {
    Canvas page(centimetres(21.0), centimetres(29.7));
    const int left = centimetres(2.5);
    const int width = page.width - 2 * left;
    const Style body{2, Weight::Regular, Print};
    const Style heading{2, Weight::Bold, Print};
    const int lineHeight = body.cellHeight() + 8;

    int y = centimetres(2.0);
    for (const char* line : LetterSender) {
        drawing::drawLine(page, face, drawing::toCodePage(line), left, y, width, heading, Alignment::Left);
        y += lineHeight;
    }
    page.fill(left, y + 4, width, 3, Print);
    y += 2 * lineHeight;
    drawing::drawLine(page, face, drawing::toCodePage("V Hradci Králové dne 4. listopadu 2024"), left, y,
                      width, body, Alignment::Right);
    y += 2 * lineHeight;
    for (const char* line : LetterAddress) {
        drawing::drawLine(page, face, drawing::toCodePage(line), left, y, width, body, Alignment::Left);
        y += lineHeight;
    }
    y += lineHeight;
    drawing::drawLine(page, face, drawing::toCodePage("Věc: Pozvání k vyšetření zraku"), left, y, width,
                      heading, Alignment::Left);
    y += 2 * lineHeight;
    bodyTop = y;
    for (const char* paragraph : LetterBody) {
        y = drawing::drawParagraph(page, face, drawing::toCodePage(paragraph), left, y, width, lineHeight,
                                   body, Alignment::Justified);
        y += lineHeight / 2;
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
// The newspaper: columns of 4.6 cm with gaps of 0.4 cm, small print, as the newspaper
// template describes them.

constexpr double ColumnWidth = 4.6;
constexpr double ColumnGap = 0.4;

struct Article {
    const char* headline;
    std::vector<const char*> paragraphs;
};

const Article Articles[] = {
    {"Nová lávka spojí břehy",
     {"Přes Labe u Moravského předměstí povede od jara nová lávka pro pěší a cyklisty. Stavba "
      "začne v prosinci a potrvá čtyři měsíce. Lávka bude široká pět metrů a osvětlená po celé "
      "délce, takže ji lidé budou moci bezpečně používat i večer.",
      "Podle radnice ušetří obyvatelům sídliště cestu do centra až o dvacet minut. Zábradlí "
      "bude vysoké, aby se po lávce mohli bez obav pohybovat i starší lidé a rodiče s kočárky."}},
    {"Knihy, které se dají slyšet",
     {"Městská knihovna rozšířila sbírku zvukových knih o dvě stě nových titulů. Mezi nimi jsou "
      "detektivky, cestopisy i klasická česká literatura, kterou načetli známí herci.",
      "Nahrávky si čtenáři mohou vypůjčit na přehrávači, který knihovna zdarma zapůjčí, nebo si je "
      "stáhnout do vlastního telefonu. Pracovníci knihovny rádi poradí, jak na to."}},
    {"Trh farmářů na náměstí",
     {"Každou sobotu od osmi do dvanácti hodin se na Masarykově náměstí koná farmářský trh. "
      "Prodejci nabízejí zeleninu z blízkých zahrad, sýry, med, pečivo i uzeniny.",
      "Pořadatelé letos poprvé připravili stánek, u něhož si nevidomí a slabozrací návštěvníci "
      "mohou nechat přečíst ceny a složení výrobků. Obsluhují jej dobrovolníci z místního spolku."}},
    {"Autobusy pojedou častěji",
     {"Od prvního prosince posílí dopravní podnik linky číslo 6 a 17. Ve špičce budou autobusy "
      "jezdit každých deset minut místo dosavadních patnácti. Nové jízdní řády jsou k dispozici "
      "na zastávkách a v informační kanceláři u hlavního nádraží.",
      "Dopravce zároveň nasadí dvanáct nových nízkopodlažních vozů, v nichž hlásí zastávky "
      "hlasový automat a jejichž čísla linek svítí velkým žlutým písmem."}},
    {"Zima přijde brzy",
     {"Meteorologové upozorňují, že se příští týden výrazně ochladí. Ranní teploty klesnou pod "
      "bod mrazu a na horách napadne první sníh. Silničáři mají připraveny posypové vozy.",
      "Lékaři radí starším lidem, aby na náledí chodili opatrně a nosili obuv s protiskluzovou "
      "podrážkou. Město rozdá v domech s pečovatelskou službou zdarma nesmeky na boty."}},
    {"Divadlo pro všechny smysly",
     {"Klicperovo divadlo uvede v neděli představení Lucerna se zvukovým popisem. Návštěvníci se "
      "slabým zrakem dostanou sluchátka, do nichž jim vypravěčka během přestávek mezi replikami "
      "popíše, co se děje na jevišti, jak vypadají kostýmy a kulisy.",
      "Hodinu před začátkem si mohou na jevišti osahat rekvizity a seznámit se s herci. Vstupenky "
      "se zvýhodněním prodává pokladna divadla, rezervovat je lze i telefonicky."}},
    {"Zahrádkáři radí",
     {"Listopad je nejvyšší čas připravit zahradu na zimu. Růže je dobré přihrnout zeminou, "
      "citlivé keře zabalit do netkané textilie a sud na dešťovou vodu vyprázdnit, aby jej mráz "
      "neroztrhl. Spadané listí se hodí na kompost nebo jako přikrývka záhonů.",
      "Zahrádkářský svaz zve na přednášku o zimním řezu ovocných stromů, která se koná ve středu "
      "v pět hodin odpoledne v sále kulturního domu. Vstup je volný."}},
    {"Sbírka pro útulek",
     {"Útulek pro opuštěná zvířata prosí o pomoc. Potřebuje deky, krmivo pro psy a kočky a "
      "dobrovolníky, kteří by o víkendech chodili se psy na procházky. Věci lze přinést každý den "
      "od deseti do šestnácti hodin.",
      "Za poslední rok našlo v útulku nový domov přes sto čtyřicet zvířat. Zájemci o adopci si "
      "mohou psy i kočky prohlédnout po předchozí domluvě."}},
};

const Style ColumnBody{1, Weight::Regular, Print};
const Style ColumnHeadline{2, Weight::Bold, Print};
constexpr int ColumnLineHeight = 24;

// Sets articles from `first` on into a column from `y` down to `bottom`, going on with the
// next article while there is room. Returns the index of the next article to set.
std::size_t setColumn(Canvas& page, Typeface& face, std::size_t first, int left, int y, int bottom) {
    const int width = centimetres(ColumnWidth);
    std::size_t index = first;
    for (; index < std::size(Articles) && y < bottom; ++index) {
        const Article& article = Articles[index];
        y = drawing::drawParagraph(page, face, drawing::toCodePage(article.headline), left, y, width,
                                   ColumnHeadline.cellHeight() + 4, ColumnHeadline, Alignment::Left);
        y += ColumnLineHeight / 3;
        for (const char* paragraph : article.paragraphs) {
            y = drawing::drawParagraph(page, face, drawing::toCodePage(paragraph), left, y, width,
                                       ColumnLineHeight, ColumnBody, Alignment::Justified);
            y += ColumnLineHeight / 3;
        }
        y += ColumnLineHeight;
    }
    return index;
}

// One column standing, 1.5 cm from the left edge of the strip and 30 cm long.
Canvas drawColumn(Typeface& face) {
    Canvas page(ScanLineDots, centimetres(30.0));
    setColumn(page, face, 0, centimetres(1.5), centimetres(1.0), page.height - centimetres(2.0));
    return page;
}

// A newspaper page 31.5 cm wide with half a centimetre of desk on either side: the
// paper's name across it and six columns under it, as deep as the band that is scanned.
Canvas drawNewspaperBand(Typeface& face) {
    Canvas page(centimetres(32.5), ScanLineDots);
    const int paperLeft = centimetres(0.5);
    const int textLeft = paperLeft + centimetres((31.5 - (6 * ColumnWidth + 5 * ColumnGap)) / 2);
    const int fullWidth = centimetres(6 * ColumnWidth + 5 * ColumnGap);
    const Style masthead{5, Weight::Bold, Print};
    int y = centimetres(0.4);
    drawing::drawLine(page, face, drawing::toCodePage("HRADECKÉ LISTY"), textLeft, y, fullWidth, masthead,
                      Alignment::Centred);
    y += masthead.cellHeight() + 8;
    page.fill(textLeft, y, fullWidth, 4, Print);
    y += 12;
    drawing::drawLine(page, face, drawing::toCodePage("Úterý 5. listopadu 2024, ročník XII, cena 12 Kč"),
                      textLeft, y, fullWidth, ColumnBody, Alignment::Left);
    y += ColumnBody.cellHeight() + 8;
    page.fill(textLeft, y, fullWidth, 2, Print);
    y += centimetres(0.3);

    std::size_t next = 0;
    for (int column = 0; column < 6; ++column) {
        const int left = textLeft + centimetres(column * (ColumnWidth + ColumnGap));
        // The articles go round again, as further pages of a paper would go on.
        next = setColumn(page, face, next % std::size(Articles), left, y, page.height);
    }
    return page;
}

// ---------------------------------------------------------------------------------------
// The photograph: a village church under a sky with the evening sun, in grey from 0
// (black) to 255 (white), and its caption in dark print under it.

constexpr int GreyPixelsPerCm = DotsPerCm / 3;

struct GreyPicture {
    GreyPicture(int pictureWidth, int pictureHeight)
        : width(pictureWidth), height(pictureHeight),
          pixels(static_cast<std::size_t>(pictureWidth) * pictureHeight, 255) {}
    void set(int x, int y, double grey) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        pixels[static_cast<std::size_t>(y) * width + x] =
            static_cast<std::uint8_t>(std::lround(std::clamp(grey, 0.0, 255.0)));
    }
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

double hillHeight(double x, double phase, double amplitude, double base) {
    return base + amplitude * std::sin(x * 0.021 + phase) + amplitude * 0.4 * std::sin(x * 0.057 + 2 * phase);
}

void drawPhotograph(GreyPicture& page, int left, int top, int width, int height) {
    const double sunX = left + width * 0.72;
    const double sunY = top + height * 0.28;
    const double sunRadius = height * 0.09;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const double u = x - left;
            const double v = y - top;
            // The sky lightens towards the horizon, brightest around the sun.
            double grey = 120 + 100 * v / height;
            const double sunDistance = std::hypot(x - sunX, y - sunY);
            grey += 90 * std::exp(-sunDistance / (2.5 * sunRadius));
            if (sunDistance < sunRadius) grey = 250;
            // Two ranges of hills, the nearer one darker, each shaded along its slope.
            const double farHill = hillHeight(u, 0.6, height * 0.06, height * 0.58);
            const double nearHill = hillHeight(u, 2.1, height * 0.05, height * 0.74);
            if (v > farHill) grey = 110 - 30 * (v - farHill) / height;
            // The furrows of a field run across the nearer slope.
            if (v > nearHill) grey = 75 - 40 * (v - nearHill) / height + 10 * std::sin(u * 0.05 + v * 0.6);
            page.set(x, y, grey);
        }
    }
    // The church on the near hill: nave, tower and spire, in a dark grey.
    const int churchX = left + width / 4;
    const int ground = top + static_cast<int>(hillHeight(width / 4.0, 2.1, height * 0.05, height * 0.74));
    for (int y = ground - 22; y < ground + 4; ++y) {
        for (int x = churchX; x < churchX + 44; ++x) page.set(x, y, 40);
    }
    for (int y = ground - 52; y < ground; ++y) {
        for (int x = churchX + 30; x < churchX + 44; ++x) page.set(x, y, 30);
    }
    for (int row = 0; row < 26; ++row) {
        const int halfWidth = 7 * (26 - row) / 26;
        for (int x = churchX + 37 - halfWidth; x <= churchX + 37 + halfWidth; ++x) page.set(x, ground - 52 - row, 25);
    }
    // The windows catch the evening light.
    for (int window = 0; window < 3; ++window) {
        for (int y = ground - 16; y < ground - 8; ++y) {
            for (int x = churchX + 5 + 8 * window; x < churchX + 9 + 8 * window; ++x) page.set(x, y, 180);
        }
    }
    // A thin frame, as a printed photograph has.
    for (int x = left - 2; x < left + width + 2; ++x) {
        for (int edge : {top - 2, top - 1, top + height, top + height + 1}) page.set(x, edge, 20);
    }
    for (int y = top - 2; y < top + height + 2; ++y) {
        for (int edge : {left - 2, left - 1, left + width, left + width + 1}) page.set(edge, y, 20);
    }
}

void drawGreyText(GreyPicture& page, Typeface& face, const std::string& text, int x, int y) {
    for (const char c : text) {
        const drawing::Mask& mask = face.glyph(static_cast<std::uint8_t>(c), 1);
        for (int row = 0; row < mask.height; ++row) {
            for (int column = 0; column < mask.width; ++column) {
                if (mask.bits[static_cast<std::size_t>(row) * mask.width + column]) page.set(x + column, y + row, 25);
            }
        }
        x += 8;
    }
}

// A page 10.2 cm wide and 14 cm high: 266 pixels, whose 798 dots fill a scan line.
GreyPicture drawPhotoPage(Typeface& face) {
    GreyPicture page(266, 14 * GreyPixelsPerCm);
    const int margin = GreyPixelsPerCm / 2;
    const int photoWidth = page.width - 2 * margin;
    const int photoHeight = 9 * GreyPixelsPerCm;
    drawPhotograph(page, margin, margin, photoWidth, photoHeight);
    const char* const caption[] = {
        "Kostel svatého Jiljí nad",
        "obcí Lhota za letního večera.",
        "Foto: Jana Malá",
    };
    int y = margin + photoHeight + GreyPixelsPerCm / 2;
    for (const char* line : caption) {
        drawGreyText(page, face, drawing::toCodePage(line), margin, y);
        y += 20;
    }
    return page;
}

std::vector<std::uint8_t> pgmFile(const GreyPicture& picture) {
    const std::string header =
        "P5\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_scan_pages FONT.psf OUTPUT-DIRECTORY\n");
        return 2;
    }
    try {
        Typeface face(argv[1]);
        const std::string directory = argv[2];
        int bodyTop = 0;
        const Canvas letter = drawLetter(face, bodyTop);
        drawing::writeFile(directory + "/dopis-nastojato.pbm", pbmFile(letter));
        drawing::writeFile(directory + "/dopis-nalezato.pbm", pbmFile(lyingAcross(letter, bodyTop - 20)));
        drawing::writeFile(directory + "/sloupec-nastojato.pbm", pbmFile(drawColumn(face)));
        drawing::writeFile(directory + "/sloupec-nalezato.pbm", pbmFile(lyingAcross(drawNewspaperBand(face), 0)));
        drawing::writeFile(directory + "/fotografie.pgm", pgmFile(drawPhotoPage(face)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_scan_pages: %s\n", error.what());
        return 1;
    }
    return 0;
}

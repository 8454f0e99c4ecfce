// Sets pages of Czech print in the typefaces that offices, newspapers and printers use,
// and writes them as the files readers bring: grey PNG pictures at 200 to 300 dots per
// inch (some noisy, blurred or skewed, some in two columns), a black-and-white TIFF
// scan, a vector PDF page and a phone's photograph of a page (a JPEG that says 72 dots
// per inch, the page lying somewhat askew on a dark desk, lit unevenly). Beside each
// file its text, the paragraphs as set, one a line.
//
// Two sets are made from two collections of sentences that share nothing (see
// print_page_texts.h): `develop`, for trying changes on, and `measure`, on which the
// recognition is judged and never tuned.
//
// Usage: make_print_pages OUTPUT-DIRECTORY
// The typefaces come from Debian's fonts-dejavu, fonts-urw-base35, fonts-liberation2 and
// fonts-freefont-ttf; a face that fontconfig does not have is an error, never a stand-in.
#include <cairo-pdf.h>
#include <cairo.h>
#include <leptonica/allheaders.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "print_page_texts.h"

namespace {

// Layout is done in points throughout. Only the scale set on the cairo context turns points into
// pixels, so the same setting code serves the PNG, TIFF, PDF and photograph pages.
constexpr double PointsPerInch = 72;
constexpr double PointsPerCm = PointsPerInch / 2.54;
// An A4 sheet, 595.3 by 841.9 points. At 300 dots per inch drawPage makes it 2480 by 3508 pixels.
constexpr double PageWidthPt = 21.0 * PointsPerCm;
constexpr double PageHeightPt = 29.7 * PointsPerCm;
constexpr double MarginPt = 2.5 * PointsPerCm;
constexpr double ColumnGapPt = 0.8 * PointsPerCm;

// Chooses the way through makePage as well as the file format: Pdf leaves early with a vector
// page, Photograph is drawn by drawPhotograph, and the other two by drawPage.
enum class Output { Grey, BlackAndWhite, Pdf, Photograph };

// One page to make. The tables fill it by position, so a new field has to go into every row at the
// same place. A Pdf page uses neither skew, blur nor noise.
struct PageDesign {
    const char* name;
    // Must be spelled exactly as Pango reports the family, since requireFace compares the two
    // strings.
    const char* face;
    // Size of the body text. The heading is 1.4 times as large, and the gaps below heading and
    // paragraphs follow from it too.
    double points;
    // Zero for Pdf and Photograph, which never read it: the one has no pixels, the other takes its
    // scale from PhotoPageWidthPx.
    int dotsPerInch;
    int columns;
    double skewDegrees;  // positive turns the print clockwise
    double blur;         // Gaussian sigma in pixels
    // Zero also leaves out the dust specks, not only the grain.
    double noise;        // sigma of the grey's noise, 0 to 255
    Output output;
    // Fixes the heading, the sentence order and the noise. Its parity matters as well: even seeds
    // set justified text, odd ones ragged.
    unsigned seed;
};

// The measured pages.
constexpr PageDesign MeasurePages[] = {
    {"m01-dejavu-serif", "DejaVu Serif", 11, 300, 1, 0, 0, 0, Output::Grey, 101},
    {"m02-dejavu-sans", "DejaVu Sans", 10, 200, 1, 0, 0, 9, Output::Grey, 102},
    {"m03-dejavu-mono", "DejaVu Sans Mono", 10, 250, 1, 1.5, 0, 0, Output::Grey, 103},
    {"m04-nimbus-roman", "Nimbus Roman", 12, 300, 1, 0, 1.3, 0, Output::Grey, 104},
    {"m05-nimbus-sans", "Nimbus Sans", 9, 300, 2, 0, 0, 3, Output::Grey, 105},
    {"m06-nimbus-mono", "Nimbus Mono PS", 11, 200, 1, 0, 0.8, 6, Output::Grey, 106},
    {"m07-c059", "C059", 14, 240, 1, -2.5, 0, 0, Output::Grey, 107},
    {"m08-liberation-serif", "Liberation Serif", 11, 0, 1, 0, 0, 0, Output::Pdf, 108},
    {"m09-liberation-sans", "Liberation Sans", 10, 300, 1, 3, 0, 5, Output::BlackAndWhite, 109},
    {"m10-freeserif-photo", "FreeSerif", 12, 0, 1, 1.2, 1.0, 5, Output::Photograph, 110},
    {"m11-freesans", "FreeSans", 9, 300, 2, 1, 0, 0, Output::Grey, 111},
    {"m12-liberation-mono", "Liberation Mono", 13, 200, 1, 0, 0.7, 4, Output::Grey, 112},
};

// The pages to develop on: the same kinds of print in other combinations.
constexpr PageDesign DevelopPages[] = {
    {"d01-nimbus-roman", "Nimbus Roman", 10, 200, 1, 0, 0, 8, Output::Grey, 201},
    {"d02-dejavu-serif", "DejaVu Serif", 9, 300, 2, 0, 0, 0, Output::Grey, 202},
    {"d03-c059", "C059", 11, 300, 1, 2, 0, 0, Output::Grey, 203},
    {"d04-freesans", "FreeSans", 12, 250, 1, 0, 1.1, 0, Output::Grey, 204},
    {"d05-liberation-serif", "Liberation Serif", 14, 200, 1, -1.5, 0, 6, Output::Grey, 205},
    {"d06-nimbus-sans", "Nimbus Sans", 11, 0, 1, 0, 0, 0, Output::Pdf, 206},
    {"d07-dejavu-mono", "DejaVu Sans Mono", 12, 300, 1, 0.5, 0, 4, Output::BlackAndWhite, 207},
    {"d08-freemono", "FreeMono", 10, 300, 1, 3, 0, 0, Output::Grey, 208},
    {"d09-liberation-sans-photo", "Liberation Sans", 11, 0, 1, -0.8, 1.0, 5, Output::Photograph, 209},
    {"d10-dejavu-sans", "DejaVu Sans", 9, 240, 2, -1, 0.6, 0, Output::Grey, 210},
};

// The phone's picture: 12 megapixels upright, the page filling most of it.
constexpr int PhotoWidth = 3000;
constexpr int PhotoHeight = 4000;
// Makes the page 2750 by about 3889 pixels, some 333 dots per inch. Turned by 1.2 degrees it needs
// about 2831 by 3946, which still fits the picture; a greater width or skew can push corners out
// of it.
constexpr double PhotoPageWidthPx = 2750;
// Written into the JPEG in place of the true 333 or so, so the file's own resolution says nothing
// about the size of the print.
constexpr int PhotoTaggedDpi = 72;

// A small generator of our own, so that the same seed gives the same pages everywhere.
class Random {
public:
    // The state must never be zero, because the shifts would then give zero for ever. A 32-bit
    // seed changes only the lower half of the constant, so the upper half keeps the state nonzero.
    // The first value is thrown away.
    explicit Random(unsigned seed) : state_(0x9E3779B97F4A7C15ull ^ seed) { next(); }
    // An xorshift step. Each of the three lines can be undone, so a nonzero state never becomes
    // zero. Changing a shift changes the text and noise of every page.
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // From 0 to n - 1. n must be positive: zero would divide by zero, and a negative n would turn
    // into a huge unsigned one.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // The top 53 bits over 2 to the power 53, as many as a double holds exactly, so the result can
    // be 0 but never reaches 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // Standard normal, by the Box-Muller rule.
    double normal() {
        // Keeps the logarithm away from zero. The bound also limits the result to about 7.4 in
        // either direction. Drawing this value in a statement of its own fixes which of the two
        // draws comes first.
        const double u = std::max(unit(), 1e-12);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * unit());
    }

private:
    std::uint64_t state_;
};

// The sentences in an order of the page's own, as paragraphs of two to four.
std::vector<std::string> paragraphsFor(const print_texts::Collection& text, Random& random) {
    std::vector<int> order(static_cast<std::size_t>(text.sentenceCount));
    for (int i = 0; i < text.sentenceCount; ++i) order[static_cast<std::size_t>(i)] = i;
    std::vector<std::string> paragraphs;
    // Twice through the collection is more than any page holds.
    for (int round = 0; round < 2; ++round) {
        // Fisher-Yates shuffle: each place from the last down is swapped with one at or before it.
        // The second round shuffles the order the first one left, so sentences are grouped
        // differently.
        for (int i = text.sentenceCount - 1; i > 0; --i) {
            std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(random.below(i + 1))]);
        }
        std::size_t at = 0;
        while (at < order.size()) {
            // The draw gives 2, 3 or 4, cut to what is left of the round. With 9 sentences and
            // draws of 4, 4 and 3, the last paragraph is a single sentence.
            const std::size_t count = std::min<std::size_t>(2 + static_cast<std::size_t>(random.below(3)), order.size() - at);
            std::string paragraph;
            for (std::size_t k = 0; k < count; ++k) {
                if (k > 0) paragraph += ' ';
                paragraph += text.sentences[order[at + k]];
            }
            paragraphs.push_back(paragraph);
            at += count;
        }
    }
    return paragraphs;
}

// The caller frees the description.
PangoFontDescription* fontFor(const PageDesign& design, double points, bool bold) {
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, design.face);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Pango counts sizes in 1024ths of a point, and the fraction is dropped: a heading of 15.4
    // points becomes 15769 units.
    pango_font_description_set_size(font, static_cast<int>(points * PANGO_SCALE));
    return font;
}

// Fails unless fontconfig has the face itself.
void requireFace(PangoContext* context, const PageDesign& design) {
    // Fontconfig quietly answers with another face when the wanted one is missing, so the font
    // really loaded is asked for its family. Only the regular weight is tried here, not the bold
    // of the heading.
    PangoFontDescription* wanted = fontFor(design, design.points, false);
    PangoFont* font = pango_context_load_font(context, wanted);
    // Stays empty when no font loads at all, which then fails the comparison as well.
    std::string family;
    if (font) {
        PangoFontDescription* got = pango_font_describe(font);
        family = pango_font_description_get_family(got);
        pango_font_description_free(got);
        g_object_unref(font);
    }
    pango_font_description_free(wanted);
    if (family != design.face) {
        throw std::runtime_error(std::string("the typeface ") + design.face + " is not installed (found \"" +
                                 family + "\")");
    }
}

// Every piece of text is measured and drawn through a layout made here, so heightOf agrees with
// what appears on the page. The caller releases the layout.
PangoLayout* layoutFor(cairo_t* cr, const PageDesign& design, const std::string& text, double widthPt,
                       double points, bool bold, bool justify) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Without hinting, glyph widths are not rounded to whole pixels, so lines break by the shape
    // of the type rather than by the resolution of the page.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    // Makes one typographic point equal one unit of the context. At Pango's usual 96 dots per
    // inch, 11-point type would come out 14.7 units high.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), PointsPerInch);
    // The layout was created before its context was changed, and has to be told to drop what it
    // worked out from the old settings.
    pango_layout_context_changed(layout);
    PangoFontDescription* font = fontFor(design, points, bold);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, static_cast<int>(widthPt * PANGO_SCALE));
    // Lines break between words only, never inside one, so no word of the page is split.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_justify(layout, justify);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

// Height of the whole wrapped text in points, line spacing included, not just the inked part.
double heightOf(PangoLayout* layout) {
    int width = 0, height = 0;
    pango_layout_get_size(layout, &width, &height);
    return static_cast<double>(height) / PANGO_SCALE;
}

// Sets the page's print at the origin of `cr`, in points, and gives its text: the heading
// and every paragraph that fitted, in reading order, one a line.
std::string setPage(cairo_t* cr, const PageDesign& design, const print_texts::Collection& collection) {
    // The face is checked before any print is set, so a missing typeface stops the run instead of
    // giving a page in another one.
    PangoContext* context = pango_cairo_create_context(cr);
    requireFace(context, design);
    g_object_unref(context);
    // Separate from the generator makePage uses for noise, so changing a page's blur or noise
    // leaves its words alone. The heading is drawn first; another order of draws would give other
    // pages.
    Random random(design.seed);
    const std::string heading(collection.headings[random.below(collection.headingCount)]);
    const std::vector<std::string> paragraphs = paragraphsFor(collection, random);
    const bool justify = design.seed % 2 == 0;

    cairo_set_source_rgb(cr, 0, 0, 0);
    const double textWidth = PageWidthPt - 2 * MarginPt;
    // The print is 16 cm wide, so two columns with their 0.8 cm gap get 7.6 cm each, about 215
    // points.
    const double columnWidth = (textWidth - (design.columns - 1) * ColumnGapPt) / design.columns;
    const double bottom = PageHeightPt - MarginPt;
    std::string truth = heading + "\n";

    // The heading spans the full width even over two columns, and is never justified.
    PangoLayout* title = layoutFor(cr, design, heading, textWidth, design.points * 1.4, true, false);
    double y = MarginPt;
    cairo_move_to(cr, MarginPt, y);
    pango_cairo_show_layout(cr, title);
    y += heightOf(title) + design.points;
    g_object_unref(title);

    // Every column starts here, below the heading.
    const double top = y;
    int column = 0;
    for (const std::string& paragraph : paragraphs) {
        PangoLayout* layout = layoutFor(cr, design, paragraph, columnWidth, design.points, false, justify);
        const double height = heightOf(layout);
        // A paragraph that does not fit moves whole to the next column. None is split, so each
        // line of the returned text matches one unbroken block of print.
        if (y + height > bottom) {
            ++column;
            y = top;
        }
        // Past the last column the page is full. The paragraph in hand is released here because
        // the break skips the release below, and it is not added to the text.
        if (column >= design.columns) {
            g_object_unref(layout);
            break;
        }
        cairo_move_to(cr, MarginPt + column * (columnWidth + ColumnGapPt), y);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        y += height + design.points * 0.6;
        // Added only once the paragraph is drawn, so the text holds exactly what is on the page.
        truth += paragraph + "\n";
    }
    return truth;
}

// A grey picture, one byte a pixel, 0 black.
struct Grey {
    int width = 0;
    int height = 0;
    // Rows from the top down with no padding between them: pixel x of row y is at y * width + x.
    std::vector<std::uint8_t> pixels;
};

Grey fromSurface(cairo_surface_t* surface) {
    // Cairo may still hold drawing back; flushing is required before the pixels are read directly.
    cairo_surface_flush(surface);
    Grey grey;
    grey.width = cairo_image_surface_get_width(surface);
    grey.height = cairo_image_surface_get_height(surface);
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Bytes from one row to the next, which cairo may pad, so rows are found by it and not by the
    // width.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < grey.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < grey.width; ++x) {
            const std::uint32_t rgb = row[x];
            // The weights add up to 1000, so white stays 255. The photograph's paper, about 247,
            // 245 and 237, becomes 244. The masks drop the unused top byte of each pixel.
            const int luminance = (299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000;
            grey.pixels[static_cast<std::size_t>(y) * grey.width + x] = static_cast<std::uint8_t>(luminance);
        }
    }
    return grey;
}

// The page drawn at its resolution, turned by its skew about its middle.
std::pair<Grey, std::string> drawPage(const PageDesign& design, const print_texts::Collection& collection) {
    const double scale = design.dotsPerInch / PointsPerInch;
    const int width = static_cast<int>(std::lround(PageWidthPt * scale));
    const int height = static_cast<int>(std::lround(PageHeightPt * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // White covers the whole picture, so a skewed page shows no edge or corner of the sheet; only
    // the print is turned.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    // Cairo applies these to the print in reverse: the middle of the page goes to the origin, is
    // turned there, and is moved back.
    cairo_translate(cr, PageWidthPt / 2, PageHeightPt / 2);
    cairo_rotate(cr, design.skewDegrees * M_PI / 180);
    cairo_translate(cr, -PageWidthPt / 2, -PageHeightPt / 2);
    std::string truth = setPage(cr, design, collection);
    cairo_destroy(cr);
    Grey grey = fromSurface(surface);
    cairo_surface_destroy(surface);
    return {std::move(grey), std::move(truth)};
}

// The photograph: a dark desk, the page on it turned a little, light falling off from
// one corner to the other.
std::pair<Grey, std::string> drawPhotograph(const PageDesign& design, const print_texts::Collection& collection) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, PhotoWidth, PhotoHeight);
    cairo_t* cr = cairo_create(surface);
    // Laid out in pixels, before the page's own transformation, so the desk does not turn with the
    // sheet.
    cairo_pattern_t* desk = cairo_pattern_create_linear(0, 0, PhotoWidth, PhotoHeight);
    cairo_pattern_add_color_stop_rgb(desk, 0, 0.42, 0.33, 0.25);
    cairo_pattern_add_color_stop_rgb(desk, 1, 0.25, 0.19, 0.14);
    cairo_set_source(cr, desk);
    cairo_paint(cr);
    cairo_pattern_destroy(desk);
    const double scale = PhotoPageWidthPx / PageWidthPt;
    cairo_translate(cr, PhotoWidth / 2.0, PhotoHeight / 2.0);
    cairo_rotate(cr, design.skewDegrees * M_PI / 180);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -PageWidthPt / 2, -PageHeightPt / 2);
    // The sheet is filled under the same transformation as the print, so both lie askew together.
    // setPage then switches to black.
    cairo_set_source_rgb(cr, 0.97, 0.96, 0.93);
    cairo_rectangle(cr, 0, 0, PageWidthPt, PageHeightPt);
    cairo_fill(cr);
    std::string truth = setPage(cr, design, collection);
    cairo_destroy(cr);
    Grey grey = fromSurface(surface);
    cairo_surface_destroy(surface);
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            // Full light at the top left, 0.85 in the middle and close to 0.7 at the bottom right.
            // Paper of grey 244 is thus about 207 in the middle. The factor never exceeds 1, so
            // the product still fits a byte.
            const double light = 1.0 - 0.3 * (static_cast<double>(x) / grey.width + static_cast<double>(y) / grey.height) / 2;
            std::uint8_t& pixel = grey.pixels[static_cast<std::size_t>(y) * grey.width + x];
            pixel = static_cast<std::uint8_t>(std::lround(pixel * light));
        }
    }
    return {std::move(grey), std::move(truth)};
}

void blur(Grey& grey, double sigma) {
    // Also keeps the kernel below from dividing by a sigma of zero.
    if (sigma <= 0) return;
    // Three sigmas hold nearly all of the curve. A sigma of 1.3 gives a radius of 4 and a kernel
    // of 9 weights.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) {
        sum += kernel[static_cast<std::size_t>(k + radius)] = std::exp(-k * k / (2 * sigma * sigma));
    }
    // With weights that add up to 1, even areas keep their grey and no result leaves the range of
    // a byte.
    for (double& weight : kernel) weight /= sum;
    std::vector<double> line;
    // A Gaussian can be applied along rows and then along columns with the same result as in two
    // dimensions, apart from rounding, at far less work. The accessor passed in decides the
    // direction.
    const auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            line.assign(static_cast<std::size_t>(length), 0);
            for (int j = 0; j < length; ++j) {
                double value = 0;
                for (int k = -radius; k <= radius; ++k) {
                    // Beyond the border the edge pixel is repeated, so the margins do not darken.
                    const int from = std::clamp(j + k, 0, length - 1);
                    value += kernel[static_cast<std::size_t>(k + radius)] * at(i, from);
                }
                line[static_cast<std::size_t>(j)] = value;
            }
            // Written back only when the whole line is done, since its neighbours still needed the
            // old values.
            for (int j = 0; j < length; ++j) at(i, j) = static_cast<std::uint8_t>(std::lround(line[static_cast<std::size_t>(j)]));
        }
    };
    pass(grey.height, grey.width, [&](int y, int x) -> std::uint8_t& {
        return grey.pixels[static_cast<std::size_t>(y) * grey.width + x];
    });
    pass(grey.width, grey.height, [&](int x, int y) -> std::uint8_t& {
        return grey.pixels[static_cast<std::size_t>(y) * grey.width + x];
    });
}

// Grain of the sensor or the paper, and specks of dust: a few dark dots in a thousand
// square millimetres.
void addNoise(Grey& grey, double sigma, Random& random) {
    if (sigma <= 0) return;
    for (std::uint8_t& pixel : grey.pixels) {
        // Clamped because a byte would wrap round: on white paper half of the grain would
        // otherwise jump to black.
        pixel = static_cast<std::uint8_t>(std::clamp(std::lround(pixel + sigma * random.normal()), 0L, 255L));
    }
    // One speck for every 40000 pixels: 217 on an A4 page at 300 dots per inch, 96 at 200.
    const int specks = static_cast<int>(static_cast<double>(grey.width) * grey.height / 40000);
    for (int i = 0; i < specks; ++i) {
        // The largest start is width - 3, so a speck of two pixels stays inside the picture. The
        // same holds for the rows.
        const int x = random.below(grey.width - 2);
        const int y = random.below(grey.height - 2);
        const int size = 1 + random.below(2);
        for (int dy = 0; dy < size; ++dy) {
            for (int dx = 0; dx < size; ++dx) grey.pixels[static_cast<std::size_t>(y + dy) * grey.width + x + dx] = 60;
        }
    }
}

void write(const Grey& grey, int dotsPerInch, Output output, const std::string& path) {
    // Group 4 TIFF compression takes only one bit a pixel; the other formats are written as 8-bit
    // grey.
    const int depth = output == Output::BlackAndWhite ? 1 : 8;
    PIX* pix = pixCreate(grey.width, grey.height, depth);
    for (int y = 0; y < grey.height; ++y) {
        // Leptonica's rows are counted in 32-bit words, and its macros take care of the order of
        // bytes within a word.
        l_uint32* line = pixGetData(pix) + static_cast<std::size_t>(y) * pixGetWpl(pix);
        for (int x = 0; x < grey.width; ++x) {
            const std::uint8_t value = grey.pixels[static_cast<std::size_t>(y) * grey.width + x];
            if (depth == 1) {
                // In a one-bit Leptonica picture a set bit is black. pixCreate clears the picture,
                // so lighter pixels need no writing.
                if (value < 128) SET_DATA_BIT(line, x);
            } else {
                SET_DATA_BYTE(line, x, value);
            }
        }
    }
    // Has to come before the writing, as the resolution is taken from the picture.
    pixSetResolution(pix, dotsPerInch, dotsPerInch);
    // Leptonica returns 0 for success. Starting from 1 makes an output that is not written here,
    // such as Pdf, count as a failure.
    l_ok failed = 1;
    switch (output) {
        case Output::Grey: failed = pixWrite(path.c_str(), pix, IFF_PNG); break;
        case Output::BlackAndWhite: failed = pixWrite(path.c_str(), pix, IFF_TIFF_G4); break;
        case Output::Photograph: failed = pixWriteJpeg(path.c_str(), pix, 88, 0); break;
        case Output::Pdf: break;
    }
    // Released before the check, so that the exception does not leak the picture.
    pixDestroy(&pix);
    if (failed) throw std::runtime_error("cannot write " + path);
}

// Writes the page's picture or PDF under the stem plus its extension, and returns the text for
// makeSet to store beside it.
std::string makePage(const PageDesign& design, const print_texts::Collection& collection, const std::string& stem) {
    if (design.output == Output::Pdf) {
        cairo_surface_t* surface = cairo_pdf_surface_create((stem + ".pdf").c_str(), PageWidthPt, PageHeightPt);
        cairo_t* cr = cairo_create(surface);
        std::string truth = setPage(cr, design, collection);
        cairo_show_page(cr);
        cairo_destroy(cr);
        // Finishing writes out the rest of the file, so the status is asked only afterwards, while
        // the surface still exists.
        cairo_surface_finish(surface);
        const bool failed = cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        if (failed) throw std::runtime_error("cannot write " + stem + ".pdf");
        return truth;
    }
    // The factor gives the noise a seed other than the one setPage uses for the text.
    Random random(design.seed * 7919u);
    auto [grey, truth] = design.output == Output::Photograph ? drawPhotograph(design, collection)
                                                           : drawPage(design, collection);
    // Blur stands for the lens and comes before the grain; the other way round it would smooth the
    // grain and specks away.
    blur(grey, design.blur);
    addNoise(grey, design.noise, random);
    const char* extension = design.output == Output::Photograph      ? ".jpg"
                            : design.output == Output::BlackAndWhite ? ".tif"
                                                                   : ".png";
    write(grey, design.output == Output::Photograph ? PhotoTaggedDpi : design.dotsPerInch, design.output,
          stem + extension);
    return truth;
}

// The number of pages is taken from the array, so a row can be added to a table without changing a
// count.
template <std::size_t N>
void makeSet(const PageDesign (&pages)[N], const print_texts::Collection& collection,
             const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    for (const PageDesign& design : pages) {
        const std::string stem = (directory / design.name).string();
        const std::string truth = makePage(design, collection, stem);
        // Binary keeps the line ends as single line feeds on every system.
        std::ofstream text(stem + ".txt", std::ios::binary);
        text << truth;
        if (!text) throw std::runtime_error("cannot write " + stem + ".txt");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_print_pages OUTPUT-DIRECTORY\n");
        return 2;
    }
    try {
        setMsgSeverity(L_SEVERITY_ERROR);
        const std::filesystem::path output(argv[1]);
        // The first error ends the run with status 1, and pages already written stay in the
        // directory.
        makeSet(DevelopPages, print_texts::Develop, output / "develop");
        makeSet(MeasurePages, print_texts::Measure, output / "measure");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_print_pages: %s\n", error.what());
        return 1;
    }
    return 0;
}

/*
 * Draws test pages as one-bit bitmaps, encodes them in memory through leptonica and measures how
 * far a bitmap strays from the page it should show. For single pictures toPix turns a BitPage into
 * a leptonica picture and written turns that into the bytes of a file; the PDF and TIFF encoders
 * gather several pictures in a PIXA first. The locked PDF alone is put together by hand, as text.
 * Failures that are checked for here are thrown as std::runtime_error.
 */
#include "support/picture_files.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace test {

namespace {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<PIX, PixDeleter>;

// Rounds to the nearest whole number: 80 dots per cm is 203.2 per inch and gives 203.
int pixelsPerInch(double dotsPerCm) { return static_cast<int>(std::lround(dotsPerCm * 2.54)); }

// The page as a leptonica picture, 1 bit (1 is black, as the page has it) or 8-bit grey
// given by `greyOf(x, y, print)`, each pixel magnified.
template <typename GreyOf>
PixHandle toPix(const BitPage& page, int depth, int magnify, GreyOf greyOf) {
    PixHandle pix(pixCreate(page.width * magnify, page.height * magnify, depth));
    if (!pix) throw std::runtime_error("leptonica could not make a picture");
    for (int y = 0; y < page.height * magnify; ++y) {
        for (int x = 0; x < page.width * magnify; ++x) {
            // Integer division finds the page pixel behind a magnified one: with magnify 3,
            // columns 0 to 2 all read page column 0. greyOf, however, gets the magnified
            // coordinates.
            const bool print = page.print(x / magnify, y / magnify);
            const l_uint32 value = depth == 1 ? (print ? 1 : 0) : greyOf(x, y, print);
            pixSetPixel(pix.get(), x, y, value);
        }
    }
    return pix;
}

// At depth 1 toPix takes the value straight from the print bit, so the function passed here is
// never called.
PixHandle toBlackAndWhite(const BitPage& page, int magnify = 1) {
    return toPix(page, 1, magnify, [](int, int, bool) { return 0u; });
}

std::string written(PIX* pix, int format, double dotsPerCm) {
    // Leptonica takes a resolution of 0 as unknown, so a dotsPerCm of 0 states none.
    const int resolution = dotsPerCm > 0 ? pixelsPerInch(dotsPerCm) : 0;
    pixSetResolution(pix, resolution, resolution);
    l_uint8* data = nullptr;
    size_t size = 0;
    // Leptonica returns 0 on success, hence the name. JPEG has its own call so that the quality,
    // 90, can be set.
    const l_ok failed = format == IFF_JFIF_JPEG ? pixWriteMemJpeg(&data, &size, pix, 90, 0)
                                                : pixWriteMem(&data, &size, pix, format);
    if (failed != 0 || !data) throw std::runtime_error("leptonica could not write the picture");
    // The buffer belongs to leptonica's allocator: it is copied with its explicit size, since the
    // bytes may hold zeros, and then freed with lept_free.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

}  // namespace

// Members are initialized in the order the class declares them, not the order here, so whatever
// rowBytes() reads must be declared before bits. The page starts all white.
BitPage::BitPage(int pageWidth, int pageHeight)
    : width(pageWidth),
      height(pageHeight),
      bits(rowBytes() * static_cast<std::size_t>(pageHeight), 0) {}

// The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's second byte. Points off the
// page are ignored, which lets fill and the drawing code run over an edge.
void BitPage::set(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    bits[static_cast<std::size_t>(y) * rowBytes() + x / 8] |=
        static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void BitPage::fill(int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) set(column, row);
    }
}

long BitPage::printCount() const {
    long count = 0;
    for (const std::uint8_t byte : bits) count += __builtin_popcount(byte);
    return count;
}

// The same size and seed give the same page. Each call of next moves the one shared state on, so
// adding, dropping or reordering a call changes everything drawn after it. With seed 0 the first
// draw is 16838, and 16838 % 6 = 2 makes the first word four letters long.
BitPage printedPage(int width, int height, unsigned seed) {
    BitPage page(width, height);
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(range));
    };
    const int margin = std::max(8, width / 12);
    constexpr int LineHeight = 30;
    // A line is drawn only when its full 30 rows end above the bottom margin. A page 120 wide and
    // 100 high has a margin of 10 and gets lines at 10 and 40; one at 70 would reach 100.
    for (int top = margin; top + LineHeight < height - margin; top += LineHeight) {
        int x = margin;
        // The widest letter is 13 pixels, so one that starts before this limit still ends inside
        // the right margin.
        while (x < width - margin - 16) {
            const int letters = 2 + next(6);
            for (int i = 0; i < letters && x < width - margin - 16; ++i) {
                const int w = 8 + next(6);
                const int h = 14 + next(6);
                const int stroke = 2 + next(2);
                // The tallest letter is 19 rows, so it starts below top, and the ten rows under
                // the baseline keep lines apart.
                const int base = top + 20;
                switch (next(4)) {
                    case 0:  // a bowl: strokes all round
                        page.fill(x, base - h, w, stroke);
                        page.fill(x, base - stroke, w, stroke);
                        page.fill(x, base - h, stroke, h);
                        page.fill(x + w - stroke, base - h, stroke, h);
                        break;
                    case 1:  // two stems and a bar
                        page.fill(x, base - h, stroke, h);
                        page.fill(x + w - stroke, base - h, stroke, h);
                        page.fill(x, base - h / 2, w, stroke);
                        break;
                    case 2:  // a stem with a hairline across it
                        page.fill(x + w / 2, base - h, stroke, h);
                        page.fill(x, base - h + 2, w, 1);
                        break;
                    default:  // a thin diagonal
                        // Letters are at least 14 high and at most 13 wide, so the column moves by
                        // at most one a row and the diagonal has no gaps.
                        for (int step = 0; step < h; ++step)
                            page.set(x + step * w / h, base - step);
                        break;
                }
                x += w + 3;
            }
            x += 10 + next(6);  // the space between words
        }
    }
    return page;
}

std::string encodePicture(const BitPage& page, PictureEncoding encoding, double dotsPerCm,
                          int magnify) {
    // Magnifying raises the resolution by the same factor, so the printed size stays the same: 80
    // dots per cm magnified twice is stated as 160.
    const double fileResolution = dotsPerCm * magnify;
    switch (encoding) {
        case PictureEncoding::PngBlackAndWhite:
            return written(toBlackAndWhite(page, magnify).get(), IFF_PNG, fileResolution);
        case PictureEncoding::TiffFax:
            return written(toBlackAndWhite(page, magnify).get(), IFF_TIFF_G4, fileResolution);
        case PictureEncoding::Pnm: return written(toBlackAndWhite(page, magnify).get(), IFF_PNM, 0);
        case PictureEncoding::JpegGrey: {
            const PixHandle grey =
                toPix(page, 8, magnify, [](int, int, bool print) { return print ? 20u : 235u; });
            return written(grey.get(), IFF_JFIF_JPEG, fileResolution);
        }
        case PictureEncoding::JpegColour: {
            const PixHandle colour = toPix(page, 32, magnify, [](int, int, bool print) {
                return print ? 0x20284000u : 0xF4EDD800u;  // red, green, blue, unused
            });
            return written(colour.get(), IFF_JFIF_JPEG, fileResolution);
        }
        case PictureEncoding::PngUnevenLight: {
            const int width = page.width * magnify;
            const PixHandle grey = toPix(page, 8, magnify, [width](int x, int, bool print) {
                // Paper darkens from 245 at the left to about 110 at the right, and print has a
                // quarter of its brightness: halfway across, 177 against 44. x is a magnified
                // column, so width must be magnified too.
                const double paper = 245 - 135.0 * x / width;
                return static_cast<l_uint32>(print ? paper / 4 : paper);
            });
            return written(grey.get(), IFF_PNG, fileResolution);
        }
    }
    return {};
}

// `grey` holds the rows from the top with no padding between them, and must have at least width *
// height bytes.
std::string encodeGreyPng(const std::vector<std::uint8_t>& grey, int width, int height,
                          double dotsPerCm) {
    PixHandle pix(pixCreate(width, height, 8));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixSetPixel(pix.get(), x, y, grey[static_cast<std::size_t>(y) * width + x]);
    }
    return written(pix.get(), IFF_PNG, dotsPerCm);
}

std::string encodePdf(const std::vector<BitPage>& pages, double dotsPerCm) {
    std::unique_ptr<PIXA, void (*)(PIXA*)> pictures(pixaCreate(static_cast<l_int32>(pages.size())),
                                                    [](PIXA* pixa) { pixaDestroy(&pixa); });
    // L_INSERT hands the picture over to the PIXA, so the handle must release it or it would be
    // destroyed twice.
    for (const BitPage& page : pages)
        pixaAddPix(pictures.get(), toBlackAndWhite(page).release(), L_INSERT);
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixaConvertToPdfData(pictures.get(), pixelsPerInch(dotsPerCm), 1.0, L_G4_ENCODE, 0, nullptr,
                             &data, &size) != 0) {
        throw std::runtime_error("leptonica could not write the PDF");
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

// The width is counted in whole bytes, so a width8 of 5 gives 40 pixels, with any padding at the
// row's end included.
picture::Picture printOf(const kavin::PageView& page) {
    picture::Picture view;
    view.width = page.width8 * 8;
    view.height = page.height;
    view.bitsPerPixel = 1;
    view.stride = page.width8;
    view.pixels = page.pixels;
    return view;
}

BitPage askewPage(const BitPage& page, double degrees) {
    PixHandle pix = toBlackAndWhite(page);
    // The zero width and height keep the picture at its own size, so what turns past the edges is
    // lost, and the uncovered corners come in white.
    PixHandle turned(pixRotate(pix.get(), static_cast<l_float32>(degrees * M_PI / 180), L_ROTATE_SAMPLING,
                               L_BRING_IN_WHITE, 0, 0));
    if (!turned) throw std::runtime_error("leptonica could not turn the picture");
    BitPage result(page.width, page.height);
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            l_uint32 value = 0;
            pixGetPixel(turned.get(), x, y, &value);
            if (value != 0) result.set(x, y);
        }
    }
    return result;
}

// Gives the differing pixels as a share of the page's print: 10 missing and 6 extra against 200
// printed make 0.08. The result can exceed 1, and for a page without print it is the bare count.
double differenceToPrint(const BitPage& page, const std::uint8_t* bits, int width8, int height) {
    const auto imagePrint = [bits, width8, height](int x, int y) {
        if (x >= width8 * 8 || y >= height) return false;
        return ((bits[static_cast<std::size_t>(y) * width8 + x / 8] >> (7 - x % 8)) & 1) != 0;
    };
    // Covers the larger of both sizes, with pixels outside either one taken as white, so print
    // beyond the page's edge counts as a difference.
    const int width = std::max(page.width, width8 * 8);
    const int lines = std::max(page.height, height);
    long differing = 0;
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inPage = x < page.width && y < page.height && page.print(x, y);
            if (inPage != imagePrint(x, y)) ++differing;
        }
    }
    const long print = page.printCount();
    return print > 0 ? static_cast<double>(differing) / static_cast<double>(print) : differing;
}

std::string encodeMultipageTiff(const std::vector<BitPage>& pages, double dotsPerCm) {
    std::unique_ptr<PIXA, void (*)(PIXA*)> pictures(pixaCreate(static_cast<l_int32>(pages.size())),
                                                    [](PIXA* pixa) { pixaDestroy(&pixa); });
    for (const BitPage& page : pages) {
        PixHandle pix = toBlackAndWhite(page);
        // The TIFF writer takes no resolution argument, unlike the PDF one, so each picture must
        // carry its own.
        pixSetResolution(pix.get(), pixelsPerInch(dotsPerCm), pixelsPerInch(dotsPerCm));
        pixaAddPix(pictures.get(), pix.release(), L_INSERT);
    }
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixaWriteMemMultipageTiff(&data, &size, pictures.get()) != 0 || !data) {
        throw std::runtime_error("leptonica could not write the TIFF");
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

std::string lockedPdf() {
    // The standard security handler of revision 2; the owner and user entries belong to
    // no password that the reader knows, the empty one included.
    const std::string hex32(64, 'A');
    // An object's number is its place here plus one, and the references, /Encrypt 4 0 R in the
    // trailer included, rely on this order.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + hex32 + "> /U <" + hex32 + "> /P -4 >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's first byte; the first
        // is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // A cross-reference entry must be exactly 20 bytes, so the offset is padded to ten digits:
        // 9 becomes 0000000009.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
           "<0123456789ABCDEF0123456789ABCDEF>] >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace test

// Decoding pictures and PDF pages.
//
// A picture goes through leptonica: its header first, which gives the size and the
// depth, so that the memory of the decoded picture is known before it is decoded; then
// the picture itself, turned into grey (colour by its luminance, transparent parts
// on white paper) and scaled from the file's resolution to the one wanted. A JPEG is
// read for its luminance only and, when it is far finer than needed, already reduced
// while it is decoded, which makes a phone photo of a page quick to open. A 1-bit
// picture that needs no scaling keeps its bits, so that a scanned page stays exact.
//
// A PDF page is drawn by poppler straight into grey at the wanted resolution; its size
// on paper gives its size in pixels before anything is drawn.
#include "picture/picture_file.h"

#include <leptonica/allheaders.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace picture {

namespace {

constexpr double CentimetresPerInch = 2.54;
constexpr double PointsPerInch = 72;
// Files give their resolution rounded, often to whole dots per inch. A scale this close
// to a whole ratio (1, 2, 1/2, 3, 1/3 ...) is taken as that ratio, so that a page at
// twice the wanted resolution is halved exactly, and one at the wanted resolution is not
// blurred by a scaling of a few pixels.
constexpr double ScaleTolerance = 0.01;
constexpr int LargestWholeRatio = 8;
// JPEG can reduce by these factors while it decodes.
constexpr int JpegReductions[] = {8, 4, 2, 1};

// The libraries tell of every damaged file on the standard error stream; damage is
// reported to the user by the caller, in the user's language.
void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    });
}

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<PIX, PixDeleter>;

// The bytes of a picture of `width` x `height` at `bitsPerPixel`, in 64 bits.
std::uint64_t pictureBytes(std::int64_t width, std::int64_t height, int bitsPerPixel) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
           static_cast<std::uint64_t>(bitsPerPixel) / 8;
}

// The depth at which leptonica holds a decoded picture of this header.
int decodedBitsPerPixel(int bitsPerSample, int samplesPerPixel, bool colourMapped) {
    if (samplesPerPixel >= 2) return 32;
    if (bitsPerSample >= 16) return 16;
    if (colourMapped) return 8;
    return std::max(bitsPerSample, 1);
}

// The pixels of a leptonica picture in memory order, handed out with the picture.
Picture fromPix(PixHandle pix) {
    pixEndianByteSwap(pix.get());
    Picture result;
    result.width = static_cast<int>(pixGetWidth(pix.get()));
    result.height = static_cast<int>(pixGetHeight(pix.get()));
    result.bitsPerPixel = static_cast<int>(pixGetDepth(pix.get()));
    result.stride = static_cast<std::size_t>(pixGetWpl(pix.get())) * 4;
    result.pixels = reinterpret_cast<const std::uint8_t*>(pixGetData(pix.get()));
    result.storage = std::shared_ptr<PIX>(pix.release(), PixDeleter{});
    return result;
}

// Grey, one byte a pixel: transparent parts lie on white paper, colours give their
// luminance.
PixHandle toGrey(PixHandle pix) {
    if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
        PixHandle blended(pixAlphaBlendUniform(pix.get(), 0xFFFFFF00));
        if (!blended) return nullptr;
        pix = std::move(blended);
    }
    if (pixGetDepth(pix.get()) == 8 && !pixGetColormap(pix.get())) return pix;
    return PixHandle(pixConvertTo8(pix.get(), 0));
}

// How finely a file's picture is drawn, in dots per centimetre, across and down; 0
// where the file does not say.
struct Resolution {
    double across = 0;
    double down = 0;
};

Resolution resolutionOf(int xPerInch, int yPerInch) {
    Resolution resolution;
    if (xPerInch > 0) resolution.across = xPerInch / CentimetresPerInch;
    if (yPerInch > 0) resolution.down = yPerInch / CentimetresPerInch;
    // A file that gives one of the two means square pixels.
    if (resolution.across == 0) resolution.across = resolution.down;
    if (resolution.down == 0) resolution.down = resolution.across;
    return resolution;
}

// The resolution taken for a picture of `width` x `height`: the file's own (or
// `assumed` where it names none) unless that makes the page larger than A3; then so fine
// that the page is as wide as A4.
Resolution believable(Resolution resolution, int width, int height, double assumed) {
    if (!(resolution.across > 0) || !(resolution.down > 0)) resolution = {assumed, assumed};
    const double across = width / resolution.across;
    const double down = height / resolution.down;
    const bool fits = (across <= LargestShortSideCm && down <= LargestLongSideCm) ||
                      (across <= LargestLongSideCm && down <= LargestShortSideCm);
    if (fits) return resolution;
    const double fine = std::max({resolution.across, resolution.down, width / AssumedWidthCm});
    return {fine, fine};
}

double scaleFor(double fileResolution, double wanted) {
    if (fileResolution <= 0) return 1;
    const double scale = wanted / fileResolution;
    for (int ratio = 1; ratio <= LargestWholeRatio; ++ratio) {
        if (std::fabs(scale * ratio - 1) < ScaleTolerance) return 1.0 / ratio;
        if (std::fabs(scale / ratio - 1) < ScaleTolerance) return ratio;
    }
    return scale;
}

// The size after scaling, at least one pixel.
std::int64_t scaledSide(int side, double scale) {
    return std::max<std::int64_t>(1, std::llround(side * scale));
}

// Scales grey to the given size: by area mapping where it shrinks by more than a little,
// each new pixel the mean of the old ones it covers, and by linear interpolation
// otherwise. Neither sharpens: leptonica's general scaling does, and holds several
// copies of the picture while it does.
PixHandle scaleGrey(PIX* grey, std::int64_t width, std::int64_t height) {
    const auto across = static_cast<float>(static_cast<double>(width) / pixGetWidth(grey));
    const auto down = static_cast<float>(static_cast<double>(height) / pixGetHeight(grey));
    constexpr float AreaMappingBelow = 0.7f;
    if (across < AreaMappingBelow && down < AreaMappingBelow) {
        return PixHandle(pixScaleAreaMap(grey, across, down));
    }
    return PixHandle(pixScaleGrayLI(grey, across, down));
}

// "P1" to "P6", blank, and then the width: a text that happens to begin with "P1 " goes
// on with a word instead. Comment lines may stand before the width; where the bytes at
// hand end inside them, the file is taken for a picture, which its decoder then judges.
bool startsLikePnm(const std::uint8_t* bytes, std::size_t size) {
    if (size < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6' || !std::isspace(bytes[2])) {
        return false;
    }
    std::size_t at = 3;
    while (at < size) {
        if (std::isspace(bytes[at])) {
            ++at;
        } else if (bytes[at] == '#') {
            while (at < size && bytes[at] != '\n') ++at;
        } else {
            return std::isdigit(bytes[at]) != 0;
        }
    }
    return true;
}

}  // namespace

Outcome scalePicture(const Picture& picture, double across, double down, std::size_t byteLimit,
                     Picture& result) {
    quietLibraries();
    if (picture.width <= 0 || picture.height <= 0 || !picture.pixels) return Outcome::Damaged;
    if (across == 1 && down == 1) {
        result = picture;
        return Outcome::Done;
    }
    const std::int64_t targetWidth = scaledSide(picture.width, across);
    const std::int64_t targetHeight = scaledSide(picture.height, down);
    if (targetWidth > LargestSide || targetHeight > LargestSide) return Outcome::TooLarge;
    const int depth = picture.bitsPerPixel == 1 ? 1 : 8;
    const std::uint64_t copyBytes = pictureBytes(picture.width, picture.height, depth);
    const std::uint64_t greyBytes = depth == 1 ? pictureBytes(picture.width, picture.height, 8) : 0;
    if (copyBytes + greyBytes + pictureBytes(targetWidth, targetHeight, 8) > byteLimit) {
        return Outcome::TooLarge;
    }
    // Into leptonica's words of the machine's order, then grey, then scaled.
    PixHandle copy(pixCreateNoInit(picture.width, picture.height, depth));
    if (!copy) return Outcome::TooLarge;
    auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(copy.get()));
    const std::size_t wordsBytes = static_cast<std::size_t>(pixGetWpl(copy.get())) * 4;
    const std::size_t rowBytes = std::min(wordsBytes, picture.stride);
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(data + static_cast<std::size_t>(y) * wordsBytes, picture.row(y), rowBytes);
    }
    pixEndianByteSwap(copy.get());
    PixHandle grey = depth == 1 ? PixHandle(pixConvertTo8(copy.get(), 0)) : std::move(copy);
    if (!grey) return Outcome::TooLarge;
    grey = scaleGrey(grey.get(), targetWidth, targetHeight);
    if (!grey) return Outcome::TooLarge;
    result = fromPix(std::move(grey));
    return Outcome::Done;
}

Outcome placePicture(const Picture& picture, double pictureDotsPerCm, double dotsPerCm,
                     std::size_t byteLimit, Picture& result) {
    const double scale = scaleFor(pictureDotsPerCm, dotsPerCm);
    return scalePicture(picture, scale, scale, byteLimit, result);
}

Kind kindOf(const std::uint8_t* bytes, std::size_t size) {
    const auto startsWith = [bytes, size](const char* magic, std::size_t length) {
        return size >= length && std::memcmp(bytes, magic, length) == 0;
    };
    if (startsWith("\x89PNG\r\n\x1A\n", 8)) return Kind::Png;
    if (startsWith("\xFF\xD8\xFF", 3)) return Kind::Jpeg;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4)) return Kind::Tiff;
    if (startsLikePnm(bytes, size)) return Kind::Pnm;
    // Some writers put a few bytes before a PDF's header, and readers accept them.
    constexpr std::size_t PdfHeaderSearch = 1024;
    const std::size_t searched = std::min(size, PdfHeaderSearch);
    for (std::size_t at = 0; at + 5 <= searched; ++at) {
        if (std::memcmp(bytes + at, "%PDF-", 5) == 0) return Kind::Pdf;
    }
    return Kind::Unknown;
}

Outcome placeGrey(const std::uint8_t* rows, int width, int height, std::size_t stride,
                  double acrossDotsPerCm, double downDotsPerCm, const Placement& placement,
                  Picture& result) {
    quietLibraries();
    if (width <= 0 || height <= 0 || width > LargestSide || height > LargestSide) {
        return Outcome::TooLarge;
    }
    const double scaleAcross = scaleFor(acrossDotsPerCm, placement.dotsPerCm);
    const double scaleDown = scaleFor(downDotsPerCm, placement.dotsPerCm);
    const std::int64_t targetWidth = scaledSide(width, scaleAcross);
    const std::int64_t targetHeight = scaledSide(height, scaleDown);
    if (targetWidth > LargestSide || targetHeight > LargestSide) return Outcome::TooLarge;
    const bool scaled = scaleAcross != 1 || scaleDown != 1;
    if (pictureBytes(width, height, 8) + (scaled ? pictureBytes(targetWidth, targetHeight, 8) : 0) >
        placement.byteLimit) {
        return Outcome::TooLarge;
    }
    PixHandle grey(pixCreateNoInit(width, height, 8));
    if (!grey) return Outcome::TooLarge;
    // Leptonica keeps its bytes in 32-bit words of the machine's order: copied in memory
    // order, then turned into its own.
    auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(grey.get()));
    const std::size_t wordsBytes = static_cast<std::size_t>(pixGetWpl(grey.get())) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(data + static_cast<std::size_t>(y) * wordsBytes,
                    rows + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width));
    }
    pixEndianByteSwap(grey.get());
    if (scaled) {
        grey = scaleGrey(grey.get(), targetWidth, targetHeight);
        if (!grey) return Outcome::TooLarge;
    }
    result = fromPix(std::move(grey));
    return Outcome::Done;
}

struct PictureFile::Pdf {
    std::unique_ptr<poppler::document> document;
};

PictureFile::PictureFile(const std::uint8_t* bytes, std::size_t size)
    : bytes_(bytes), size_(size), kind_(kindOf(bytes, size)) {
    quietLibraries();
}

PictureFile::~PictureFile() = default;

Outcome PictureFile::open() {
    if (kind_ == Kind::Unknown) return Outcome::Damaged;
    if (kind_ == Kind::Tiff) return countTiffPages();
    if (kind_ != Kind::Pdf) return Outcome::Done;
    if (size_ > static_cast<std::size_t>(INT_MAX)) return Outcome::TooLarge;
    auto pdf = std::make_unique<Pdf>();
    pdf->document.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(bytes_),
                                                              static_cast<int>(size_)));
    if (!pdf->document) return Outcome::Damaged;
    if (pdf->document->is_locked()) return Outcome::Locked;
    if (pdf->document->pages() <= 0) return Outcome::Damaged;
    pdf_ = std::move(pdf);
    return Outcome::Done;
}

int PictureFile::pageCount() const {
    if (kind_ == Kind::Pdf) return pdf_ ? pdf_->document->pages() : 0;
    if (kind_ == Kind::Tiff) return tiffPages_;
    return kind_ == Kind::Unknown ? 0 : 1;
}

// A TIFF may hold several pictures, the pages of a fax or of a scanned letter; leptonica
// counts them by walking the chain of directories, which it reads from a stream.
Outcome PictureFile::countTiffPages() {
    FILE* stream = fopenReadFromMemory(bytes_, size_);
    if (!stream) return Outcome::Damaged;
    l_int32 count = 0;
    const bool counted = tiffGetCount(stream, &count) == 0;
    std::fclose(stream);
    if (!counted || count < 1) return Outcome::Damaged;
    tiffPages_ = count;
    return Outcome::Done;
}

Outcome PictureFile::decode(int page, const Placement& placement, Picture& result) {
    if (!(placement.dotsPerCm > 0) || page < 0 || page >= pageCount()) return Outcome::Damaged;
    if (kind_ == Kind::Pdf) return decodePdfPage(page, placement.dotsPerCm, placement.byteLimit, result);
    Picture fine;
    double dotsPerCm = 0;
    const Outcome outcome =
        decodeImage(page, placement.dotsPerCm, placement.dotsPerCm, placement.byteLimit, fine, dotsPerCm);
    if (outcome != Outcome::Done) return outcome;
    const std::uint64_t held = static_cast<std::uint64_t>(fine.stride) * fine.height;
    if (held > placement.byteLimit) return Outcome::TooLarge;
    return placePicture(fine, dotsPerCm, placement.dotsPerCm, placement.byteLimit - held, result);
}

Outcome PictureFile::decodeFine(int page, double finest, double assumed, std::size_t byteLimit,
                                Picture& result, double& dotsPerCm) {
    if (!(finest > 0) || !(assumed > 0) || page < 0 || page >= pageCount()) return Outcome::Damaged;
    if (kind_ == Kind::Pdf) {
        dotsPerCm = finest;
        return decodePdfPage(page, finest, byteLimit, result);
    }
    return decodeImage(page, finest, assumed, byteLimit, result, dotsPerCm);
}

Outcome PictureFile::decodeImage(int page, double finest, double assumed, std::size_t byteLimit,
                                 Picture& result, double& dotsPerCm) {
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samples = 0, colourMapped = 0;
    l_int32 ignoredResolution = 0;
    const bool header =
        kind_ == Kind::Tiff
            ? readHeaderMemTiff(bytes_, size_, page, &width, &height, &bitsPerSample, &samples,
                                &ignoredResolution, &colourMapped, &format) == 0
            : pixReadHeaderMem(bytes_, size_, &format, &width, &height, &bitsPerSample,
                               &samples, &colourMapped) == 0;
    if (!header || width <= 0 || height <= 0) return Outcome::Damaged;
    const std::uint64_t limit = byteLimit;

    // A JPEG is decoded to its luminance, and reduced by 2, 4 or 8 while it is decoded
    // when it stays at least as fine as wanted.
    int reduction = 1;
    PixHandle pix;
    Resolution resolution;
    if (kind_ == Kind::Jpeg) {
        l_int32 xPerInch = 0, yPerInch = 0;
        readResolutionMemJpeg(bytes_, size_, &xPerInch, &yPerInch);
        resolution = believable(resolutionOf(xPerInch, yPerInch), width, height, assumed);
        const double enough = finest * (1 - ScaleTolerance);
        for (const int factor : JpegReductions) {
            const bool fine =
                resolution.across / factor >= enough && resolution.down / factor >= enough;
            if (factor == 1 || (fine && width / factor >= 1 && height / factor >= 1)) {
                reduction = factor;
                break;
            }
        }
        const int decodedBits = samples == 4 ? 32 : 8;
        if (pictureBytes(width / reduction, height / reduction, decodedBits) > limit) {
            return Outcome::TooLarge;
        }
        l_int32 warnings = 0;
        pix.reset(pixReadMemJpeg(bytes_, size_, 0, reduction, &warnings, L_JPEG_READ_LUMINANCE));
        if (warnings > 0) return Outcome::Damaged;
    } else {
        const int decodedBits = decodedBitsPerPixel(bitsPerSample, samples, colourMapped != 0);
        if (pictureBytes(width, height, decodedBits) > limit) return Outcome::TooLarge;
        pix.reset(kind_ == Kind::Tiff ? pixReadMemTiff(bytes_, size_, page)
                                      : pixReadMem(bytes_, size_));
        if (pix) {
            resolution = believable(resolutionOf(pixGetXRes(pix.get()), pixGetYRes(pix.get())),
                                    width, height, assumed);
        }
    }
    if (!pix) return Outcome::Damaged;

    // Square pixels at the finer of the two resolutions. A picture finer than asked
    // keeps its own, but for the reduction while a JPEG is decoded: scaling it once
    // later, to whatever it is shown or read at, keeps it sharper than twice.
    const int decodedWidth = static_cast<int>(pixGetWidth(pix.get()));
    const int decodedHeight = static_cast<int>(pixGetHeight(pix.get()));
    const double across = resolution.across / reduction;
    const double down = resolution.down / reduction;
    const double target = std::max(across, down);
    const double scaleAcross = scaleFor(across, target);
    const double scaleDown = scaleFor(down, target);
    const std::int64_t targetWidth = scaledSide(decodedWidth, scaleAcross);
    const std::int64_t targetHeight = scaledSide(decodedHeight, scaleDown);
    if (targetWidth > LargestSide || targetHeight > LargestSide) return Outcome::TooLarge;
    dotsPerCm = scaleAcross == 1 ? across : target;

    const bool scaled = scaleAcross != 1 || scaleDown != 1;
    if (!scaled && pixGetDepth(pix.get()) == 1 && !pixGetColormap(pix.get())) {
        result = fromPix(std::move(pix));
        return Outcome::Done;
    }

    // The decoded picture, its grey and the scaled grey are held together for a moment.
    const std::uint64_t decodedBytes =
        pictureBytes(decodedWidth, decodedHeight, static_cast<int>(pixGetDepth(pix.get())));
    const std::uint64_t greyBytes = pictureBytes(decodedWidth, decodedHeight, 8);
    const std::uint64_t targetBytes = scaled ? pictureBytes(targetWidth, targetHeight, 8) : 0;
    if (decodedBytes + greyBytes + targetBytes > limit) return Outcome::TooLarge;

    PixHandle grey = toGrey(std::move(pix));
    if (!grey) return Outcome::Damaged;
    if (scaled) {
        grey = scaleGrey(grey.get(), targetWidth, targetHeight);
        if (!grey) return Outcome::TooLarge;
    }
    result = fromPix(std::move(grey));
    return Outcome::Done;
}

Outcome PictureFile::decodePdfPage(int page, double dotsPerCm, std::size_t byteLimit, Picture& result) {
    const std::unique_ptr<poppler::page> pdfPage(pdf_->document->create_page(page));
    if (!pdfPage) return Outcome::Damaged;
    const poppler::rectf box = pdfPage->page_rect();
    const double widthPoints = std::fabs(box.width());
    const double heightPoints = std::fabs(box.height());
    if (!std::isfinite(widthPoints) || !std::isfinite(heightPoints) || widthPoints <= 0 ||
        heightPoints <= 0) {
        return Outcome::Damaged;
    }
    const double dotsPerInch = dotsPerCm * CentimetresPerInch;
    const double width = std::ceil(widthPoints / PointsPerInch * dotsPerInch);
    const double height = std::ceil(heightPoints / PointsPerInch * dotsPerInch);
    // A page turned a quarter is drawn the other way round; the size check holds for both.
    if (width > LargestSide || height > LargestSide) return Outcome::TooLarge;
    if (pictureBytes(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), 8) > byteLimit) {
        return Outcome::TooLarge;
    }

    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(0xFFFFFFFF);
    auto image = std::make_shared<poppler::image>(
        renderer.render_page(pdfPage.get(), dotsPerInch, dotsPerInch));
    if (!image->is_valid() || image->width() <= 0 || image->height() <= 0 ||
        image->width() > LargestSide || image->height() > LargestSide) {
        return Outcome::Damaged;
    }
    result.width = image->width();
    result.height = image->height();
    result.bitsPerPixel = 8;
    result.stride = static_cast<std::size_t>(image->bytes_per_row());
    result.pixels = reinterpret_cast<const std::uint8_t*>(image->const_data());
    result.storage = std::move(image);
    return Outcome::Done;
}

}  // namespace picture

// Pictures and PDF pages decoded from the bytes of a file: PNG, JPEG, TIFF and PNM
// through leptonica, PDF pages through poppler. The result is a picture at a chosen
// resolution, black and white when the file is and needs no scaling, grey otherwise.
//
// Nothing here opens a file or touches the machine: the program reads the bytes through
// its DOS services and the host through its own, and both hand them over. The memory
// that decoding will hold is worked out from the file's header and refused when it
// exceeds the caller's limit, before anything is decoded, so that a damaged or hostile
// header cannot ask for gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace picture {

// The kinds of file read here, told by their first bytes.
enum class Kind { Unknown, Png, Jpeg, Tiff, Pnm, Pdf };
Kind kindOf(const std::uint8_t* bytes, std::size_t size);

enum class Outcome {
    Done,
    Damaged,   // not a picture of a kind read here, or one that cannot be decoded
    Locked,    // a PDF that needs a password
    TooLarge,  // it would need more memory than the limit, or more than 65535 pixels a side
};

// The largest picture side handed out, in pixels: page sizes are 16-bit.
inline constexpr int LargestSide = 0xFFFF;

// Pages larger than A3 are not believed: a phone that tags its photograph 72 dots per
// inch would make a page of a metre and a half. Such a picture is taken as at most as
// wide as A4, finer than its tag says.
inline constexpr double LargestShortSideCm = 29.7;
inline constexpr double LargestLongSideCm = 42.0;
inline constexpr double AssumedWidthCm = 21.0;

// A decoded picture, its top row first and every row `stride` bytes after the one
// above. Black and white with 1 bit a pixel, packed as a page's image is (a set bit is
// print), or grey with one byte a pixel from 0 for black to 255 for white.
struct Picture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::size_t stride = 0;
    const std::uint8_t* pixels = nullptr;
    std::shared_ptr<const void> storage;  // keeps the pixels

    const std::uint8_t* row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
};

// What a page's text is read from when the page itself is a coarser copy: a grey
// picture of the same page at a resolution that suits the reader, made when it is read
// (on the reader's thread, so that opening the page does not wait for it) and turned
// as the page was. `draw` holds everything it needs and may be called from any thread.
struct ReadingPicture {
    double dotsPerCm = 0;
    std::function<Outcome(Picture&)> draw;
};

// How the decoded picture is to be sized and how much memory it may take.
struct Placement {
    // The resolution wanted. A picture whose file names its resolution is scaled to it;
    // one that names none is taken as if it had it. A PDF page is drawn at it.
    double dotsPerCm = 78;
    // The most that decoding may hold at one time, in bytes.
    std::size_t byteLimit = 0;
};

// Scales a grey or 1-bit picture by `across` and `down` into grey, at least a pixel a
// side, by the rules the decoding scales with; a scale of 1 both ways copies nothing and
// gives the same picture.
Outcome scalePicture(const Picture& picture, double across, double down, std::size_t byteLimit,
                     Picture& result);

// A picture at `pictureDotsPerCm` brought to `dotsPerCm`: scaled by the ratio of the two
// (a whole ratio when they are that close to one), or the same picture when they agree.
Outcome placePicture(const Picture& picture, double pictureDotsPerCm, double dotsPerCm,
                     std::size_t byteLimit, Picture& result);

// Grey rows from elsewhere (a scanner), `acrossDotsPerCm` and `downDotsPerCm` fine,
// placed as a file's picture would be: scaled to the wanted resolution by the same rules.
// The rows are copied.
Outcome placeGrey(const std::uint8_t* rows, int width, int height, std::size_t stride,
                  double acrossDotsPerCm, double downDotsPerCm, const Placement& placement,
                  Picture& result);

// One file's bytes, which must outlive it; they are not copied.
class PictureFile {
public:
    PictureFile(const std::uint8_t* bytes, std::size_t size);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    Kind kind() const { return kind_; }
    // Reads what must be known before a page can be chosen: for a PDF its structure.
    Outcome open();
    // Pages after a successful open: those of a PDF or of a TIFF of several pictures, 1
    // for any other picture.
    int pageCount() const;
    // Decodes page `page` (from 0) placed as asked.
    Outcome decode(int page, const Placement& placement, Picture& result);
    // Decodes page `page` as finely as the file holds it (a JPEG reduced while it is
    // decoded as far as it stays `finest` dots per centimetre fine); a PDF page is drawn
    // at `finest`. `dotsPerCm` receives the
    // resolution of the result: the file's own where it names a believable one, else
    // `assumed` (or finer, for a picture that would be larger than A3).
    Outcome decodeFine(int page, double finest, double assumed, std::size_t byteLimit,
                       Picture& result, double& dotsPerCm);

private:
    struct Pdf;

    Outcome decodeImage(int page, double finest, double assumed, std::size_t byteLimit, Picture& result,
                        double& dotsPerCm);
    Outcome countTiffPages();
    Outcome decodePdfPage(int page, double dotsPerCm, std::size_t byteLimit, Picture& result);

    const std::uint8_t* bytes_;
    std::size_t size_;
    Kind kind_;
    std::unique_ptr<Pdf> pdf_;
    int tiffPages_ = 1;
};

}  // namespace picture

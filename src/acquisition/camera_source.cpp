// The camera card's driver and the freezing of its picture.
//
// The card answers at 300h to 306h: the status and the commands, then the number, the
// width and the height of the frame that it holds. A card that is not fitted reads as
// the empty bus, FFh, which no status of a fitted card is, since its high bits are
// always clear.
#include "acquisition/camera_source.h"

#include "pc/camera_calls.h"
#include "pc/io.h"
#include "pc/memory_calls.h"

namespace kavin {

namespace {

constexpr std::uint16_t StatusPort = 0x300;
constexpr std::uint16_t NumberPort = 0x301;  // low byte, then high byte
constexpr std::uint16_t WidthPort = 0x303;
constexpr std::uint16_t HeightPort = 0x305;

constexpr std::uint8_t StatusFrameCame = 0x01;
constexpr std::uint8_t StatusCapturing = 0x02;
constexpr std::uint8_t StatusFailed = 0x04;
constexpr std::uint8_t StatusUnused = 0xF8;  // clear on a fitted card

constexpr std::uint8_t CommandStop = 0x00;
constexpr std::uint8_t CommandStart = 0x01;
constexpr std::uint8_t CommandHold = 0x02;

std::uint16_t readWord(std::uint16_t port) {
    const std::uint8_t low = pc::inByte(port);
    return static_cast<std::uint16_t>(low | pc::inByte(static_cast<std::uint16_t>(port + 1)) << 8);
}

}  // namespace

CameraSource::CameraSource() { valid = true; }

CameraSource::~CameraSource() { switchOff(); }

bool CameraSource::cardFitted() { return (pc::inByte(StatusPort) & StatusUnused) == 0; }

bool CameraSource::switchOn() {
    if (on_) return true;
    pc::outByte(StatusPort, CommandStart);
    const std::uint8_t status = pc::inByte(StatusPort);
    on_ = (status & StatusCapturing) != 0 && (status & StatusFailed) == 0;
    return on_;
}

void CameraSource::switchOff() {
    if (!on_) return;
    pc::outByte(StatusPort, CommandStop);
    on_ = false;
}

CameraSource::News CameraSource::news() {
    if (!on_) return News::None;
    const std::uint8_t status = pc::inByte(StatusPort);
    if ((status & StatusFailed) != 0) return News::Failed;
    return (status & StatusFrameCame) != 0 ? News::Frame : News::None;
}

bool CameraSource::holdFrame(picture::Picture& frame) {
    pc::outByte(StatusPort, CommandHold);
    const std::uint8_t* memory = pc::cameraFrameMemory();
    const std::uint16_t width = readWord(WidthPort);
    const std::uint16_t height = readWord(HeightPort);
    if (memory == nullptr || width == 0 || height == 0) return false;
    picture::Picture card;
    card.width = width;
    card.height = height;
    card.bitsPerPixel = 8;
    card.stride = width;
    card.pixels = memory;
    heldNumber_ = readWord(NumberPort);
    held_ = card;
    const std::size_t bytes = static_cast<std::size_t>(width) * height;
    if (bytes != spreadBytes_) {
        spread_ = farBlock(bytes);
        spreadBytes_ = spread_ ? bytes : 0;
    }
    // Without the memory for it the frame is shown as the camera gave it.
    if (spread_) {
        range_ = picture::ownGreyRange(card);
        picture::spreadGreys(card, range_, spread_.get(), width);
        held_.pixels = spread_.get();
    }
    frame = held_;
    return true;
}

std::uint16_t CameraSource::resolution() { return FrameResolution; }
std::uint16_t CameraSource::lineCount() { return static_cast<std::uint16_t>(held_.height); }
std::uint16_t CameraSource::lineWidth() { return static_cast<std::uint16_t>((held_.width + 7) / 8); }

PageView* CameraSource::acquire(DocumentTemplate documentTemplate) {
    if (held_.pixels == nullptr) return nullptr;
    // The page is made as a picture's is, in the shades of the live view.
    PagePreparation how;
    how.shades = greys ? PictureShades::Greys : PictureShades::Print;
    how.byteLimit = pc::farFreeBytes();
    PreparedPage prepared;
    if (preparePicture(held_, how, prepared) != picture::Outcome::Done) {
        reportError("%s", outOfMemoryText);
        return nullptr;
    }
    // A frame is what the user framed, not a strip of a scan to be cut to a page.
    documentTemplate.cropX = 0;
    documentTemplate.cropY = 0;
    return layOutPage(prepared, documentTemplate, AcquiredPageView::Notices::Shown);
}

}  // namespace kavin

// The hand scanner on its interface card.
//
// A scan line is fetched in three steps: a write to the card's line-start port asks for
// the next line, channel 3 of the DMA controller is set up to take one byte more than the
// line into a small buffer in conventional memory, and the program polls the channel's
// count until it wraps to FFFFh. The card sends a byte of its own before the dots, so the
// line starts at the buffer's second byte. While the count is polled the keyboard is
// watched too: a key ends the scan with the lines read so far.
//
// Memory: the scan gets a block for as many lines as the template asks for, but no more
// than half of the free far memory, so that a landscape scan still has room for the
// turned copy. Whatever cannot be had is said to the user rather than lost quietly: a
// turn that finds no memory gives the page as it was scanned.
#include "acquisition/hand_scanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "codepage/kamenicky.h"
#include "display/display.h"
#include "document/acquired_page.h"
#include "pc/io.h"
#include "pc/memory_calls.h"
#include "picture/picture_file.h"
#include "picture/straighten.h"
#include "ui/key_input.h"
#include "ui/user_interface.h"

namespace kavin {

std::uint16_t previewLines = 0;
std::uint16_t previewStride = 0;
std::uint16_t previewBytes = 0;

namespace {

// The interface card.
constexpr std::uint16_t StatusPort = 0x273;     // in: bit 7 not ready, bits 5 and 2 the switch
constexpr std::uint16_t ControlPort = 0x27A;    // out: on or off
constexpr std::uint16_t LineStartPort = 0x27B;  // out: start the next line
constexpr std::uint8_t StatusNotReady = 0x80;
constexpr std::uint8_t StatusSwitchBit5 = 0x20;
constexpr std::uint8_t StatusSwitchBit2 = 0x04;
constexpr std::uint8_t ControlOn = 0x0F;
constexpr std::uint8_t ControlOff = 0x00;
constexpr std::uint8_t LineStart = 0x00;

// Channel 3 of the DMA controller.
constexpr std::uint16_t DmaSingleMaskPort = 0x0A;
constexpr std::uint16_t DmaModePort = 0x0B;
constexpr std::uint16_t DmaClearFlipFlopPort = 0x0C;
constexpr std::uint16_t DmaAddressPort = 0x06;
constexpr std::uint16_t DmaCountPort = 0x07;
constexpr std::uint16_t DmaPagePort = 0x82;
constexpr std::uint8_t MaskChannel3 = 0x07;
constexpr std::uint8_t UnmaskChannel3 = 0x03;
// Single transfer, address counting up, no auto-initialisation, device to memory.
constexpr std::uint8_t WriteToMemoryMode = 0x47;
constexpr std::uint16_t TransferComplete = 0xFFFF;

// The card needs a moment after it is switched on before its status means anything.
constexpr long SettlePasses = 100000;
constexpr std::uint16_t ResolutionStep = 39;
constexpr std::uint16_t LargestLineBudget = 0xFFFF;
// Codes above this are not keys: mouse motion.
constexpr std::uint16_t LastKeyCode = 0xFF00;

const char* const ScannerNotReadyText = "Skener není připraven, zkontrolujte jeho připojení."_kam;

// A far block released on every way out unless it is handed on.
class FarBlock {
public:
    FarBlock() = default;
    explicit FarBlock(std::uint8_t* block) : block_(block) {}
    ~FarBlock() { pc::farFree(block_); }
    FarBlock(const FarBlock&) = delete;
    FarBlock& operator=(const FarBlock&) = delete;

    std::uint8_t* get() const { return block_; }
    std::uint8_t* release() { return std::exchange(block_, nullptr); }
    void reset(std::uint8_t* block) {
        pc::farFree(block_);
        block_ = block;
    }

private:
    std::uint8_t* block_ = nullptr;
};

// The DMA buffer of readLines: within one 64 KiB page of physical memory, as the
// controller cannot carry into the page register.
class TransferBuffer {
public:
    explicit TransferBuffer(std::size_t bytes) : block_(pc::conventionalAlloc(bytes)) {
        // The first preview shows this buffer before any line has come: paper.
        if (block_.data) std::memset(block_.data, 0, block_.size);
    }
    ~TransferBuffer() { pc::conventionalFree(block_); }
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    const pc::ConventionalBlock& block() const { return block_; }

private:
    pc::ConventionalBlock block_;
};

void programChannel3(std::uint32_t physical, std::uint16_t count) {
    pc::outByte(DmaSingleMaskPort, MaskChannel3);
    pc::outByte(DmaModePort, WriteToMemoryMode);
    pc::outByte(DmaPagePort, static_cast<std::uint8_t>((physical >> 16) & 0x0F));
    pc::outByte(DmaClearFlipFlopPort, 0);
    pc::outByte(DmaAddressPort, static_cast<std::uint8_t>(physical));
    pc::outByte(DmaAddressPort, static_cast<std::uint8_t>(physical >> 8));
    pc::outByte(DmaClearFlipFlopPort, 0);
    pc::outByte(DmaCountPort, static_cast<std::uint8_t>(count));
    pc::outByte(DmaCountPort, static_cast<std::uint8_t>(count >> 8));
    pc::outByte(DmaSingleMaskPort, UnmaskChannel3);
}

std::uint16_t readCount3() {
    pc::outByte(DmaClearFlipFlopPort, 0);
    const std::uint8_t low = pc::inByte(DmaCountPort);
    const std::uint8_t high = pc::inByte(DmaCountPort);
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Looks at the input while the program waits on the card: true when a key waits, which
// the caller then takes. Mouse motion is taken and forgotten, because the keyboard is not
// looked at while motion waits, and a key behind it could not end the wait.
bool keyWaiting() {
    std::uint16_t code = 0;
    while ((code = peekKey()) > LastKeyCode) waitKey();
    return code != 0;
}

// Leaves the scanner off on every way out of a use of the card, also when the run ends
// in the middle of a scan.
class SwitchOffOnExit {
public:
    explicit SwitchOffOnExit(BwHandScanner& scanner) : scanner_(scanner) {}
    ~SwitchOffOnExit() {
        if (scanner_.scannerOn) scanner_.switchOff();
    }
    SwitchOffOnExit(const SwitchOffOnExit&) = delete;
    SwitchOffOnExit& operator=(const SwitchOffOnExit&) = delete;

private:
    BwHandScanner& scanner_;
};

// Lines the template asks for (a quarter more than the length it names), as many as
// half the free memory holds but at least one, and never more than a 16-bit count. A
// template without a length asks for none.
std::uint32_t lineBudget(std::uint16_t resolution, float length, std::uint16_t bytesPerLine) {
    const double wanted = std::trunc(static_cast<double>(resolution) * length * 5.0 / 4.0);
    const std::uint32_t templateLines =
        std::isnan(wanted) ? 0 : static_cast<std::uint32_t>(std::clamp(wanted, 0.0, 65535.0));
    const std::uint64_t memoryLines = std::max<std::uint64_t>(pc::farFreeBytes() / 2 / bytesPerLine, 1);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>({templateLines, memoryLines, LargestLineBudget}));
}

// Gets the scan block for `lines` lines (at least one), or for as many as the heap still
// has when that many cannot be had. Returns the lines it holds; 0, and no block, when
// there is not room for a single line.
std::uint16_t allocateScanBlock(FarBlock& block, std::uint32_t lines, std::uint16_t bytesPerLine) {
    block.reset(static_cast<std::uint8_t*>(pc::farAlloc(std::size_t{lines} * bytesPerLine)));
    if (block.get()) return static_cast<std::uint16_t>(lines);
    const auto fewer = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(pc::farFreeBytes() / bytesPerLine, lines));
    if (fewer == 0) return 0;
    block.reset(static_cast<std::uint8_t*>(pc::farAlloc(std::size_t{fewer} * bytesPerLine)));
    return block.get() ? fewer : 0;
}

void tellUser(const char* text) {
    if (UserInterface* output = AppGlobals.output) output->control(0).append(text).control(1);
}

void clearScreen() {
    if (Display* display = AppGlobals.display) display->clearArea(0, 0, screenColumns, screenRows);
}

}  // namespace

namespace {

// The seam below the newest line of the preview: two rows of paper, four of dashes 8
// pixels long and two of paper. Once the lines have come round to the top of the screen
// again, it parts the newest from the oldest ones below them, which would otherwise read
// on from the newest as if they were one text; before that it marks where the next line
// comes.
constexpr std::uint16_t SeamRows = 8;
constexpr std::size_t LongestScreenLine = 256;

constexpr std::array<std::uint8_t, LongestScreenLine> screenLineOf(bool dashed) {
    std::array<std::uint8_t, LongestScreenLine> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = dashed && i % 2 == 0 ? 0xFF : 0x00;
    return bytes;
}
constexpr auto PaperLine = screenLineOf(false);
constexpr auto DashedLine = screenLineOf(true);

bool isDashedSeamRow(std::uint16_t row) { return row >= 2 && row < SeamRows - 2; }

void drawSeam(Display& display, std::uint16_t below) {
    const auto bytes = static_cast<std::uint16_t>(std::min<std::size_t>(previewStride, LongestScreenLine));
    for (std::uint16_t row = 0; row < SeamRows; ++row) {
        const auto line = static_cast<std::uint16_t>((below + 1 + row) % previewLines);
        display.putBytes(static_cast<std::uint32_t>(line) * previewStride,
                         isDashedSeamRow(row) ? DashedLine.data() : PaperLine.data(), bytes);
    }
}

}  // namespace

bool previewLine(const std::uint8_t* data, std::uint16_t index) {
    Display* display = AppGlobals.display;
    if (!display || previewLines == 0) return true;
    // Nothing has come before the first call, and the user may still be reading the
    // instructions; with the first line the preview takes the whole screen.
    if (index == 0) return true;
    if (index == 1) display->clearArea(0, 0, screenColumns, screenRows);
    const auto line = static_cast<std::uint16_t>(index % previewLines);
    display->putBytes(static_cast<std::uint32_t>(line) * previewStride, data, previewBytes);
    // The seam also covers the end of a line longer than the screen's, which would show
    // at the start of the screen line below it.
    drawSeam(*display, line);
    return true;
}

void rotateBlock(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* destination,
                 std::size_t destinationStride) {
    // The eight source bytes side by side in one word, s0 in the top byte. Result byte k
    // gathers bit k of every source byte, s0's bit leading.
    std::uint64_t block = 0;
    for (std::size_t m = 0; m < 8; ++m) block = (block << 8) | source[m * sourceStride];
    for (std::size_t k = 0; k < 8; ++k) {
        // Bit k of each byte moved to the byte's lowest bit, then the eight bits packed
        // into one byte by a multiplication that lines them up in the top byte.
        const std::uint64_t bits = (block >> k) & 0x0101010101010101ull;
        destination[k * destinationStride] = static_cast<std::uint8_t>((bits * 0x0102040810204080ull) >> 56);
    }
}

// Only a last group of fewer than 8 lines is dropped, because a byte of the turned
// picture holds 8 of them; a complete last group is kept.
std::uint8_t* turnUpright(const std::uint8_t* scan, std::uint16_t bytesPerLine, std::uint16_t lines,
                          std::uint16_t& turnedBytesPerLine, std::uint16_t& turnedLines) {
    turnedLines = static_cast<std::uint16_t>(bytesPerLine * 8);
    turnedBytesPerLine = static_cast<std::uint16_t>(lines / 8);
    auto* turned = static_cast<std::uint8_t*>(
        pc::farAlloc(std::size_t{turnedLines} * turnedBytesPerLine));
    if (!turned) return nullptr;
    for (std::size_t j = 0; j < bytesPerLine; ++j) {
        const std::size_t sourceColumn = bytesPerLine - 1 - j;
        std::uint8_t* target = turned + 8 * j * turnedBytesPerLine;
        for (std::size_t i = 0; i < turnedBytesPerLine; ++i) {
            rotateBlock(scan + 8 * i * bytesPerLine + sourceColumn, bytesPerLine, target + i,
                        turnedBytesPerLine);
        }
    }
    return turned;
}

namespace {

// Tells the user which way to scan, at what resolution and for which template, and gives
// the low beep that says: start moving the scanner.
void announceScan(bool landscape, std::uint16_t resolution, const char* templateName) {
    UserInterface* output = AppGlobals.output;
    if (!output) return;
    output->control(0)
        .append("Skenujte "_kam)
        .append(landscape ? "naležato "_kam : "nastojato "_kam)
        .append("\n")
        .appendNumber(static_cast<std::int16_t>(resolution))
        .append(" bodů na cm\nvzor : "_kam)
        .append(templateName)
        .control(1);
    output->beepLow();
}

// Turns the scan in `block` upright, or keeps it as it came when there is no memory for
// the turn: a page lying on its side is better than none.
void turnScan(FarBlock& block, std::uint16_t& bytesPerLine, std::uint16_t& lines) {
    tellUser("Dokument se otáčí."_kam);
    std::uint16_t turnedBytesPerLine = 0;
    std::uint16_t turnedLines = 0;
    std::uint8_t* turned = turnUpright(block.get(), bytesPerLine, lines, turnedBytesPerLine, turnedLines);
    if (!turned) {
        reportError("%s", outOfMemoryText);
        return;
    }
    block.reset(turned);
    bytesPerLine = turnedBytesPerLine;
    lines = turnedLines;
}

}  // namespace

PageView* HandScanner::acquire(DocumentTemplate documentTemplate) {
    documentTemplate.name[sizeof documentTemplate.name - 1] = '\0';
    const std::uint16_t r = resolution();
    const std::uint16_t w = r == 0 ? 0 : lineWidth();
    if (w == 0) {
        reportError("%s", ScannerNotReadyText);
        return nullptr;
    }
    std::uint16_t bytesPerLine = static_cast<std::uint16_t>((w + 7) / 8);

    // A page wider than the strip that the scanner covers is scanned lying across, along
    // its width.
    const double stripWidth = static_cast<double>(w) / r;
    const bool landscape = documentTemplate.pageWidth > stripWidth;
    const float length = landscape ? documentTemplate.pageWidth : documentTemplate.pageHeight;
    const std::uint32_t budget = lineBudget(r, length, bytesPerLine);

    announceScan(landscape, r, documentTemplate.name);
    previewLines = static_cast<std::uint16_t>(screenRows * 8);
    previewStride = screenColumns;
    previewBytes = bytesPerLine;

    FarBlock block;
    const std::uint16_t room = budget == 0 ? 0 : allocateScanBlock(block, budget, bytesPerLine);
    // A template without a length asks for nothing; one line that does not fit is a
    // shortage to tell.
    if (budget > 0 && room == 0) reportError("%s", outOfMemoryText);
    std::uint16_t lines = room == 0 ? 0 : readLines(block.get(), room, previewLine);
    // Nothing read, or too little lying across to fill one column of the turned page.
    if (lines == 0 || (landscape && lines < 8)) {
        block.reset(nullptr);
        clearScreen();
        return nullptr;
    }
    // farResize keeps or moves the block itself; the handle follows it.
    if (void* shrunk = pc::farResize(block.get(), std::size_t{lines} * bytesPerLine)) {
        block.release();
        block.reset(static_cast<std::uint8_t*>(shrunk));
    }
    if (landscape) turnScan(block, bytesPerLine, lines);
    picture::Picture scan;
    scan.width = bytesPerLine * 8;
    scan.height = lines;
    scan.bitsPerPixel = 1;
    scan.stride = bytesPerLine;
    scan.pixels = block.get();
    scanSkew = picture::skewOfPrint(scan);

    PageView* page = makePage(block.release(), bytesPerLine, lines, r, documentTemplate);
    clearScreen();
    return page;
}

BwHandScanner::BwHandScanner() { valid = true; }

void BwHandScanner::switchOn() {
    pc::outByte(ControlPort, ControlOn);
    scannerOn = true;
}

void BwHandScanner::switchOff() {
    pc::outByte(ControlPort, ControlOff);
    scannerOn = false;
}

std::uint16_t BwHandScanner::resolution() {
    const SwitchOffOnExit offAtTheEnd(*this);
    switchOn();
    [[maybe_unused]] volatile long lastPass = 0;
    for (long pass = 0; pass < SettlePasses; ++pass) lastPass = pass;
    // A card that is not fitted reads as an empty bus, never ready; the user's key is the
    // way out then.
    std::uint8_t status = 0;
    while ((status = pc::inByte(StatusPort)) & StatusNotReady) {
        if (keyWaiting()) {
            switchOff();
            waitKey();
            return 0;
        }
    }
    switchOff();
    const int position = ((status & StatusSwitchBit5) ? 2 : 0) + ((status & StatusSwitchBit2) ? 1 : 0);
    return static_cast<std::uint16_t>((4 - position) * ResolutionStep);
}

std::uint16_t BwHandScanner::lineCount() { return 0; }

std::uint16_t BwHandScanner::lineWidth() {
    switch (resolution()) {
        case 156:
        case 117:
            return 1016;
        case 78:
            return 800;
        case 39:
            return 400;
        default:
            return 0;
    }
}

std::uint16_t BwHandScanner::readLines(std::uint8_t* buffer, std::uint16_t count,
                                       const PreviewCallback& preview) {
    const std::uint16_t bytesPerLine = static_cast<std::uint16_t>((lineWidth() + 7) / 8);
    if (bytesPerLine == 0) return 0;
    const TransferBuffer transfer(std::size_t{bytesPerLine} + 1);
    const pc::ConventionalBlock& dma = transfer.block();
    if (!dma.data) {
        reportError("%s", outOfMemoryText);
        return 0;
    }
    const std::uint8_t* line = dma.data + 1;  // after the card's own first byte

    const SwitchOffOnExit offAtTheEnd(*this);
    switchOn();
    for (std::uint16_t index = 0; index < count; ++index) {
        pc::outByte(LineStartPort, LineStart);
        programChannel3(dma.physical, bytesPerLine);
        // The transfer is under way: the buffer still holds the line before.
        preview(line, index);
        while (readCount3() != TransferComplete) {
            if (keyWaiting()) {
                switchOff();
                waitKey();
                return index;
            }
        }
        std::memcpy(buffer + std::size_t{index} * bytesPerLine, line, bytesPerLine);
    }
    switchOff();
    return count;
}

void straightenScannedPage(std::uint8_t* pixels, std::uint16_t width8, std::uint16_t lines,
                           std::uint16_t bitsPerPixel, double skew) {
    if (skew == 0) return;
    if (!picture::turnPagePixels(pixels, width8 * 8, lines, std::size_t{width8} * bitsPerPixel,
                                 bitsPerPixel, skew, pc::farFreeBytes())) {
        return;
    }
    if (AppGlobals.output) AppGlobals.output->control(0).append("Dokument se narovnává."_kam).control(1);
}

PageView* BwHandScanner::makePage(std::uint8_t* buffer, std::uint16_t bytesPerLine,
                                  std::uint16_t lines, std::uint16_t resolution,
                                  DocumentTemplate documentTemplate) {
    straightenScannedPage(buffer, bytesPerLine, lines, 1, scanSkew);
    auto* page = new (std::nothrow)
        AcquiredPageView(buffer, bytesPerLine, lines, resolution, 1, documentTemplate);
    // The page owns the block from its construction on, whether it succeeded or not.
    if (!page) pc::farFree(buffer);
    if (constructionFailed(page)) return nullptr;
    return page;
}

}  // namespace kavin

#include "pc/vesa_bios.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// Functions (AL) and statuses (AH, with 4Fh in AL).
constexpr std::uint8_t VbeFunction = 0x4F;
constexpr std::uint8_t ControllerInformation = 0x00;
constexpr std::uint8_t ModeInformation = 0x01;
constexpr std::uint8_t SetMode = 0x02;
constexpr std::uint8_t CurrentMode = 0x03;
constexpr std::uint8_t StateControl = 0x04;
constexpr std::uint8_t WindowControl = 0x05;
constexpr std::uint8_t DisplayDataChannel = 0x15;
constexpr std::uint16_t Success = 0x004F;
constexpr std::uint16_t Failed = 0x014F;
constexpr std::uint16_t NotSupported = 0x024F;
constexpr std::uint16_t InvalidInThisMode = 0x034F;

constexpr std::uint16_t Version = 0x0200;
constexpr std::size_t InfoBlockBytes = 256;
constexpr std::size_t Vbe2InfoBlockBytes = 512;
constexpr std::size_t ModeBlockBytes = 256;
constexpr std::size_t EdidBytes = 128;
constexpr std::size_t StateBlockBytes = 64;

// Where the controller block puts what its pointers lead to: the mode list and the OEM
// text in the reserved part, the texts of VBE 2.0 in its OEM part.
constexpr std::size_t ModeListAt = 34;
constexpr std::size_t OemDataAt = 256;
constexpr char OemText[] = "KAVIN SVGA";
constexpr char VendorText[] = "KAVIN";
constexpr char ProductText[] = "Planar VGA";
constexpr char RevisionText[] = "1.0";
constexpr std::uint16_t SoftwareRevision = 0x0100;

// Mode attributes: supported by the hardware and monitor, the optional information
// present, colour, graphics. Window A can be read and written; there is no window B.
constexpr std::uint16_t ModeSupported = 0x0001;
constexpr std::uint16_t ModeInformationPresent = 0x0002;
constexpr std::uint16_t ModeColour = 0x0008;
constexpr std::uint16_t ModeGraphics = 0x0010;
constexpr std::uint8_t WindowExists = 0x01;
constexpr std::uint8_t WindowReadable = 0x02;
constexpr std::uint8_t WindowWritable = 0x04;
constexpr std::uint16_t WindowKilobytes = 64;
constexpr std::uint16_t WindowSegment = 0xA000;
constexpr std::uint8_t PlanarMemoryModel = 3;

// Mode numbers: bit 15 keeps the memory, bit 14 asks for a linear frame buffer, which
// this card has not.
constexpr std::uint16_t KeepMemory = 0x8000;
constexpr std::uint16_t LinearFrameBuffer = 0x4000;
constexpr std::uint16_t ModeNumberBits = 0x3FFF;
constexpr std::uint16_t FirstVesaMode = 0x100;
constexpr std::uint16_t EndOfModeList = 0xFFFF;

constexpr std::uint16_t SegmentSelectPort = 0x3CD;

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A far pointer (offset, then segment) to byte `at` of a block at segment:offset.
void putPointer(std::uint8_t* where, std::uint16_t segment, std::uint16_t offset, std::size_t at) {
    put16(where, static_cast<std::uint16_t>(offset + at));
    put16(where + 2, segment);
}

// A terminated text at `at`; returns the position after it.
std::size_t putText(std::uint8_t* block, std::size_t at, const char* text) {
    const std::size_t length = std::strlen(text) + 1;
    std::memcpy(block + at, text, length);
    return at + length;
}

// The monitor's EDID block (version 1.3) for its size: a header, a maker and product,
// and the size as the preferred timing of the first detailed descriptor.
void writeEdid(std::uint8_t* block, int width, int height) {
    std::memset(block, 0, EdidBytes);
    constexpr std::uint8_t Header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(block, Header, sizeof Header);
    // "KAV" in three letters of five bits, big-endian.
    const auto letter = [](char c) { return static_cast<std::uint16_t>(c - 'A' + 1); };
    const auto maker = static_cast<std::uint16_t>(letter('K') << 10 | letter('A') << 5 | letter('V'));
    block[8] = static_cast<std::uint8_t>(maker >> 8);
    block[9] = static_cast<std::uint8_t>(maker);
    block[18] = 1;     // version
    block[19] = 3;     // revision
    block[20] = 0x80;  // a digital input
    block[23] = 120;   // gamma 2.2
    block[24] = 0x0A;  // RGB colour, the preferred timing in the first descriptor
    block[35] = 0x20;  // 640 x 480 at 60 Hz among the established timings
    for (int i = 38; i < 54; ++i) block[i] = 0x01;  // no standard timings

    // The first detailed descriptor: a plausible blanking around the active area.
    std::uint8_t* timing = block + 54;
    width = std::min(width, 4095);  // twelve bits each
    height = std::min(height, 4095);
    const int horizontalBlank = 160;
    const int verticalBlank = 30;
    const long clock = static_cast<long>(width + horizontalBlank) * (height + verticalBlank) * 60 / 10000;
    put16(timing, static_cast<std::uint16_t>(std::min(clock, 65535L)));
    timing[2] = static_cast<std::uint8_t>(width);
    timing[3] = static_cast<std::uint8_t>(horizontalBlank);
    timing[4] = static_cast<std::uint8_t>((width >> 8 & 0x0F) << 4 | (horizontalBlank >> 8 & 0x0F));
    timing[5] = static_cast<std::uint8_t>(height);
    timing[6] = static_cast<std::uint8_t>(verticalBlank);
    timing[7] = static_cast<std::uint8_t>((height >> 8 & 0x0F) << 4 | (verticalBlank >> 8 & 0x0F));
    timing[8] = 48;  // horizontal sync offset and width, vertical ones
    timing[9] = 32;
    timing[10] = 0x35;
    timing[17] = 0x1E;  // digital separate sync, both positive

    // The monitor's name in the second descriptor; the other two say nothing.
    std::uint8_t* name = block + 72;
    name[3] = 0xFC;
    std::memcpy(name + 5, "KAVIN\n       ", 13);
    block[90 + 3] = 0x10;
    block[108 + 3] = 0x10;

    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < EdidBytes; ++i) sum = static_cast<std::uint8_t>(sum + block[i]);
    block[EdidBytes - 1] = static_cast<std::uint8_t>(0x100 - sum);
}

}  // namespace

VesaBios::VesaBios(VgaAdapter& vga, PortBus& ports, ConventionalMemory& memory)
    : vga_(vga), ports_(ports), memory_(memory) {}

std::uint8_t* VesaBios::buffer(std::uint16_t segment, std::uint16_t offset, std::size_t bytes) {
    const std::uint32_t physical = static_cast<std::uint32_t>(segment) * 16 + offset;
    if (bytes == 0 || memory_.at(physical + static_cast<std::uint32_t>(bytes) - 1) == nullptr) return nullptr;
    return memory_.at(physical);
}

void VesaBios::call(VbeRegisters& registers) {
    if ((registers.ax >> 8) != VbeFunction) return;  // not a VESA call: AX unchanged
    switch (static_cast<std::uint8_t>(registers.ax)) {
        case ControllerInformation:  // the card, its memory and its modes
            registers.ax = controllerInformation(registers);
            return;
        case ModeInformation:  // one mode's geometry, window and memory layout
            registers.ax = modeInformation(registers);
            return;
        case SetMode:  // an extended mode or a VGA one
            registers.ax = setMode(registers);
            return;
        case CurrentMode:
            registers.bx = vga_.extendedMode() != 0 ? vga_.extendedMode() : vga_.mode();
            registers.ax = Success;
            return;
        case StateControl:  // the size of a state, or its save or restore
            registers.ax = stateControl(registers);
            return;
        case WindowControl:  // where window A lies in the planes
            registers.ax = windowControl(registers);
            return;
        case DisplayDataChannel:  // what the monitor tells of itself
            registers.ax = displayDataChannel(registers);
            return;
        default:  // a function this BIOS does not have: AL stays other than 4Fh
            registers.ax = 0x0000;
            return;
    }
}

std::uint16_t VesaBios::controllerInformation(const VbeRegisters& registers) {
    std::uint8_t* probe = buffer(registers.es, registers.di, 4);
    if (probe == nullptr) return Failed;
    const bool vbe2 = std::memcmp(probe, "VBE2", 4) == 0;
    const std::size_t size = vbe2 ? Vbe2InfoBlockBytes : InfoBlockBytes;
    std::uint8_t* block = buffer(registers.es, registers.di, size);
    if (block == nullptr) return Failed;
    std::memset(block, 0, size);

    std::memcpy(block, "VESA", 4);
    put16(block + 4, Version);
    put32(block + 10, 0);  // capabilities: a fixed 6-bit DAC, VGA compatible
    const std::size_t memoryBlocks = 4 * vga_.memoryPerPlane() / (64 * 1024);
    put16(block + 18, static_cast<std::uint16_t>(memoryBlocks));

    std::size_t at = ModeListAt;
    putPointer(block + 14, registers.es, registers.di, at);
    for (const VgaAdapter::ExtendedMode& mode : vga_.extendedModes()) {
        put16(block + at, mode.number);
        at += 2;
    }
    put16(block + at, EndOfModeList);
    at += 2;
    putPointer(block + 6, registers.es, registers.di, at);
    putText(block, at, OemText);

    if (vbe2) {
        put16(block + 20, SoftwareRevision);
        std::size_t text = OemDataAt;
        putPointer(block + 22, registers.es, registers.di, text);
        text = putText(block, text, VendorText);
        putPointer(block + 26, registers.es, registers.di, text);
        text = putText(block, text, ProductText);
        putPointer(block + 30, registers.es, registers.di, text);
        putText(block, text, RevisionText);
    }
    return Success;
}

std::uint16_t VesaBios::modeInformation(const VbeRegisters& registers) {
    const std::uint16_t number = registers.cx & ModeNumberBits;
    const auto& modes = vga_.extendedModes();
    const auto found = std::find_if(modes.begin(), modes.end(),
                                    [number](const VgaAdapter::ExtendedMode& mode) { return mode.number == number; });
    if (found == modes.end()) return Failed;
    std::uint8_t* block = buffer(registers.es, registers.di, ModeBlockBytes);
    if (block == nullptr) return Failed;
    std::memset(block, 0, ModeBlockBytes);

    const auto bytesPerLine = static_cast<std::uint16_t>(found->width / 8);
    const std::size_t pageBytes = static_cast<std::size_t>(bytesPerLine) * found->height;
    put16(block + 0, static_cast<std::uint16_t>((found->shownWhole ? ModeSupported : 0) | ModeInformationPresent |
                                                ModeColour | ModeGraphics));
    block[2] = WindowExists | WindowReadable | WindowWritable;
    block[3] = 0;  // no window B
    put16(block + 4, WindowKilobytes);  // granularity
    put16(block + 6, WindowKilobytes);  // size
    put16(block + 8, WindowSegment);
    put32(block + 12, 0);  // no far call for the window: 4F05h alone
    put16(block + 16, bytesPerLine);
    put16(block + 18, static_cast<std::uint16_t>(found->width));
    put16(block + 20, static_cast<std::uint16_t>(found->height));
    block[22] = 8;   // character cell
    block[23] = 16;
    block[24] = 4;   // planes
    block[25] = 4;   // bits per pixel
    block[26] = 1;   // banks of scan lines
    block[27] = PlanarMemoryModel;
    block[28] = 0;   // bank size
    block[29] = static_cast<std::uint8_t>(std::min<std::size_t>(vga_.memoryPerPlane() / pageBytes - 1, 255));
    block[30] = 1;   // reserved, 1 as VBE asks
    return Success;
}

std::uint16_t VesaBios::setMode(const VbeRegisters& registers) {
    if (registers.bx & LinearFrameBuffer) return Failed;
    const std::uint16_t number = registers.bx & ModeNumberBits;
    const bool keep = (registers.bx & KeepMemory) != 0;
    if (number < FirstVesaMode) {
        if (number != 0x03 && number != 0x12) return Failed;
        vga_.setMode(static_cast<std::uint8_t>(number | (keep ? 0x80 : 0)));
        return Success;
    }
    const auto& modes = vga_.extendedModes();
    const auto found = std::find_if(modes.begin(), modes.end(),
                                    [number](const VgaAdapter::ExtendedMode& mode) { return mode.number == number; });
    // A mode the monitor cannot show is refused, as its attributes say.
    if (found == modes.end() || !found->shownWhole) return Failed;
    return vga_.setExtendedMode(number, !keep) ? Success : Failed;
}

std::uint16_t VesaBios::stateControl(VbeRegisters& registers) {
    const std::uint16_t parts = registers.cx & 0x000F;
    const std::size_t bytes = VgaAdapter::savedStateBytes(parts);
    switch (static_cast<std::uint8_t>(registers.dx)) {
        case 0x00:  // the buffer's size in blocks of 64 bytes
            registers.bx = static_cast<std::uint16_t>((bytes + StateBlockBytes - 1) / StateBlockBytes);
            return Success;
        case 0x01: {  // save
            std::uint8_t* block = buffer(registers.es, registers.bx, std::max<std::size_t>(bytes, 1));
            if (block == nullptr) return Failed;
            vga_.saveState(parts, block);
            return Success;
        }
        case 0x02: {  // restore
            const std::uint8_t* block = buffer(registers.es, registers.bx, std::max<std::size_t>(bytes, 1));
            if (block == nullptr) return Failed;
            vga_.restoreState(parts, block);
            return Success;
        }
        default:
            return Failed;
    }
}

std::uint16_t VesaBios::windowControl(VbeRegisters& registers) {
    if (vga_.extendedMode() == 0) return InvalidInThisMode;
    if ((registers.bx & 0xFF) != 0) return Failed;  // only window A
    const std::size_t windows = vga_.memoryPerPlane() / (64 * 1024);
    switch (registers.bx >> 8) {
        case 0x00:  // set: the same window for reads and writes
            if (registers.dx >= windows) return Failed;
            ports_.write(SegmentSelectPort, static_cast<std::uint8_t>(registers.dx << 4 | registers.dx));
            return Success;
        case 0x01:  // get
            registers.dx = ports_.read(SegmentSelectPort) & 0x0F;
            return Success;
        default:
            return Failed;
    }
}

std::uint16_t VesaBios::displayDataChannel(VbeRegisters& registers) {
    const bool monitor = vga_.monitorWidth() > 0 && vga_.monitorHeight() > 0;
    switch (static_cast<std::uint8_t>(registers.bx)) {
        case 0x00:  // capabilities: DDC2, an EDID block within a second
            if (!monitor) return NotSupported;
            registers.bx = 0x0102;
            return Success;
        case 0x01: {  // the EDID block, only block 0
            if (!monitor) return NotSupported;
            if (registers.dx != 0) return Failed;
            std::uint8_t* block = buffer(registers.es, registers.di, EdidBytes);
            if (block == nullptr) return Failed;
            writeEdid(block, vga_.monitorWidth(), vga_.monitorHeight());
            return Success;
        }
        default:
            return Failed;
    }
}

}  // namespace pc

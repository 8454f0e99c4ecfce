// The card's super VGA part: the planar 16-colour modes beyond 640 x 480, the memory
// they need, and the two registers through which a program reaches it.
//
// Register table:
//   3CDh      segment select: bits 0-3 the 64 KiB window of the planes that CPU writes at
//             A000h reach, bits 4-7 the one that reads reach (as the Tseng cards have it)
//   CRTC 33h  extended start address: bits 0-3 are bits 16-19 of the start address,
//             taken with the low byte (0Dh) like the other two; ignored in the VGA modes
//
// An extended mode is mode 12h with another geometry: the same planes, latches, write
// modes and palette, lines of width / 8 bytes one after the other, and a CRTC whose
// address counter runs through the whole of each plane and wraps at its end, so that a
// program scrolls a ring of the plane's size by the start address alone.
//
// The modes are the VESA ones of 16 colours (102h 800 x 600, 104h 1024 x 768, 106h
// 1280 x 1024) and one the size of the monitor, when the card knows a monitor that none
// of those match. A mode larger than the monitor is listed but marked as not shown whole.
#include <algorithm>
#include <array>
#include <bit>

#include "pc/vga_state.h"

namespace pc {

using namespace vga;

namespace {

constexpr int CrtcHorizontalDisplayEnd = 0x01;
constexpr int CrtcOverflow = 0x07;
constexpr int CrtcVerticalDisplayEnd = 0x12;
constexpr int CrtcOffset = 0x13;
constexpr int CrtcStartAddressHigh = 0x0C;
constexpr int CrtcStartAddressLow = 0x0D;
constexpr int CrtcExtendedStart = 0x33;

constexpr std::uint8_t SegmentBits = 0x0F;
constexpr int ReadSegmentShift = 4;
constexpr std::uint8_t ExtendedStartBits = 0x0F;
constexpr std::uint8_t OverflowDisplayEndBit8 = 0x02;
constexpr std::uint8_t OverflowDisplayEndBit9 = 0x40;
constexpr std::uint8_t KeepMemory = 0x80;

constexpr std::uint16_t MonitorModeNumber = 0x120;

struct StandardMode {
    std::uint16_t number;
    int width;
    int height;
};
constexpr std::array<StandardMode, 3> StandardModes = {{
    {0x102, 800, 600},
    {0x104, 1024, 768},
    {0x106, 1280, 1024},
}};

// The plane bytes of a mode's screen and of a row of 8 lines more, which a program that
// scrolls finer than by rows draws below it.
std::size_t screenPlaneBytes(int pixelsWide, int linesHigh) {
    return static_cast<std::size_t>(pixelsWide / 8) * static_cast<std::size_t>(linesHigh + 8);
}

}  // namespace

void VgaAdapter::State::buildExtendedModes(const VideoCardOptions& options) {
    const bool monitorKnown = options.monitorWidth > 0 && options.monitorHeight > 0;
    monitorWidth = monitorKnown ? options.monitorWidth : 0;
    monitorHeight = monitorKnown ? options.monitorHeight : 0;
    const auto shownWhole = [&](int w, int h) {
        return !monitorKnown || (w <= monitorWidth && h <= monitorHeight);
    };

    extendedModes.clear();
    std::size_t needed = SmallestExtendedPlane;
    for (const StandardMode& standard : StandardModes) {
        extendedModes.push_back(
            {standard.number, standard.width, standard.height, shownWhole(standard.width, standard.height)});
        needed = std::max(needed, screenPlaneBytes(standard.width, standard.height));
    }

    // The monitor's own size, in whole bytes of eight pixels and whole cells of eight
    // lines, if it is not one of the sizes above and the card can hold and scan it.
    const int wide = std::min(monitorWidth / 8 * 8, 8 * WidestExtendedLine);
    const int high = monitorHeight / 8 * 8;
    const bool standard =
        (wide == GraphicsWidth && high == GraphicsHeight) ||
        std::any_of(StandardModes.begin(), StandardModes.end(),
                    [&](const StandardMode& each) { return each.width == wide && each.height == high; });
    if (monitorKnown && !standard && wide >= GraphicsWidth && high >= GraphicsHeight &&
        screenPlaneBytes(wide, high) <= LargestExtendedPlane) {
        extendedModes.push_back({MonitorModeNumber, wide, high, true});
        needed = std::max(needed, screenPlaneBytes(wide, high));
    }
    planeWords = std::bit_ceil(needed);
}

bool VgaAdapter::State::setExtendedMode(std::uint16_t number, bool clearMemory) {
    const auto found = std::find_if(extendedModes.begin(), extendedModes.end(),
                                    [number](const VgaAdapter::ExtendedMode& each) { return each.number == number; });
    if (found == extendedModes.end()) return false;

    // Everything of mode 12h but its geometry.
    setMode(static_cast<std::uint8_t>(GraphicsMode640x480 | KeepMemory));
    extendedMode = number;
    width = found->width;
    height = found->height;
    bytesPerLine = width / 8;
    scanWrap = static_cast<std::uint32_t>(planeWords - 1);

    // The timing registers tell the same geometry, for a program that reads them.
    const int lastLine = height - 1;
    crtc[CrtcHorizontalDisplayEnd] = static_cast<std::uint8_t>(bytesPerLine - 1);
    crtc[CrtcVerticalDisplayEnd] = static_cast<std::uint8_t>(lastLine);
    crtc[CrtcOverflow] = static_cast<std::uint8_t>(
        (crtc[CrtcOverflow] & ~(OverflowDisplayEndBit8 | OverflowDisplayEndBit9)) |
        ((lastLine & 0x100) ? OverflowDisplayEndBit8 : 0) | ((lastLine & 0x200) ? OverflowDisplayEndBit9 : 0));
    crtc[CrtcOffset] = static_cast<std::uint8_t>(bytesPerLine / 2);

    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    if (pixelCount > pixelCapacity) {
        pixels.reset(new std::uint32_t[pixelCount]());
        pixelCapacity = pixelCount;
    }
    if (clearMemory) clearPlanes();
    coloursDirty = frameDirty = true;
    return true;
}

void VgaAdapter::State::writeSegmentSelect(std::uint8_t value) {
    segmentSelect = value;
    // A window beyond the planes' memory wraps round to its start, as the unused
    // address lines of a smaller card let it.
    const std::uint32_t windows = static_cast<std::uint32_t>(planeWords / PlaneBytes);
    writeBase = static_cast<std::uint32_t>(((value & SegmentBits) % windows) * PlaneBytes);
    readBase = static_cast<std::uint32_t>((((value >> ReadSegmentShift) & SegmentBits) % windows) * PlaneBytes);
}

std::uint8_t VgaAdapter::State::readExtendedCrtcRegister(int index) const {
    return index == CrtcExtendedStart ? extendedStart : 0x00;
}

void VgaAdapter::State::writeExtendedCrtcRegister(int index, std::uint8_t value) {
    // Only the extended start address is decoded; the rest of the range is open.
    if (index == CrtcExtendedStart) extendedStart = value & ExtendedStartBits;
}

void VgaAdapter::State::latchStartAddress() {
    std::uint32_t address = static_cast<std::uint32_t>(crtc[CrtcStartAddressHigh] << 8 | crtc[CrtcStartAddressLow]);
    if (extendedMode != 0) address |= static_cast<std::uint32_t>(extendedStart) << 16;
    address &= scanWrap;
    if (address != startAddress) frameDirty = true;
    startAddress = address;
}

void VgaAdapter::State::clearPlanes() { std::fill_n(planes.get(), planeWords, 0u); }

namespace {

constexpr std::uint16_t SaveRegisters = 0x01;
constexpr std::uint16_t SaveDac = 0x04;
constexpr std::uint16_t SaveExtended = 0x08;

// The registers in saving order: each part is a run of bytes that restoring copies back.
constexpr std::size_t RegisterStateBytes = 1 + 1 + SequencerRegisters + 1 + CrtcRegisters + 1 +
                                           GraphicsRegisters + 1 + 1 + AttributeRegisters + 1 + 4;
constexpr std::size_t DacStateBytes = 256 * 3 + 1 + 1 + 1 + 1 + 1 + 1;
constexpr std::size_t ExtendedStateBytes = 2 + 1 + 1;

}  // namespace

std::size_t VgaAdapter::State::savedStateBytes(std::uint16_t parts) {
    return ((parts & SaveRegisters) ? RegisterStateBytes : 0) + ((parts & SaveDac) ? DacStateBytes : 0) +
           ((parts & SaveExtended) ? ExtendedStateBytes : 0);
}

void VgaAdapter::State::saveState(std::uint16_t parts, std::uint8_t* out) const {
    const auto put = [&out](const std::uint8_t* bytes, std::size_t count) {
        out = std::copy(bytes, bytes + count, out);
    };
    if (parts & SaveExtended) {
        *out++ = static_cast<std::uint8_t>(extendedMode);
        *out++ = static_cast<std::uint8_t>(extendedMode >> 8);
        *out++ = segmentSelect;
        *out++ = extendedStart;
    }
    if (parts & SaveRegisters) {
        *out++ = miscOutput;
        *out++ = sequencerIndex;
        put(sequencer, SequencerRegisters);
        *out++ = crtcIndex;
        put(crtc, CrtcRegisters);
        *out++ = graphicsIndex;
        put(graphics, GraphicsRegisters);
        *out++ = attributeIndex;
        *out++ = attributeExpectsIndex ? 1 : 0;
        put(attribute, AttributeRegisters);
        *out++ = mode;
        for (int plane = 0; plane < 4; ++plane) *out++ = static_cast<std::uint8_t>(latches >> (8 * plane));
    }
    if (parts & SaveDac) {
        put(&dac[0][0], 256 * 3);
        *out++ = pelMask;
        *out++ = dacReadIndex;
        *out++ = dacWriteIndex;
        *out++ = dacReadComponent;
        *out++ = dacWriteComponent;
        *out++ = dacReading ? 1 : 0;
    }
}

void VgaAdapter::State::restoreState(std::uint16_t parts, const std::uint8_t* in) {
    const auto take = [&in](std::uint8_t* bytes, std::size_t count) {
        std::copy(in, in + count, bytes);
        in += count;
    };
    // The mode first, extended or not: setting it gives the geometry and resets the
    // registers, which are then put back as they were saved.
    if (parts & SaveExtended) {
        const auto number = static_cast<std::uint16_t>(in[0] | in[1] << 8);
        if (number != extendedMode) {
            if (number == 0 || !setExtendedMode(number, false)) {
                setMode(static_cast<std::uint8_t>(GraphicsMode640x480 | KeepMemory));
            }
        }
        writeSegmentSelect(in[2]);
        extendedStart = in[3] & ExtendedStartBits;
        in += ExtendedStateBytes;
    }
    if (parts & SaveRegisters) {
        // The mode byte lies after the registers that it would reset.
        const std::uint8_t savedMode = in[RegisterStateBytes - 5];
        if (extendedMode == 0 && savedMode != mode) setMode(static_cast<std::uint8_t>(savedMode | KeepMemory));
        miscOutput = *in++;
        sequencerIndex = *in++;
        take(sequencer, SequencerRegisters);
        crtcIndex = *in++;
        take(crtc, CrtcRegisters);
        graphicsIndex = *in++;
        take(graphics, GraphicsRegisters);
        attributeIndex = *in++;
        attributeExpectsIndex = *in++ != 0;
        take(attribute, AttributeRegisters);
        ++in;  // the mode byte, taken above
        latches = 0;
        for (int plane = 0; plane < 4; ++plane) latches |= static_cast<std::uint32_t>(*in++) << (8 * plane);
        updateWritePath();
        latchStartAddress();
    }
    if (parts & SaveDac) {
        take(&dac[0][0], 256 * 3);
        pelMask = *in++;
        dacReadIndex = *in++;
        dacWriteIndex = *in++;
        dacReadComponent = static_cast<std::uint8_t>(*in++ % 3);
        dacWriteComponent = static_cast<std::uint8_t>(*in++ % 3);
        dacReading = *in++ != 0;
    }
    coloursDirty = frameDirty = true;
}

const std::vector<VgaAdapter::ExtendedMode>& VgaAdapter::extendedModes() const {
    return state_->extendedModes;
}

bool VgaAdapter::setExtendedMode(std::uint16_t number, bool clearMemory) {
    return state_->setExtendedMode(number, clearMemory);
}

std::uint16_t VgaAdapter::extendedMode() const { return state_->extendedMode; }
std::size_t VgaAdapter::savedStateBytes(std::uint16_t parts) { return State::savedStateBytes(parts); }
void VgaAdapter::saveState(std::uint16_t parts, std::uint8_t* out) const { state_->saveState(parts, out); }
void VgaAdapter::restoreState(std::uint16_t parts, const std::uint8_t* in) { state_->restoreState(parts, in); }
std::size_t VgaAdapter::memoryPerPlane() const { return state_->planeWords; }
int VgaAdapter::monitorWidth() const { return state_->monitorWidth; }
int VgaAdapter::monitorHeight() const { return state_->monitorHeight; }

}  // namespace pc

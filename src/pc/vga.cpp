// The VGA adapter's registers, its video memory and what its BIOS does to them.
//
// Video memory is four planes of 64 KiB behind the window at A000h. The CPU never sees
// the planes directly: every read goes through the latches and Read Map Select (or the
// colour compare of read mode 1), and every write through the graphics controller, which
// makes four plane bytes of one CPU byte (rotation, set/reset, the logical function and
// the bit mask over the latches) and stores them in the planes that the sequencer's map
// mask enables. The controller's registers are turned into 32-bit words, one byte a
// plane, whenever they are written, and the planes themselves are stored as such words
// (vga_state.h), so that a byte write costs a few word operations and one store; block
// writes and fills in the plain state are vector copies.
//
// The rendering of the visible frame is in vga_render.cpp.
#include "pc/vga.h"

#include <algorithm>
#include <cstring>

#include "pc/vga_state.h"

namespace pc {

using namespace vga;

namespace {

// Ports. The registers that the rendering reads as well (the attribute controller's
// colour registers, the cursor location, the mode numbers) are named in vga_state.h.
constexpr std::uint16_t AttributeAddressPort = 0x3C0;    // write: index then data; read: index
constexpr std::uint16_t AttributeDataReadPort = 0x3C1;   // read: the indexed register
constexpr std::uint16_t MiscOutputWritePort = 0x3C2;     // write: misc output; read: status 0
constexpr std::uint16_t SequencerIndexPort = 0x3C4;
constexpr std::uint16_t SequencerDataPort = 0x3C5;
constexpr std::uint16_t PelMaskPort = 0x3C6;
constexpr std::uint16_t DacReadIndexPort = 0x3C7;        // write: read index; read: DAC state
constexpr std::uint16_t DacWriteIndexPort = 0x3C8;
constexpr std::uint16_t DacDataPort = 0x3C9;
constexpr std::uint16_t FeatureControlReadPort = 0x3CA;
constexpr std::uint16_t MiscOutputReadPort = 0x3CC;
constexpr std::uint16_t SegmentSelectPort = 0x3CD;       // the extended card's CPU windows
constexpr std::uint16_t GraphicsIndexPort = 0x3CE;
constexpr std::uint16_t GraphicsDataPort = 0x3CF;
constexpr std::uint16_t CrtcIndexPort = 0x3D4;
constexpr std::uint16_t CrtcDataPort = 0x3D5;
constexpr std::uint16_t InputStatus1Port = 0x3DA;

// Sequencer registers.
constexpr int SequencerMapMask = 0x02;

// Graphics controller registers.
constexpr int GraphicsSetReset = 0x00;
constexpr int GraphicsEnableSetReset = 0x01;
constexpr int GraphicsColourCompare = 0x02;
constexpr int GraphicsDataRotate = 0x03;
constexpr int GraphicsReadMapSelect = 0x04;
constexpr int GraphicsModeRegister = 0x05;
constexpr int GraphicsMiscellaneous = 0x06;
constexpr int GraphicsColourDontCare = 0x07;
constexpr int GraphicsBitMask = 0x08;

// CRTC registers.
constexpr int CrtcOverflow = 0x07;
constexpr int CrtcStartAddressHigh = 0x0C;
constexpr int CrtcStartAddressLow = 0x0D;
constexpr int CrtcVerticalRetraceEnd = 0x11;

// The bits that each register keeps; the others read as 0 whatever was written, as on
// the chips (the same masks as QEMU's VGA). Registers past the end keep nothing.
constexpr std::uint8_t SequencerKeeps[vga::SequencerRegisters] = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
constexpr std::uint8_t GraphicsKeeps[vga::GraphicsRegisters] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03,
                                                                0x7B, 0x0F, 0x0F, 0xFF};
constexpr std::uint8_t AttributeModeKeeps = 0xEF;       // bit 4 is reserved
constexpr std::uint8_t ColourPlaneEnableKeeps = 0x3F;   // bits 4-5 select the video status mux
constexpr std::uint8_t PanningKeeps = 0x0F;
constexpr std::uint8_t ColourSelectKeeps = 0x0F;
constexpr std::uint8_t MiscOutputKeeps = 0xEF;          // bit 4 is reserved
// Bit 7 of the vertical retrace end protects CRTC registers 0 to 7 from writes, all but
// the line compare's bit 8 in bit 4 of the overflow register.
constexpr std::uint8_t ProtectsTiming = 0x80;
constexpr int LastProtectedCrtc = CrtcOverflow;
constexpr std::uint8_t OverflowLineCompareBit = 0x10;

// Bits.
constexpr std::uint8_t PlaneBits = 0x0F;
constexpr std::uint8_t AttributeIndexBits = 0x1F;
constexpr std::uint8_t PaletteEntryBits = 0x3F;
constexpr std::uint8_t RotateCountBits = 0x07;
constexpr std::uint8_t FunctionBits = 0x18;
constexpr int FunctionShift = 3;
constexpr std::uint8_t WriteModeBits = 0x03;
constexpr std::uint8_t ReadModeBit = 0x08;
constexpr std::uint8_t ReadMapBits = 0x03;
constexpr std::uint8_t DacComponentBits = 0x3F;
constexpr std::uint8_t DisplayInactive = 0x01;
constexpr std::uint8_t VerticalRetrace = 0x08;
constexpr std::uint8_t DontClearMemory = 0x80;  // bit 7 of the mode number

// What the video BIOS loads for the two modes.
struct ModeRegisters {
    std::uint8_t miscOutput;
    std::uint8_t sequencer[vga::SequencerRegisters];
    std::uint8_t crtc[vga::CrtcRegisters];
    std::uint8_t graphics[vga::GraphicsRegisters];
    std::uint8_t attribute[vga::AttributeRegisters];
};

// The text mode's map mask is 0Fh rather than the odd/even 03h: this adapter keeps the
// text cells apart from the planes, and the planes stay fully writable at A000h.
constexpr ModeRegisters TextModeRegisters = {
    0x67,
    {0x03, 0x00, 0x0F, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
     0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

constexpr ModeRegisters GraphicsModeRegisters = {
    0xE3,
    {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
     0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
};

// The EGA's 64 colours, which the BIOS puts into the first 64 DAC registers: bits 2, 1, 0
// are red, green and blue at two thirds, bits 5, 4, 3 the same at one third.
std::uint8_t egaComponent(int index, int primaryBit, int secondaryBit) {
    return static_cast<std::uint8_t>(((index >> primaryBit) & 1) * 42 +
                                     ((index >> secondaryBit) & 1) * 21);
}

std::uint32_t applyFunction(vga::LogicalFunction function, std::uint32_t data,
                            std::uint32_t latches) {
    switch (function) {
        case vga::LogicalFunction::Replace: return data;
        case vga::LogicalFunction::And: return data & latches;
        case vga::LogicalFunction::Or: return data | latches;
        case vga::LogicalFunction::Xor: return data ^ latches;
    }
    return data;
}

// Block writes store whole runs of this many words with a fixed count, which the
// compiler turns into vector stores; what is left over goes a word at a time.
constexpr std::size_t StoreRun = 16;

// Stores in the planes of `planes` (FFh in the byte of each) a byte of data in every
// plane, for `count` words from `at`.
void copyToPlanes(std::uint32_t* __restrict at, const std::uint8_t* __restrict data,
                  std::size_t count, std::uint32_t planes) {
    std::size_t i = 0;
    if (planes == 0xFFFFFFFFu) {
        for (; i + StoreRun <= count; i += StoreRun) {
            for (std::size_t k = 0; k < StoreRun; ++k) at[i + k] = vga::inEveryPlane(data[i + k]);
        }
        for (; i < count; ++i) at[i] = vga::inEveryPlane(data[i]);
        return;
    }
    for (; i + StoreRun <= count; i += StoreRun) {
        for (std::size_t k = 0; k < StoreRun; ++k) {
            at[i + k] = (at[i + k] & ~planes) | (vga::inEveryPlane(data[i + k]) & planes);
        }
    }
    for (; i < count; ++i) at[i] = (at[i] & ~planes) | (vga::inEveryPlane(data[i]) & planes);
}

// Stores the same plane bytes in the planes of `planes` for `count` words from `at`.
void fillPlanes(std::uint32_t* __restrict at, std::uint32_t planeBytes, std::size_t count,
                std::uint32_t planes) {
    std::size_t i = 0;
    if (planes == 0xFFFFFFFFu) {
        for (; i + StoreRun <= count; i += StoreRun) {
            for (std::size_t k = 0; k < StoreRun; ++k) at[i + k] = planeBytes;
        }
        for (; i < count; ++i) at[i] = planeBytes;
        return;
    }
    const std::uint32_t stored = planeBytes & planes;
    for (; i + StoreRun <= count; i += StoreRun) {
        for (std::size_t k = 0; k < StoreRun; ++k) at[i + k] = (at[i + k] & ~planes) | stored;
    }
    for (; i < count; ++i) at[i] = (at[i] & ~planes) | stored;
}

// The bytes of one plane, the one at bit `shift` of every word, into `out`.
void copyPlane(const std::uint32_t* __restrict words, int shift, std::uint8_t* __restrict out) {
    for (std::size_t offset = 0; offset < vga::PlaneBytes; offset += StoreRun) {
        for (std::size_t k = 0; k < StoreRun; ++k) {
            out[offset + k] = static_cast<std::uint8_t>(words[offset + k] >> shift);
        }
    }
}

// What an attribute register other than the panning keeps of a byte written to it.
std::uint8_t attributeKeeps(int index) {
    if (index < 16) return PaletteEntryBits;
    switch (index) {
        case AttributeModeControl: return AttributeModeKeeps;
        case AttributeColourPlaneEnable: return ColourPlaneEnableKeeps;
        case AttributeColourSelect: return ColourSelectKeeps;
        default: return 0xFF;  // the overscan colour
    }
}

// The word writers that the adapter gives the bus.
void writePortPairOf(void* device, std::uint16_t port, std::uint16_t value) {
    static_cast<VgaAdapter::State*>(device)->writePortPair(port, value);
}
// The bus hands a device only words whose two ports it decodes; of 3CEh and 3CFh that
// is the word at 3CEh alone.
void writeGraphicsWordOf(void* device, std::uint16_t, std::uint16_t value) {
    static_cast<VgaAdapter::State*>(device)->writeGraphicsWord(value);
}

}  // namespace

VgaAdapter::State::State(PortBus& ports, const VideoCardOptions& options) {
    buildExtendedModes(options);
    planes.reset(new std::uint32_t[planeWords]());
    pixelCapacity = static_cast<std::size_t>(vga::GraphicsWidth) * vga::GraphicsHeight;
    pixels.reset(new std::uint32_t[pixelCapacity]());
    setMode(TextMode);
    auto read = [this](std::uint16_t port) { return readPort(port); };
    auto write = [this](std::uint16_t port, std::uint8_t value) { writePort(port, value); };
    const PortBus::WordWriter writePair{&writePortPairOf, this};
    // The graphics controller's pair has a word writer of its own, so that the word goes
    // straight to the register.
    const PortBus::WordWriter writeGraphics{&writeGraphicsWordOf, this};
    const auto lastControllerPort = static_cast<std::uint16_t>(GraphicsIndexPort - 1);
    controllerPorts =
        ports.add(Device::Vga, AttributeAddressPort, lastControllerPort, read, write, writePair);
    graphicsPorts =
        ports.add(Device::Vga, GraphicsIndexPort, GraphicsDataPort, read, write, writeGraphics);
    crtcPorts = ports.add(Device::Vga, CrtcIndexPort, CrtcDataPort, read, write, writePair);
    statusPort = ports.add(Device::Vga, InputStatus1Port, InputStatus1Port, read, write);
    // Programs read the input status in a loop to wait for the retrace.
    ports.setPollingPort(InputStatus1Port, PortBus::Access::Read);
}

std::uint8_t VgaAdapter::State::readPort(std::uint16_t port) {
    switch (port) {
        case AttributeAddressPort:  // the index with the palette address source
            return attributeIndex;
        case AttributeDataReadPort: {  // the indexed register; the flip-flop stays
            const int index = attributeIndex & AttributeIndexBits;
            return index < vga::AttributeRegisters ? attribute[index] : 0x00;
        }
        case MiscOutputWritePort:  // input status 0: no switch sense, no interrupt
            return 0x00;
        case SequencerIndexPort:
            return sequencerIndex;
        case SequencerDataPort:
            return sequencerIndex < vga::SequencerRegisters ? sequencer[sequencerIndex] : 0x00;
        case PelMaskPort:
            return pelMask;
        case DacReadIndexPort:  // DAC state: 3 after a read index, 0 after a write index
            return dacReading ? 0x03 : 0x00;
        case DacWriteIndexPort:
            return dacWriteIndex;
        case DacDataPort:  // red, green, blue of the read index, then the next register
            return readDac();
        case FeatureControlReadPort:
            return 0x00;
        case MiscOutputReadPort:
            return miscOutput;
        case GraphicsIndexPort:
            return graphicsIndex;
        case GraphicsDataPort:
            return graphicsIndex < vga::GraphicsRegisters ? graphics[graphicsIndex] : 0x00;
        case CrtcIndexPort:
            return crtcIndex;
        case CrtcDataPort:
            return crtcIndex < vga::CrtcRegisters ? crtc[crtcIndex] : readExtendedCrtcRegister(crtcIndex);
        case SegmentSelectPort:  // the read and write windows of the extended card
            return segmentSelect;
        case InputStatus1Port:  // resets the attribute flip-flop; retrace and display toggle
            attributeExpectsIndex = true;
            inputStatus ^= VerticalRetrace | DisplayInactive;
            return inputStatus;
        default:
            return 0xFF;
    }
}

void VgaAdapter::State::writePort(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case AttributeAddressPort:  // index and data alternate, as the flip-flop says
            writeAttribute(value);
            return;
        case MiscOutputWritePort:  // clock, sync polarity and I/O address select; stored
            miscOutput = value & MiscOutputKeeps;
            return;
        case SequencerIndexPort:
            sequencerIndex = value & 0x07;
            return;
        case SequencerDataPort:  // map mask enables planes for writing; the others stored
            if (sequencerIndex >= vga::SequencerRegisters) return;
            sequencer[sequencerIndex] = value & SequencerKeeps[sequencerIndex];
            if (sequencerIndex == SequencerMapMask) setMapMask(value);
            return;
        case PelMaskPort:  // masks the DAC index of every pixel
            pelMask = value;
            coloursDirty = frameDirty = true;
            return;
        case DacReadIndexPort:  // the next register to read, red first
            dacReadIndex = value;
            dacReadComponent = 0;
            dacReading = true;
            return;
        case DacWriteIndexPort:  // the next register to write, red first
            dacWriteIndex = value;
            dacWriteComponent = 0;
            dacReading = false;
            return;
        case DacDataPort:  // red, green, blue of the write index, then the next register
            writeDac(value);
            return;
        case GraphicsIndexPort:
            graphicsIndex = value & 0x0F;
            return;
        case GraphicsDataPort:
            writeGraphicsRegister(graphicsIndex, value);
            return;
        case CrtcIndexPort:  // six bits: the extended registers lie above the VGA's 25
            crtcIndex = value & 0x3F;
            return;
        case CrtcDataPort:
            writeCrtcRegister(crtcIndex, value);
            return;
        case SegmentSelectPort:  // moves the CPU's windows over the planes
            writeSegmentSelect(value);
            return;
        case InputStatus1Port:  // feature control on a colour adapter; nothing to do
        default:
            return;
    }
}

void VgaAdapter::State::writePortPair(std::uint16_t port, std::uint16_t value) {
    writePort(port, static_cast<std::uint8_t>(value));
    writePort(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

// An index and its data in one: drawing a 4-bit page sets the set/reset colour and the
// bit mask this way for every pixel, so those two are taken here with a store or two.
void VgaAdapter::State::writeGraphicsWord(std::uint16_t value) {
    const int index = value & 0x0F;
    const auto data = static_cast<std::uint8_t>(value >> 8);
    graphicsIndex = static_cast<std::uint8_t>(index);
    if (index == GraphicsSetReset) {
        const std::uint8_t colour = data & GraphicsKeeps[GraphicsSetReset];
        graphics[GraphicsSetReset] = colour;
        setResetPlanes = vga::planeBitsToBytes(colour);
        return;
    }
    if (index == GraphicsBitMask) {
        graphics[GraphicsBitMask] = data;
        bitMaskPlanes = vga::inEveryPlane(data);
        return;
    }
    writeGraphicsRegister(index, data);
}

void VgaAdapter::State::writeAttribute(std::uint8_t value) {
    if (attributeExpectsIndex) {
        attributeExpectsIndex = false;
        if ((value ^ attributeIndex) & PaletteAddressSource) frameDirty = true;
        attributeIndex = value & (AttributeIndexBits | PaletteAddressSource);
        return;
    }
    attributeExpectsIndex = true;
    const int index = attributeIndex & AttributeIndexBits;
    if (index >= vga::AttributeRegisters) return;
    if (index == AttributeHorizontalPanning) {  // moves the picture, leaves the colours
        // Set in the retrace, as the observer waits for one when needed.
        if (panningObserver) panningObserver();
        const std::uint8_t panning = value & PanningKeeps;
        if (panning != attribute[index]) frameDirty = true;
        attribute[index] = panning;
        return;
    }
    attribute[index] = value & attributeKeeps(index);
    coloursDirty = frameDirty = true;
}

std::uint8_t VgaAdapter::State::readDac() {
    const std::uint8_t value = dac[dacReadIndex][dacReadComponent];
    if (++dacReadComponent == 3) {
        dacReadComponent = 0;
        ++dacReadIndex;
    }
    return value;
}

void VgaAdapter::State::writeDac(std::uint8_t value) {
    dac[dacWriteIndex][dacWriteComponent] = value & DacComponentBits;
    coloursDirty = frameDirty = true;
    if (++dacWriteComponent == 3) {
        dacWriteComponent = 0;
        ++dacWriteIndex;
    }
}

void VgaAdapter::State::writeGraphicsRegister(int index, std::uint8_t value) {
    if (index >= vga::GraphicsRegisters) return;
    graphics[index] = value & GraphicsKeeps[index];
    // Each register updates only its own part of the write path.
    switch (index) {
        case GraphicsSetReset:  // the colour that set/reset writes, a bit a plane
            setResetPlanes = vga::planeBitsToBytes(value & PlaneBits);
            return;
        case GraphicsEnableSetReset:  // the planes that take set/reset instead of the data
            enableSetResetPlanes = vga::planeBitsToBytes(value & PlaneBits);
            return;
        case GraphicsColourCompare:  // the colour that read mode 1 looks for
            colourComparePlanes = vga::planeBitsToBytes(value & PlaneBits);
            return;
        case GraphicsDataRotate:  // rotation of the CPU byte and the logical function
            rotateCount = value & RotateCountBits;
            function = static_cast<vga::LogicalFunction>((value & FunctionBits) >> FunctionShift);
            break;
        case GraphicsReadMapSelect:  // the plane that read mode 0 returns
            readMapShift = static_cast<std::uint8_t>(8 * (value & ReadMapBits));
            return;
        case GraphicsModeRegister:  // write mode in bits 0-1, read mode in bit 3
            writeMode = value & WriteModeBits;
            readMode = (value & ReadModeBit) ? 1 : 0;
            break;
        case GraphicsColourDontCare:  // the planes that read mode 1 compares
            colourDontCarePlanes = vga::planeBitsToBytes(value & PlaneBits);
            return;
        case GraphicsBitMask:  // bits taken from the data; the others from the latches
            bitMaskPlanes = vga::inEveryPlane(value);
            return;
        case GraphicsMiscellaneous:  // memory map and graphics/text; stored
        default:
            return;
    }
    replaceWrites = writeMode == 0 && function == vga::LogicalFunction::Replace;
    quickWrites = false;
}

void VgaAdapter::State::writeCrtcRegister(int index, std::uint8_t value) {
    if (index >= vga::CrtcRegisters) {
        writeExtendedCrtcRegister(index, value);
        return;
    }
    if (index <= LastProtectedCrtc && (crtc[CrtcVerticalRetraceEnd] & ProtectsTiming)) {
        if (index == CrtcOverflow) {
            crtc[CrtcOverflow] = static_cast<std::uint8_t>((crtc[CrtcOverflow] & ~OverflowLineCompareBit) |
                                                           (value & OverflowLineCompareBit));
        }
        return;
    }
    crtc[index] = value;
    switch (index) {
        case CrtcStartAddressHigh:  // high byte of the plane offset of the top-left corner
            return;
        case CrtcStartAddressLow:  // low byte, written second: the address is complete
            // The screen takes the new address at the retrace, which the observer waits for.
            if (startAddressObserver) startAddressObserver();
            latchStartAddress();
            return;
        case CrtcCursorLocationHigh:  // the text cursor's cell, high byte
        case CrtcCursorLocationLow:  // and low byte
            frameDirty = true;
            return;
        default:  // timing and geometry; stored, the frame follows the mode set
            return;
    }
}

void VgaAdapter::State::updateWritePath() {
    for (int index = 0; index < vga::GraphicsRegisters; ++index) writeGraphicsRegister(index, graphics[index]);
    setMapMask(sequencer[SequencerMapMask]);
}

void VgaAdapter::State::setMapMask(std::uint8_t value) {
    mapMask = value & PlaneBits;
    mapMaskPlanes = vga::planeBitsToBytes(mapMask);
}

bool VgaAdapter::State::plainWrites() const {
    return replaceWrites && enableSetResetPlanes == 0 && bitMaskPlanes == 0xFFFFFFFFu &&
           rotateCount == 0;
}

std::uint32_t VgaAdapter::State::combinedPlaneBytesFor(std::uint8_t value) const {
    switch (writeMode) {
        case 0: {  // rotated data or set/reset, the function, then the bit mask
            std::uint32_t data = vga::inEveryPlane(vga::rotateRight(value, rotateCount));
            data = data ^ ((data ^ setResetPlanes) & enableSetResetPlanes);
            data = applyFunction(function, data, latches);
            return (data & bitMaskPlanes) | (latches & ~bitMaskPlanes);
        }
        case 1:  // the latches as they are, for copies inside video memory
            return latches;
        case 2: {  // the low four data bits as a colour, the function, then the bit mask
            const std::uint32_t data =
                applyFunction(function, vga::planeBitsToBytes(value & PlaneBits), latches);
            return (data & bitMaskPlanes) | (latches & ~bitMaskPlanes);
        }
        default: {  // 3: set/reset as the colour, the rotated data ANDed into the bit mask
            const std::uint32_t mask =
                vga::inEveryPlane(vga::rotateRight(value, rotateCount)) & bitMaskPlanes;
            const std::uint32_t data = applyFunction(function, setResetPlanes, latches);
            return (data & mask) | (latches & ~mask);
        }
    }
}

void VgaAdapter::State::writeWithBookkeeping(std::uint16_t offset, std::uint8_t value) {
    noteWrite(offset, 1);
    storePlaneBytes(offset, planeBytesFor(value));
    quickWrites = frameDirty && replaceWrites;
}

// Only a write that lands on the visible screen of the graphics mode changes the frame;
// the program draws into the rest of the ring before it scrolls there. A panned picture
// ends its last line with the byte after the screen, which then counts too.
void VgaAdapter::State::noteWrite(std::uint16_t offset, std::size_t count) {
    if (frameDirty || mode != GraphicsMode640x480 || mapMask == 0 || count == 0) return;
    const std::size_t ring = static_cast<std::size_t>(scanWrap) + 1;
    const std::size_t fromStart = (writeBase + offset - startAddress) & scanWrap;
    const bool panned = (attribute[AttributeHorizontalPanning] & PanningBits) != 0;
    const std::size_t shown = visibleBytes() + (panned ? 1 : 0);
    if (fromStart < shown || fromStart + count > ring) frameDirty = true;
}

void VgaAdapter::State::setMode(std::uint8_t modeNumber) {
    const std::uint8_t number = modeNumber & ~DontClearMemory;
    if (number != TextMode && number != GraphicsMode640x480) return;  // as a BIOS ignores it
    const ModeRegisters& registers = number == TextMode ? TextModeRegisters : GraphicsModeRegisters;
    mode = number;
    miscOutput = registers.miscOutput;
    std::copy(std::begin(registers.sequencer), std::end(registers.sequencer), sequencer);
    std::copy(std::begin(registers.crtc), std::end(registers.crtc), crtc);
    std::copy(std::begin(registers.graphics), std::end(registers.graphics), graphics);
    std::copy(std::begin(registers.attribute), std::end(registers.attribute), attribute);
    sequencerIndex = graphicsIndex = crtcIndex = 0;
    attributeIndex = PaletteAddressSource;
    attributeExpectsIndex = true;
    latches = 0;
    startAddress = 0;
    extendedMode = 0;
    segmentSelect = extendedStart = 0;
    readBase = writeBase = 0;
    width = vga::GraphicsWidth;
    height = vga::GraphicsHeight;
    bytesPerLine = vga::GraphicsBytesPerLine;
    scanWrap = vga::PlaneBytes - 1;
    updateWritePath();

    pelMask = 0xFF;
    for (int index = 0; index < 256; ++index) {
        dac[index][0] = index < 64 ? egaComponent(index, 2, 5) : 0;
        dac[index][1] = index < 64 ? egaComponent(index, 1, 4) : 0;
        dac[index][2] = index < 64 ? egaComponent(index, 0, 3) : 0;
    }
    dacReadIndex = dacWriteIndex = dacReadComponent = dacWriteComponent = 0;
    dacReading = false;

    if (!(modeNumber & DontClearMemory)) {
        clearPlanes();
        for (std::size_t cell = 0; cell < vga::TextBytes; cell += 2) {
            text[cell] = ' ';
            text[cell + 1] = 0x07;
        }
    }
    coloursDirty = frameDirty = true;
}

VgaAdapter::VgaAdapter(PortBus& ports, const VideoCardOptions& options)
    : state_(new State(ports, options)) {}
VgaAdapter::~VgaAdapter() { delete state_; }

std::uint8_t VgaAdapter::readMemory(std::uint16_t offset) { return state_->read(offset); }

void VgaAdapter::writeMemory(std::uint16_t offset, std::uint8_t value) { state_->write(offset, value); }

void VgaAdapter::writeMemoryBlock(std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
    State& s = *state_;
    if (count == 0) return;
    s.noteWrite(offset, count);
    if (!s.plainWrites()) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::uint16_t>(offset + i);
            s.storePlaneBytes(at, s.planeBytesFor(data[i]));
        }
        return;
    }
    // Bytes that a longer block writes first are overwritten by its last 64 KiB.
    if (count > vga::PlaneBytes) {
        offset = static_cast<std::uint16_t>(offset + (count - vga::PlaneBytes));
        data += count - vga::PlaneBytes;
        count = vga::PlaneBytes;
    }
    std::uint32_t* window = s.planes.get() + s.writeBase;
    const std::size_t first = std::min(count, vga::PlaneBytes - offset);
    copyToPlanes(window + offset, data, first, s.mapMaskPlanes);
    copyToPlanes(window, data + first, count - first, s.mapMaskPlanes);
}

void VgaAdapter::fillMemory(std::uint16_t offset, std::uint8_t value, std::size_t count) {
    State& s = *state_;
    if (count == 0) return;
    s.noteWrite(offset, count);
    // Every byte of the fill makes the same plane bytes: the latches do not change.
    const std::uint32_t planeBytes =
        s.plainWrites() ? vga::inEveryPlane(value) : s.planeBytesFor(value);
    count = std::min(count, vga::PlaneBytes);
    std::uint32_t* window = s.planes.get() + s.writeBase;
    const std::size_t first = std::min(count, vga::PlaneBytes - offset);
    fillPlanes(window + offset, planeBytes, first, s.mapMaskPlanes);
    fillPlanes(window, planeBytes, count - first, s.mapMaskPlanes);
}

void VgaAdapter::setMode(std::uint8_t mode) { state_->setMode(mode); }
std::uint8_t VgaAdapter::mode() const { return state_->mode; }

void VgaAdapter::setPaletteRegister(int index, std::uint8_t value) {
    state_->attribute[index & PlaneBits] = value & PaletteEntryBits;
    state_->coloursDirty = state_->frameDirty = true;
}

void VgaAdapter::setBorder(std::uint8_t colour) {
    state_->attribute[AttributeOverscan] = colour;
    state_->coloursDirty = state_->frameDirty = true;
}

void VgaAdapter::setDac(int index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t* entry = state_->dac[index & 0xFF];
    entry[0] = red & DacComponentBits;
    entry[1] = green & DacComponentBits;
    entry[2] = blue & DacComponentBits;
    state_->coloursDirty = state_->frameDirty = true;
}

std::uint8_t* VgaAdapter::textCells() { return state_->text; }

void VgaAdapter::setCursor(int column, int row) {
    column = std::clamp(column, 0, vga::TextColumns - 1);
    row = std::clamp(row, 0, vga::TextRows - 1);
    const int location = row * vga::TextColumns + column;
    state_->crtc[CrtcCursorLocationHigh] = static_cast<std::uint8_t>(location >> 8);
    state_->crtc[CrtcCursorLocationLow] = static_cast<std::uint8_t>(location);
    state_->frameDirty = true;
}

void VgaAdapter::setStartAddressObserver(std::function<void()> observer) {
    state_->startAddressObserver = std::move(observer);
}

void VgaAdapter::setPanningObserver(std::function<void()> observer) {
    state_->panningObserver = std::move(observer);
}

std::uint8_t VgaAdapter::planeByte(int plane, std::uint16_t offset) const {
    return static_cast<std::uint8_t>(state_->planes[offset] >> (8 * (plane & 3)));
}

std::uint8_t VgaAdapter::planeByteAt(int plane, std::uint32_t address) const {
    const std::uint32_t word = state_->planes[address & (state_->planeWords - 1)];
    return static_cast<std::uint8_t>(word >> (8 * (plane & 3)));
}

std::vector<std::uint8_t> VgaAdapter::planeCopy(int plane) const {
    std::vector<std::uint8_t> bytes(vga::PlaneBytes);
    copyPlane(state_->planes.get(), 8 * (plane & 3), bytes.data());
    return bytes;
}

std::uint32_t VgaAdapter::latches() const { return state_->latches; }
std::uint16_t VgaAdapter::startAddress() const { return static_cast<std::uint16_t>(state_->startAddress); }
std::uint32_t VgaAdapter::displayStart() const { return state_->startAddress; }
int VgaAdapter::pixelPanning() const { return state_->pixelPanning(); }
std::uint8_t VgaAdapter::paletteRegister(int index) const { return state_->attribute[index & PlaneBits]; }
std::uint8_t VgaAdapter::border() const { return state_->attribute[AttributeOverscan]; }

void VgaAdapter::dac(int index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const {
    const std::uint8_t* entry = state_->dac[index & 0xFF];
    red = entry[0];
    green = entry[1];
    blue = entry[2];
}

bool VgaAdapter::frameChanged() const {
    return state_->frameDirty || (state_->mode == TextMode && state_->textChanged());
}

const Frame& VgaAdapter::render() { return state_->render(); }

}  // namespace pc

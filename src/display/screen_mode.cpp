// Finding the screen through the VESA BIOS: the controller's list of modes, each mode's
// information, and the monitor's preferred size from its EDID block. Only planar modes
// of 16 colours with a readable and writable window A of 64 KiB at A000h will do: they
// are drawn as mode 12h is, a bank of the planes at a time.
#include "display/screen_mode.h"

#include <array>
#include <cstring>

#include "app/czech_text.h"
#include "app/report.h"
#include "codepage/kamenicky.h"
#include "pc/bios_calls.h"
#include "pc/memory_calls.h"

namespace kavin {

namespace {

constexpr std::uint16_t Success = 0x004F;
constexpr std::size_t InfoBlockBytes = 512;
constexpr std::size_t ModeListAt = 14;
constexpr std::size_t TotalMemoryAt = 18;
constexpr std::size_t EdidBytes = 128;
constexpr std::uint16_t EndOfModeList = 0xFFFF;
constexpr std::size_t MostModes = 64;

// What a mode must be.
constexpr std::uint16_t ModeSupported = 0x0001;
constexpr std::uint16_t ModeGraphics = 0x0010;
constexpr std::uint8_t WindowUsable = 0x07;  // exists, readable, writable
constexpr std::uint16_t WindowKilobytes = 64;
constexpr std::uint16_t WindowSegment = 0xA000;
constexpr std::uint8_t PlanarMemoryModel = 3;

const char* HighestResolution = "nejvyšší"_kam;

std::uint16_t word(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

struct CardMode {
    std::uint16_t number = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// What the card says of itself and of its monitor.
struct Card {
    std::array<CardMode, MostModes> modes{};
    std::size_t modeCount = 0;
    std::uint32_t memoryPerPlane = 0;
    std::uint16_t monitorWidth = 0;   // 0 when no monitor answers
    std::uint16_t monitorHeight = 0;
};

// A block of conventional memory for the BIOS's answers, given back when done.
class AnswerBlock {
public:
    AnswerBlock() : block_(pc::conventionalAlloc(InfoBlockBytes)) {}
    ~AnswerBlock() { pc::conventionalFree(block_); }
    AnswerBlock(const AnswerBlock&) = delete;
    AnswerBlock& operator=(const AnswerBlock&) = delete;

    bool usable() const { return block_.data != nullptr; }
    std::uint8_t* data() { return block_.data; }
    pc::VbeRegisters registersFor(std::uint16_t function) const {
        pc::VbeRegisters registers;
        registers.ax = function;
        registers.es = static_cast<std::uint16_t>(block_.physical >> 4);
        registers.di = static_cast<std::uint16_t>(block_.physical & 0x0F);
        return registers;
    }
    // The byte that a far pointer of an answer leads to, or none outside the block.
    const std::uint8_t* follow(const std::uint8_t* pointer, std::size_t bytes) const {
        const std::uint32_t physical = word(pointer + 2) * 16u + word(pointer);
        if (physical < block_.physical || physical + bytes > block_.physical + InfoBlockBytes) return nullptr;
        return block_.data + (physical - block_.physical);
    }

private:
    pc::ConventionalBlock block_;
};

bool usableMode(const std::uint8_t* info) {
    const std::uint16_t attributes = word(info);
    return (attributes & (ModeSupported | ModeGraphics)) == (ModeSupported | ModeGraphics) &&
           (info[2] & WindowUsable) == WindowUsable && word(info + 4) == WindowKilobytes &&
           word(info + 6) == WindowKilobytes && word(info + 8) == WindowSegment && info[24] == 4 &&
           info[25] == 4 && info[27] == PlanarMemoryModel && word(info + 16) * 8 == word(info + 18) &&
           word(info + 18) % 8 == 0 && word(info + 18) > 0 && word(info + 20) >= 8;
}

// The monitor's preferred size from the first detailed timing of its EDID block.
void readMonitor(AnswerBlock& answer, Card& card) {
    pc::VbeRegisters registers = answer.registersFor(0x4F15);
    registers.bx = 0x0001;
    std::memset(answer.data(), 0, EdidBytes);
    pc::int10Vbe(registers);
    if (registers.ax != Success) return;
    const std::uint8_t* edid = answer.data();
    constexpr std::uint8_t Header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < EdidBytes; ++i) sum = static_cast<std::uint8_t>(sum + edid[i]);
    if (std::memcmp(edid, Header, sizeof Header) != 0 || sum != 0) return;
    const std::uint8_t* timing = edid + 54;
    if (word(timing) == 0) return;  // not a timing
    card.monitorWidth = static_cast<std::uint16_t>(timing[2] | (timing[4] & 0xF0) << 4);
    card.monitorHeight = static_cast<std::uint16_t>(timing[5] | (timing[7] & 0xF0) << 4);
}

// The card's usable modes; none when there is no VESA BIOS.
Card readCard() {
    Card card;
    AnswerBlock answer;
    if (!answer.usable()) return card;
    std::memset(answer.data(), 0, InfoBlockBytes);
    std::memcpy(answer.data(), "VBE2", 4);
    pc::VbeRegisters registers = answer.registersFor(0x4F00);
    pc::int10Vbe(registers);
    if (registers.ax != Success || std::memcmp(answer.data(), "VESA", 4) != 0) return card;
    card.memoryPerPlane = static_cast<std::uint32_t>(word(answer.data() + TotalMemoryAt)) * 65536u / 4u;

    // The list may lie in the block itself; it is copied before the next call.
    std::array<std::uint16_t, MostModes> numbers{};
    std::size_t count = 0;
    const std::uint8_t* list = answer.follow(answer.data() + ModeListAt, 2);
    for (; list != nullptr && count < MostModes; list += 2) {
        if (list + 2 > answer.data() + InfoBlockBytes) break;
        const std::uint16_t number = word(list);
        if (number == EndOfModeList) break;
        numbers[count++] = number;
    }
    for (std::size_t i = 0; i < count; ++i) {
        registers = answer.registersFor(0x4F01);
        registers.cx = numbers[i];
        pc::int10Vbe(registers);
        if (registers.ax != Success || !usableMode(answer.data())) continue;
        const std::uint32_t bytes = static_cast<std::uint32_t>(word(answer.data() + 16)) * word(answer.data() + 20);
        if (bytes > card.memoryPerPlane) continue;
        card.modes[card.modeCount++] = {numbers[i], word(answer.data() + 18), word(answer.data() + 20)};
    }
    readMonitor(answer, card);
    return card;
}

// The ring of a VESA mode: the whole plane, whose size the card's memory tells; the
// card's address counter wraps there, so it must be a power of two of whole windows. It
// holds the screen and the row below it, which a glide finer than a row shows in part.
bool ringFor(const Card& card, ScreenMode& mode) {
    const std::uint32_t ring = card.memoryPerPlane;
    if (ring < 65536 || (ring & (ring - 1)) != 0) return false;
    if (static_cast<std::uint64_t>(mode.width / 8) * (mode.height + 8u) > ring) return false;
    mode.ringBytes = ring;
    return true;
}

}  // namespace

bool parseResolution(const char* text, std::uint16_t& width, std::uint16_t& height) {
    if (text == nullptr) return false;
    unsigned long sizes[2] = {0, 0};
    const char* at = text;
    for (int part = 0; part < 2; ++part) {
        while (*at == ' ') ++at;
        if (*at < '0' || *at > '9') return false;
        while (*at >= '0' && *at <= '9') {
            sizes[part] = sizes[part] * 10 + static_cast<unsigned long>(*at - '0');
            if (sizes[part] > 0xFFFF) return false;
            ++at;
        }
        while (*at == ' ') ++at;
        if (part == 0) {
            if (*at != 'x' && *at != 'X') return false;
            ++at;
        }
    }
    if (*at != '\0' || sizes[0] == 0 || sizes[1] == 0) return false;
    width = static_cast<std::uint16_t>(sizes[0]);
    height = static_cast<std::uint16_t>(sizes[1]);
    return true;
}

ScreenMode chooseScreenMode(const char* resolution) {
    const ScreenMode standard;
    if (resolution == nullptr || resolution[0] == '\0') return standard;
    const bool highest = kamEqualIgnoringCase(resolution, HighestResolution);
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    if (!highest && !parseResolution(resolution, width, height)) {
        reportError("Neznámé rozlišení %s. Obrazovka bude mít 640x480 bodů."_kam, resolution);
        return standard;
    }
    if (!highest && width == standard.width && height == standard.height) return standard;
    // A monitor's size of an odd width (1366 x 768) is met by the card's mode of whole
    // bytes and cells (1360 x 768).
    width = static_cast<std::uint16_t>(width / 8 * 8);
    height = static_cast<std::uint16_t>(height / 8 * 8);

    const Card card = readCard();
    if (highest && card.monitorWidth == 0) return standard;
    ScreenMode chosen = standard;
    for (std::size_t i = 0; i < card.modeCount; ++i) {
        const CardMode& mode = card.modes[i];
        if (highest) {
            const bool fits = mode.width <= card.monitorWidth && mode.height <= card.monitorHeight;
            const bool larger = static_cast<std::uint32_t>(mode.width) * mode.height >
                                static_cast<std::uint32_t>(chosen.width) * chosen.height;
            if (!fits || !larger) continue;
        } else if (mode.width != width || mode.height != height) {
            continue;
        }
        ScreenMode candidate{mode.number, mode.width, mode.height, 0};
        if (ringFor(card, candidate)) chosen = candidate;
        if (!highest) break;
    }
    if (!highest && !chosen.extended()) {
        reportError("Rozlišení %s karta nebo monitor nenabízí. Obrazovka bude mít 640x480 bodů."_kam, resolution);
    }
    return chosen;
}

}  // namespace kavin

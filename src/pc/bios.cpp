#include "pc/bios.h"

#include <cmath>
#include <limits>

#include "pc/machine.h"

namespace pc {

namespace {
constexpr std::uint16_t ModeByte = 0x49;
constexpr std::uint16_t CrtcPortWord = 0x63;
constexpr std::uint16_t CrtcPort = 0x3D4;
constexpr std::uint16_t EscKey = 0x011B;
constexpr double TicksPerSecond = 1193182.0 / 65536.0;
}  // namespace

Bios::Bios(Machine& machine) : machine_(machine) {
    dataArea_[ModeByte] = 0x03;
    dataArea_[CrtcPortWord] = CrtcPort & 0xFF;
    dataArea_[CrtcPortWord + 1] = CrtcPort >> 8;
}

bool Bios::pushKey(std::uint16_t keyWord) {
    if (static_cast<int>(keys_.size()) >= KeyboardBufferSize) return false;
    keys_.push_back(keyWord);
    return true;
}

std::uint16_t Bios::readKey() {
    while (keys_.empty()) {
        if (machine_.shuttingDown()) return EscKey;
        machine_.poll(host::PollKind::Keyboard);
    }
    machine_.noteActivity();
    const std::uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

bool Bios::peekKey(std::uint16_t& keyWord) {
    if (keys_.empty()) machine_.poll(host::PollKind::Keyboard);
    if (keys_.empty()) {
        if (!machine_.shuttingDown()) return false;
        keyWord = EscKey;
        return true;
    }
    keyWord = keys_.front();
    return true;
}

std::uint32_t Bios::tickCount() {
    machine_.poll(host::PollKind::Clock);
    return static_cast<std::uint32_t>(machine_.now() * TicksPerSecond);
}

double Bios::nextTickTime() {
    // Computed from the count itself, so that waiting until this time is sure to make the
    // count grow, whatever the rounding of the division.
    const double ticks = std::floor(machine_.now() * TicksPerSecond);
    double time = (ticks + 1.0) / TicksPerSecond;
    while (std::floor(time * TicksPerSecond) < ticks + 1.0) {
        time = std::nextafter(time, std::numeric_limits<double>::infinity());
    }
    return time;
}

void Bios::setVideoMode(std::uint8_t mode) {
    machine_.noteActivity();
    machine_.vga.setMode(mode);
    dataArea_[ModeByte] = machine_.vga.mode();
}

void Bios::setAllPaletteRegisters(const std::uint8_t registers[17]) {
    machine_.noteActivity();
    for (int i = 0; i < 16; ++i) machine_.vga.setPaletteRegister(i, registers[i]);
    machine_.vga.setBorder(registers[16]);
}

void Bios::setDacBlock(int first, int count, const std::uint8_t* triples) {
    machine_.noteActivity();
    for (int i = 0; i < count; ++i) {
        machine_.vga.setDac((first + i) & 0xFF, triples[3 * i], triples[3 * i + 1],
                            triples[3 * i + 2]);
    }
}

std::uint8_t Bios::dataByte(std::uint16_t offset) const { return dataArea_[offset & 0xFF]; }

std::uint16_t Bios::dataWord(std::uint16_t offset) const {
    return static_cast<std::uint16_t>(dataArea_[offset & 0xFF] |
                                      (dataArea_[(offset + 1) & 0xFF] << 8));
}

std::uint16_t int16ReadKey() { return machine().bios.readKey(); }
bool int16PeekKey(std::uint16_t& keyWord) { return machine().bios.peekKey(keyWord); }
std::uint8_t int16ShiftState() {
    machine().pumpEvents();
    return machine().bios.shiftState();
}
std::uint32_t biosTickCount() { return machine().bios.tickCount(); }
void int10SetMode(std::uint8_t mode) { machine().bios.setVideoMode(mode); }
void int10SetAllPaletteRegisters(const std::uint8_t registers[17]) {
    machine().bios.setAllPaletteRegisters(registers);
}
void int10SetDacBlock(int first, int count, const std::uint8_t* triples) {
    machine().bios.setDacBlock(first, count, triples);
}
std::uint8_t biosDataByte(std::uint16_t offset) { return machine().bios.dataByte(offset); }
std::uint16_t biosDataWord(std::uint16_t offset) { return machine().bios.dataWord(offset); }

}  // namespace pc

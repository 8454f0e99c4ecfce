// Placeholder until the adapter is modelled.
#include "pc/vga.h"

#include <cstring>
#include <vector>

#include "pc/machine.h"

namespace pc {

struct VgaAdapter::State {
    std::vector<std::uint8_t> planes = std::vector<std::uint8_t>(4 * 65536);
    std::uint8_t text[80 * 25 * 2] = {};
    std::uint8_t mode = 3;
    std::function<void()> observer;
};

VgaAdapter::VgaAdapter(PortBus&) : state_(new State) {}
VgaAdapter::~VgaAdapter() { delete state_; }
std::uint8_t VgaAdapter::readMemory(std::uint16_t offset) { return state_->planes[offset]; }
void VgaAdapter::writeMemory(std::uint16_t offset, std::uint8_t value) {
    for (int p = 0; p < 4; ++p) state_->planes[p * 65536 + offset] = value;
}
void VgaAdapter::writeMemoryBlock(std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) writeMemory(static_cast<std::uint16_t>(offset + i), data[i]);
}
void VgaAdapter::fillMemory(std::uint16_t offset, std::uint8_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) writeMemory(static_cast<std::uint16_t>(offset + i), value);
}
void VgaAdapter::setMode(std::uint8_t mode) { state_->mode = mode; }
std::uint8_t VgaAdapter::mode() const { return state_->mode; }
void VgaAdapter::setPaletteRegister(int, std::uint8_t) {}
void VgaAdapter::setBorder(std::uint8_t) {}
void VgaAdapter::setDac(int, std::uint8_t, std::uint8_t, std::uint8_t) {}
std::uint8_t* VgaAdapter::textCells() { return state_->text; }
void VgaAdapter::setCursor(int, int) {}
void VgaAdapter::setStartAddressObserver(std::function<void()> observer) { state_->observer = std::move(observer); }
const std::uint8_t* VgaAdapter::plane(int index) const { return &state_->planes[index * 65536]; }
std::uint16_t VgaAdapter::startAddress() const { return 0; }
std::uint8_t VgaAdapter::paletteRegister(int) const { return 0; }
std::uint8_t VgaAdapter::border() const { return 0; }
void VgaAdapter::dac(int, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) const { r = g = b = 0; }
bool VgaAdapter::frameChanged() const { return false; }
const host::Frame& VgaAdapter::render() {
    static std::vector<std::uint32_t> pixels(640 * 480);
    static host::Frame frame;
    frame.kind = host::Frame::Kind::Graphics;
    frame.width = 640;
    frame.height = 480;
    frame.pixels = pixels.data();
    return frame;
}

std::uint8_t videoRead(std::uint16_t offset) { return machine().vga.readMemory(offset); }
void videoWrite(std::uint16_t offset, std::uint8_t value) { machine().vga.writeMemory(offset, value); }
void videoWriteBlock(std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
    machine().vga.writeMemoryBlock(offset, data, count);
}
void videoFill(std::uint16_t offset, std::uint8_t value, std::size_t count) {
    machine().vga.fillMemory(offset, value, count);
}

}  // namespace pc

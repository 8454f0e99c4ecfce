// A deliberately plain model of what the VGA adapter does to its planes: the sequencer's
// map mask and the graphics controller's nine registers, one byte and one plane at a
// time, with no precomputed words and no fast paths. Tests drive it beside the real
// adapter and demand the same planes, latches and read values after every step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

class ReferenceVga {
public:
    static constexpr std::size_t PlaneBytes = 65536;

    // The state right after the video BIOS has set mode 12h: planes cleared.
    ReferenceVga();

    // Ports 3C4h/3C5h (sequencer) and 3CEh/3CFh (graphics controller); others ignored.
    void outByte(std::uint16_t port, std::uint8_t value);
    void outWord(std::uint16_t port, std::uint16_t value);
    std::uint8_t inByte(std::uint16_t port) const;

    std::uint8_t read(std::uint16_t offset);
    void write(std::uint16_t offset, std::uint8_t value);

    const std::uint8_t* plane(int index) const { return planes_[index].data(); }
    // Plane p in byte p, as the adapter reports them.
    std::uint32_t latches() const;

private:
    std::uint8_t planeByteFor(int plane, std::uint8_t value) const;

    std::vector<std::uint8_t> planes_[4];
    std::uint8_t latch_[4] = {};
    std::uint8_t sequencerIndex_ = 0;
    std::uint8_t sequencer_[5] = {0x03, 0x01, 0x0F, 0x00, 0x06};
    std::uint8_t graphicsIndex_ = 0;
    std::uint8_t graphics_[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
};

}  // namespace test

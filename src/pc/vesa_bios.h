// The VESA BIOS Extensions of the video card (INT 10h AH=4Fh), version 2.0: what a
// program asks to find and set the card's extended modes and to move its window over
// the larger video memory.
//
//   4F00h  controller information into the 256 bytes at ES:DI (512 when the caller puts
//          "VBE2" there): signature, version, memory, the list of modes
//   4F01h  information on mode CX into the 256 bytes at ES:DI
//   4F02h  sets mode BX (bit 15: keep the memory); VGA modes below 100h too
//   4F03h  the current mode in BX
//   4F04h  state size (DL=0, BX blocks of 64 bytes), save (DL=1) and restore (DL=2) of
//          the parts in CX at ES:BX
//   4F05h  window control: BH=0 sets window BL's position to DX, BH=1 reads it
//   4F15h  display data channel: BL=0 capabilities, BL=1 the monitor's EDID block into
//          ES:DI
//
// AX comes back as 004Fh on success, 014Fh when the call failed, 024Fh when the
// hardware does not support it and 034Fh when it is invalid in the current mode.
// Buffers are in conventional memory, addressed by segment and offset as DOS has them;
// one that does not lie wholly inside it fails the call. The mode list and the OEM
// texts are put into the caller's own block, where VBE 2.0 allows them, so that its
// pointers lead into memory the caller can read.
#pragma once

#include <cstdint>

#include "pc/bios_calls.h"
#include "pc/memory.h"
#include "pc/port_bus.h"
#include "pc/vga.h"

namespace pc {

class VesaBios {
public:
    VesaBios(VgaAdapter& vga, PortBus& ports, ConventionalMemory& memory);
    VesaBios(const VesaBios&) = delete;
    VesaBios& operator=(const VesaBios&) = delete;

    void call(VbeRegisters& registers);

private:
    std::uint16_t controllerInformation(const VbeRegisters& registers);
    std::uint16_t modeInformation(const VbeRegisters& registers);
    std::uint16_t setMode(const VbeRegisters& registers);
    std::uint16_t stateControl(VbeRegisters& registers);
    std::uint16_t windowControl(VbeRegisters& registers);
    std::uint16_t displayDataChannel(VbeRegisters& registers);
    // `bytes` bytes at segment:offset, or none unless they lie in conventional memory.
    std::uint8_t* buffer(std::uint16_t segment, std::uint16_t offset, std::size_t bytes);

    VgaAdapter& vga_;
    PortBus& ports_;
    ConventionalMemory& memory_;
};

}  // namespace pc

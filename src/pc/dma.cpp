// The 8237 DMA controller. The program uses channel 3 for the hand scanner: it masks the
// channel, sets mode 47h, the page, the address and the count through the byte-pointer
// flip-flop, unmasks it, and then polls the current count until it reads FFFFh. The
// other channels behave the same way and are there so that the register file is whole.
#include "pc/dma.h"

namespace pc {

namespace {

// Ports of the controller (00h-0Fh).
constexpr std::uint16_t LastChannelRegisterPort = 0x07;  // 00h-07h: address, count per channel
constexpr std::uint16_t StatusCommandPort = 0x08;        // in: status, out: command
constexpr std::uint16_t RequestPort = 0x09;              // out: software request
constexpr std::uint16_t SingleMaskPort = 0x0A;           // out: mask or unmask one channel
constexpr std::uint16_t ModePort = 0x0B;                 // out: mode of one channel
constexpr std::uint16_t ClearFlipFlopPort = 0x0C;        // out: any value clears the flip-flop
constexpr std::uint16_t MasterClearPort = 0x0D;          // in: temporary register, out: reset
constexpr std::uint16_t ClearMaskPort = 0x0E;            // out: unmask all channels
constexpr std::uint16_t AllMaskPort = 0x0F;              // out: mask bits of all channels
constexpr std::uint16_t FirstControllerPort = 0x00;
constexpr std::uint16_t LastControllerPort = 0x0F;

// Page registers: bits 16 and up of the physical address, one a channel.
constexpr std::uint16_t Channel2PagePort = 0x81;
constexpr std::uint16_t Channel3PagePort = 0x82;
constexpr std::uint16_t Channel1PagePort = 0x83;
constexpr std::uint16_t Channel0PagePort = 0x87;

// Single mask register and mode register: bits 0-1 name the channel.
constexpr std::uint8_t ChannelSelectMask = 0x03;
constexpr std::uint8_t SingleMaskSetBit = 0x04;

// Mode register.
constexpr std::uint8_t TransferTypeMask = 0x0C;
constexpr std::uint8_t TransferVerify = 0x00;
constexpr std::uint8_t TransferWriteToMemory = 0x04;
constexpr std::uint8_t AutoInitialiseBit = 0x10;
constexpr std::uint8_t AddressDecrementBit = 0x20;
constexpr std::uint8_t ModeSelectMask = 0xC0;
constexpr std::uint8_t ModeCascade = 0xC0;

constexpr std::uint8_t StatusTerminalCountMask = 0x0F;
constexpr std::uint8_t UndecodedRead = 0xFF;

}  // namespace

DmaController::DmaController(PortBus& ports,
                             std::function<void(std::uint32_t, std::uint8_t)> writeMemory)
    : writeMemory_(std::move(writeMemory)) {
    controllerPorts_ = ports.add(
        Device::Dma, FirstControllerPort, LastControllerPort,
        [this](std::uint16_t port) { return readController(port); },
        [this](std::uint16_t port, std::uint8_t value) { writeController(port, value); });
    const auto readPage = [this](std::uint16_t port) {
        return channels_[pageRegisterChannel(port)].page;
    };
    const auto writePage = [this](std::uint16_t port, std::uint8_t value) {
        channels_[pageRegisterChannel(port)].page = value;
    };
    pagePorts_ = ports.add(Device::Dma, Channel2PagePort, Channel1PagePort, readPage, writePage);
    channel0PagePort_ = ports.add(Device::Dma, Channel0PagePort, Channel0PagePort, readPage, writePage);
    // A program that waits for a transfer clears the flip-flop and reads the count (of
    // channel 3, the scanner's) or the status again and again: that is waiting, not work.
    ports.setPollingPort(ClearFlipFlopPort, PortBus::Access::Write);
    ports.setPollingPort(LastChannelRegisterPort, PortBus::Access::Read);
    ports.setPollingPort(StatusCommandPort, PortBus::Access::Read);
}

int DmaController::pageRegisterChannel(std::uint16_t port) {
    switch (port) {
        case Channel2PagePort: return 2;
        case Channel3PagePort: return 3;
        case Channel1PagePort: return 1;
        default: return 0;
    }
}

bool DmaController::takeHighByte() {
    const bool high = flipFlopHigh_;
    flipFlopHigh_ = !flipFlopHigh_;
    return high;
}

std::uint8_t DmaController::readController(std::uint16_t port) {
    if (port <= LastChannelRegisterPort) return readChannelRegister(port);
    switch (port) {
        case StatusCommandPort: {  // status: terminal counts reached, cleared by the read
            const std::uint8_t status = status_;
            status_ = 0;
            return status;
        }
        case MasterClearPort:  // temporary register, used only by memory-to-memory transfers
            return 0;
        default:  // the remaining registers are write-only
            return UndecodedRead;
    }
}

void DmaController::writeController(std::uint16_t port, std::uint8_t value) {
    if (port <= LastChannelRegisterPort) {
        writeChannelRegister(port, value);
        return;
    }
    switch (port) {
        case StatusCommandPort:  // command: the PC's setting (DACK low, DREQ high) is kept as is
            command_ = value;
            break;
        case RequestPort:  // software request: memory-to-memory only, not used on the PC
            break;
        case SingleMaskPort:  // bit 2 masks, a clear bit 2 unmasks the channel in bits 0-1
            channels_[value & ChannelSelectMask].masked = (value & SingleMaskSetBit) != 0;
            break;
        case ModePort:  // the mode of the channel in bits 0-1
            channels_[value & ChannelSelectMask].mode = value;
            break;
        case ClearFlipFlopPort:  // the next 16-bit register byte is the low one
            flipFlopHigh_ = false;
            break;
        case MasterClearPort:  // reset: every channel masked, flip-flop and status cleared
            masterClear();
            break;
        case ClearMaskPort:  // every channel unmasked
            for (Channel& channel : channels_) channel.masked = false;
            break;
        case AllMaskPort:  // bits 0-3 mask or unmask channels 0-3
            for (int index = 0; index < ChannelCount; ++index) {
                channels_[index].masked = (value & (1u << index)) != 0;
            }
            break;
        default:
            break;
    }
}

std::uint8_t DmaController::readChannelRegister(std::uint16_t port) {
    const bool isCount = (port & 1) != 0;
    // The program polls the count while it waits for a device; the observer lets the
    // device deliver what is due before the count is read, so that both bytes agree.
    if (isCount && !flipFlopHigh_ && countRead_) countRead_();
    const Channel& channel = channels_[port >> 1];
    const std::uint16_t value = isCount ? channel.currentCount : channel.currentAddress;
    return static_cast<std::uint8_t>(takeHighByte() ? value >> 8 : value);
}

void DmaController::writeChannelRegister(std::uint16_t port, std::uint8_t value) {
    Channel& channel = channels_[port >> 1];
    const bool isCount = (port & 1) != 0;
    std::uint16_t& base = isCount ? channel.baseCount : channel.baseAddress;
    // The controller writes the base and the current register together.
    if (takeHighByte()) {
        base = static_cast<std::uint16_t>((base & 0x00FF) | (value << 8));
    } else {
        base = static_cast<std::uint16_t>((base & 0xFF00) | value);
    }
    if (isCount) {
        channel.currentCount = base;
    } else {
        channel.currentAddress = base;
    }
    // A channel that is programmed again has a new transfer to make.
    channel.complete = false;
}

void DmaController::masterClear() {
    if (log_) log_("master clear: every channel masked");
    for (Channel& channel : channels_) {
        channel.masked = true;
        channel.complete = false;
    }
    flipFlopHigh_ = false;
    status_ = 0;
    command_ = 0;
}

bool DmaController::transferToMemory(int channelIndex, std::uint8_t value) {
    if (channelIndex < 0 || channelIndex >= ChannelCount) return false;
    Channel& channel = channels_[channelIndex];
    if (channel.masked || channel.complete) return false;
    if ((channel.mode & ModeSelectMask) == ModeCascade) return false;
    const std::uint8_t type = channel.mode & TransferTypeMask;
    if (type != TransferWriteToMemory && type != TransferVerify) return false;

    if (type == TransferWriteToMemory) {
        const std::uint32_t physical =
            (static_cast<std::uint32_t>(channel.page) << 16) | channel.currentAddress;
        writeMemory_(physical, value);
    }
    // The address counts within its 64 KiB: the page register does not take the carry.
    if (channel.mode & AddressDecrementBit) {
        --channel.currentAddress;
    } else {
        ++channel.currentAddress;
    }
    // The count goes below zero, to FFFFh, after count + 1 bytes: terminal count.
    if (channel.currentCount-- != 0) return true;

    status_ |= static_cast<std::uint8_t>(1u << channelIndex) & StatusTerminalCountMask;
    if (log_) {
        log_("channel %d reached terminal count after %u bytes at %05Xh", channelIndex,
             channel.baseCount + 1u,
             static_cast<unsigned>(channel.page) << 16 | channel.baseAddress);
    }
    if (channel.mode & AutoInitialiseBit) {
        channel.currentAddress = channel.baseAddress;
        channel.currentCount = channel.baseCount;
        return true;
    }
    channel.masked = true;
    channel.complete = true;
    return true;
}

bool DmaController::transferComplete(int channelIndex) const {
    if (channelIndex < 0 || channelIndex >= ChannelCount) return false;
    return channels_[channelIndex].complete;
}

}  // namespace pc

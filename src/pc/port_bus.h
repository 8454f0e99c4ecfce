// The I/O port bus of the PC: 65,536 byte-wide ports, each decoded by at most one device.
//
// A word access is two byte accesses, low byte to the lower port first. A device that
// decodes both ports may take a word write in one call instead (the VGA's index and data
// pairs, which drawing writes for every pixel), provided it does exactly what the two
// byte writes would. A port that no device decodes reads as FFh, as an empty ISA bus
// does, and ignores writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pc/device_trace.h"

namespace pc {

// A word write taken whole: a plain function and the device it belongs to rather than a
// std::function, so that the bus hands the write on with a jump and no further call.
struct PortWordWriter {
    void (*write)(void* device, std::uint16_t port, std::uint16_t value) = nullptr;
    void* device = nullptr;
};

class alignas(64) PortBus {
public:
    using ReadHandler = std::function<std::uint8_t(std::uint16_t port)>;
    using WriteHandler = std::function<void(std::uint16_t port, std::uint8_t value)>;
    using WordWriter = PortWordWriter;

    // Owns a device's claim on a range of ports and releases it when destroyed.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        friend class PortBus;
        Registration(PortBus* bus, int slot) : bus_(bus), slot_(slot) {}
        PortBus* bus_ = nullptr;
        int slot_ = -1;
    };

    PortBus();
    PortBus(const PortBus&) = delete;
    PortBus& operator=(const PortBus&) = delete;

    // Claims ports first..last (inclusive) for `device`. Two devices on one port, a range
    // that ends before it begins and more claims than the bus holds are faults in how the
    // machine is put together: each throws std::logic_error, naming the ports, and claims
    // nothing.
    [[nodiscard]] Registration add(Device device, std::uint16_t first, std::uint16_t last,
                                   ReadHandler read, WriteHandler write, WordWriter writeWord = {});

    // Inline, because drawing programs the graphics controller for every pixel.
    // A read of a port that nobody decodes changes nothing, so it is no activity either:
    // a program that waits on a card that is not fitted is still seen to wait.
    std::uint8_t read(std::uint16_t port) {
        const int owner = owner_[port];
        std::uint8_t value = 0xFF;
        if (owner != 0 && slots_[owner - 1].read) {
            if (!(polling_[port] & PollingRead)) *activity_ = true;
            value = slots_[owner - 1].read(port);
        }
        if (observer_) [[unlikely]] observer_(Access::Read, port, value);
        return value;
    }
    void write(std::uint16_t port, std::uint8_t value) {
        if (observer_) [[unlikely]] observer_(Access::Write, port, value);
        if (!(polling_[port] & PollingWrite)) *activity_ = true;
        const int owner = owner_[port];
        if (owner == 0 || !slots_[owner - 1].write) return;
        slots_[owner - 1].write(port, value);
    }
    // Whether a word goes whole to a device's word writer is decided when ports change
    // hands, not at every word: the common case costs one look-up.
    void writeWord(std::uint16_t port, std::uint16_t value) {
        if (const int owner = quickWordOwner_[port]; owner != 0) [[likely]] {
            *activity_ = true;
            const WordWriter& writer = wordWriters_[owner];
            writer.write(writer.device, port, value);
            return;
        }
        writeOtherWord(port, value);
    }

    // Set on every access, so that the machine knows the program is busy.
    void setActivityFlag(bool* flag) { activity_ = flag ? flag : &unobserved_; }
    // Accesses that belong to a program's wait loop (reading a status or a count,
    // clearing a flip-flop before it) do not count as activity, so that the loop is seen
    // to be idle. The device that decodes the port says so; releasing the port forgets it.
    enum class Access { Read, Write };
    void setPollingPort(std::uint16_t port, Access access);

    // Sees every access in order, with the value written or read, as a logic analyser on
    // the bus would: for tests of a driver's port sequence. Empty: none.
    using AccessObserver = std::function<void(Access access, std::uint16_t port, std::uint8_t value)>;
    // While it watches, a word reaches the devices as its two bytes, which it sees.
    void setAccessObserver(AccessObserver observer);

    // The device that decodes this access of `port`, or Device::Ports when none does.
    Device decoderOf(std::uint16_t port, Access access) const;

private:
    struct Handlers {
        ReadHandler read;
        WriteHandler write;
        Device device = Device::Ports;
        std::uint16_t first = 0;
        std::uint16_t last = 0;
        bool inUse = false;
    };
    void release(int slot);
    // A word that writeWord does not hand on at once: a whole word of a wait loop, or two
    // bytes. Kept out of line, so that the whole-word path needs no registers saved.
    void writeOtherWord(std::uint16_t port, std::uint16_t value);
    // True when a word at `port` goes to one device's word writer as a whole.
    bool takesWholeWord(std::uint16_t port) const;
    // quickWordOwner_ for the ports whose words reach `first`..`last`.
    void updateQuickWords(unsigned first, unsigned last);

    static constexpr std::uint8_t PollingRead = 1;  // bits of polling_
    static constexpr std::uint8_t PollingWrite = 2;

    static constexpr int MaxSlots = 254;
    // What every access looks at comes first, together in one cache line.
    std::unique_ptr<std::uint8_t[]> owner_;  // slot + 1 for every port, 0 for none
    std::unique_ptr<std::uint8_t[]> polling_;  // PollingRead, PollingWrite
    // For every port, the owner + 1 when a word there goes whole to its word writer and
    // is activity; 0 for every other word.
    std::unique_ptr<std::uint8_t[]> quickWordOwner_;
    bool* activity_ = &unobserved_;
    AccessObserver observer_;
    std::vector<Handlers> slots_;
    bool unobserved_ = false;
    // The word writer of slot s at s + 1; entry 0, for ports nobody decodes, stays empty.
    WordWriter wordWriters_[MaxSlots + 1] = {};
};

}  // namespace pc

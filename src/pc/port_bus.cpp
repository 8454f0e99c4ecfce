/*
 * Keeps one byte per port naming the claim that decodes it, and turns claims that cannot be made
 * into exceptions. add() fills the table and hands back a Registration, whose destruction calls
 * release() to empty those entries again. quickWordOwner_ is derived from the owners, polling
 * bits, word writers and observer, so a change to one of these must be followed by
 * updateQuickWords(), or the inline writeWord() acts on a stale entry.
 */
#include "pc/port_bus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace pc {

namespace {

std::string hex(unsigned port) {
    char text[8];
    std::snprintf(text, sizeof text, "%04Xh", port);
    return text;
}

// Such a fault is not a state any program could bring about, so nothing handles it: it
// ends the run with its message, or fails the test that made it.
[[noreturn]] void wiringFault(std::uint16_t first, std::uint16_t last, const std::string& what) {
    throw std::logic_error("port bus: the claim of ports " + hex(first) + " to " + hex(last) + ": " +
                           what);
}

}  // namespace

PortBus::PortBus()
    : owner_(new std::uint8_t[65536]()),
      polling_(new std::uint8_t[65536]()),
      quickWordOwner_(new std::uint8_t[65536]()) {}

void PortBus::setPollingPort(std::uint16_t port, Access access) {
    polling_[port] |= access == Access::Read ? PollingRead : PollingWrite;
    updateQuickWords(port, port);
}

void PortBus::setAccessObserver(AccessObserver observer) {
    observer_ = std::move(observer);
    updateQuickWords(0, 0xFFFF);
}

Device PortBus::decoderOf(std::uint16_t port, Access access) const {
    const int owner = owner_[port];
    if (owner == 0) return Device::Ports;
    const Handlers& handlers = slots_[owner - 1];
    const bool decodes = access == Access::Read ? handlers.read != nullptr : handlers.write != nullptr;
    return decodes ? handlers.device : Device::Ports;
}

bool PortBus::takesWholeWord(std::uint16_t port) const {
    const int owner = owner_[port];
    // Both ports must belong to the same claim; two claims of one device still split the word.
    // Port FFFFh pairs with 0000h through the cast.
    return owner != 0 && owner == owner_[static_cast<std::uint16_t>(port + 1)] &&
           wordWriters_[owner].write != nullptr && !observer_;
}

void PortBus::updateQuickWords(unsigned first, unsigned last) {
    // A word at port p reaches p + 1 as well, so the port below the range changes too.
    const unsigned count = std::min(last - first + 2, 65536u);
    for (unsigned i = 0; i < count; ++i) {
        // For first = last = 3C4h the count is 2 and the loop visits 3C3h and 3C4h. With first = 0
        // the subtraction wraps and the cast makes it FFFFh, whose word reaches port 0.
        const auto port = static_cast<std::uint16_t>(first - 1 + i);
        const auto next = static_cast<std::uint16_t>(port + 1);
        // Both bytes must be polling writes: if one is not, its byte write would count as
        // activity, so the word must too.
        const bool polling = (polling_[port] & polling_[next] & PollingWrite) != 0;
        quickWordOwner_[port] = takesWholeWord(port) && !polling ? owner_[port] : 0;
    }
}

PortBus::Registration::Registration(Registration&& other) noexcept
    : bus_(other.bus_), slot_(other.slot_) {
    // Emptied so that the source's destructor does not release the slot, which stays claimed
    // through this object.
    other.bus_ = nullptr;
    other.slot_ = -1;
}

PortBus::Registration& PortBus::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // The claim on the right-hand side was made before this release, so replacing a
        // registration by a new add() on the same ports faults.
        if (bus_) bus_->release(slot_);
        bus_ = other.bus_;
        slot_ = other.slot_;
        other.bus_ = nullptr;
        other.slot_ = -1;
    }
    return *this;
}

PortBus::Registration::~Registration() {
    if (bus_) bus_->release(slot_);
}

PortBus::Registration PortBus::add(Device device, std::uint16_t first, std::uint16_t last,
                                   ReadHandler read, WriteHandler write, WordWriter writeWord) {
    if (first > last) wiringFault(first, last, "the range ends before it begins");
    // The counter is wider than a port: 16 bits would wrap after FFFFh and the loop would not end.
    for (unsigned port = first; port <= last; ++port) {
        if (owner_[port] != 0) {
            const Handlers& owner = slots_[owner_[port] - 1];
            wiringFault(first, last, "port " + hex(port) + " belongs to the claim of " + hex(owner.first) +
                                         " to " + hex(owner.last));
        }
    }
    int slot = -1;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        if (!slots_[i].inUse) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        // slot + 1 has to fit in one byte of owner_, where 0 means no owner.
        if (slots_.size() >= MaxSlots) {
            wiringFault(first, last, "all " + std::to_string(MaxSlots) + " claims of the bus are taken");
        }
        slots_.emplace_back();
        slot = static_cast<int>(slots_.size()) - 1;
    }
    slots_[slot] = Handlers{std::move(read), std::move(write), device, first, last, true};
    wordWriters_[slot + 1] = writeWord;
    for (unsigned port = first; port <= last; ++port) owner_[port] = static_cast<std::uint8_t>(slot + 1);
    updateQuickWords(first, last);
    return Registration(this, slot);
}

void PortBus::release(int slot) {
    if (slot < 0 || slot >= static_cast<int>(slots_.size())) return;
    Handlers& handlers = slots_[slot];
    for (unsigned port = handlers.first; port <= handlers.last; ++port) {
        if (owner_[port] != slot + 1) continue;
        owner_[port] = 0;
        polling_[port] = 0;
    }
    wordWriters_[slot + 1] = {};
    // Must come before the reset below: `handlers` refers to the slot itself, whose first and last
    // then become 0.
    updateQuickWords(handlers.first, handlers.last);
    handlers = Handlers{};
}

void PortBus::writeOtherWord(std::uint16_t port, std::uint16_t value) {
    if (takesWholeWord(port)) {  // both of its ports belong to a wait loop: no activity
        const WordWriter& writer = wordWriters_[owner_[port]];
        writer.write(writer.device, port, value);
        return;
    }
    // 0F02h written to 3C4h sends 02h to 3C4h, then 0Fh to 3C5h.
    write(port, static_cast<std::uint8_t>(value & 0xFF));
    write(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace pc

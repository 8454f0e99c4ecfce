#include "pc/port_bus.h"

namespace pc {

PortBus::PortBus() : owner_(new std::uint8_t[65536]()), polling_(new std::uint8_t[65536]()) {}

void PortBus::setPollingPort(std::uint16_t port, Access access) {
    polling_[port] |= access == Access::Read ? 1 : 2;
}

PortBus::Registration::Registration(Registration&& other) noexcept
    : bus_(other.bus_), slot_(other.slot_) {
    other.bus_ = nullptr;
    other.slot_ = -1;
}

PortBus::Registration& PortBus::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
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

PortBus::Registration PortBus::add(std::uint16_t first, std::uint16_t last, ReadHandler read,
                                   WriteHandler write, WordWriter writeWord) {
    int slot = -1;
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        if (!slots_[i].inUse) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        if (slots_.size() >= MaxSlots) return {};
        slots_.emplace_back();
        slot = static_cast<int>(slots_.size()) - 1;
    }
    slots_[slot] = Handlers{std::move(read), std::move(write), first, last, true};
    wordWriters_[slot + 1] = writeWord;
    for (unsigned port = first; port <= last; ++port) {
        if (owner_[port] == 0) owner_[port] = static_cast<std::uint8_t>(slot + 1);
    }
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
    handlers = Handlers{};
}

void PortBus::writeWordAsBytes(std::uint16_t port, std::uint16_t value) {
    write(port, static_cast<std::uint8_t>(value & 0xFF));
    write(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace pc

#include "pc/machine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pc/io.h"

namespace pc {

namespace detail {
Machine* runningMachine = nullptr;
}
using detail::runningMachine;

namespace {

// With nothing else to wait for, a waiting program is looked at again after this long,
// so that a window that gets no events still answers its host in time.
constexpr double LongestSleep = 0.25;
}  // namespace

Machine::Machine(host::Host& host, MachineOptions options)
    : host_(host),
      options_(std::move(options)),
      farHeap(options_.farMemoryBytes),
      vga(ports),
      dma(ports, [this](std::uint32_t physical, std::uint8_t value) {
          conventionalMemory.write(physical, value);
      }),
      scannerCard(
          ports, host.scannerFeed(),
          [this](std::uint8_t value) { return dma.transferToMemory(3, value); },
          [this] { return host_.now(); }),
      speaker(ports, [this](double hertz) { host_.tone(hertz); }),
      bios(*this),
      mouse(options_.mouseDriver),
      dos(*this) {
    ports.setActivityFlag(&busy_);
    // The wait loops of the program: the scanner's status, the DMA count with the
    // flip-flop cleared before it, the VGA's retrace status.
    using Access = PortBus::Access;
    ports.setPollingPort(0x0C, Access::Write);
    ports.setPollingPort(0x07, Access::Read);
    ports.setPollingPort(0x08, Access::Read);
    ports.setPollingPort(0x273, Access::Read);
    ports.setPollingPort(0x3DA, Access::Read);
    dma.setCountReadObserver([this] { poll(host::PollKind::Device); });
    vga.setStartAddressObserver([this] { waitForRetrace(); });
    host_.setFrameSource([this](const std::function<void(const host::Frame&)>& use) {
        renderFrame(use);
    });
}

Machine::~Machine() {
    ports.setActivityFlag(nullptr);
    host_.setFrameSource(nullptr);
    if (runningMachine == this) runningMachine = nullptr;
}

void Machine::pumpEvents() {
    host::InputEvent event;
    while (host_.pollEvent(event)) {
        switch (event.kind) {
            case host::InputEvent::Kind::Key:
                bios.pushKey(event.key);
                break;
            case host::InputEvent::Kind::ShiftState:
                bios.setShiftState(event.shiftState);
                break;
            case host::InputEvent::Kind::MouseMotion:
                mouse.addMotion(event.mouseDx, event.mouseDy);
                break;
        }
    }
}

void Machine::renderFrame(const std::function<void(const host::Frame&)>& use) {
    use(vga.render());
}

void Machine::presentIfDue() {
    if (!vga.frameChanged()) return;
    if (host_.now() < host_.nextPresentTime()) return;
    renderFrame([this](const host::Frame& frame) { host_.present(frame); });
}

void Machine::waitForRetrace() {
    host_.waitForRetrace();
    pumpEvents();
    presentIfDue();
}

void Machine::poll(host::PollKind kind) {
    if (!shutdownThrown_ && host_.shutdownRequested()) {
        shutdownThrown_ = true;
        throw ShutdownRequest{};
    }
    pumpEvents();
    scannerCard.update();
    presentIfDue();

    const bool nothingWaiting = bios.keyboardEmpty() && !mouse.hasMotion();
    if (kind == host::PollKind::Keyboard && nothingWaiting) {
        host_.inputWanted();
        pumpEvents();
    }

    const bool idle = !busy_;
    busy_ = false;
    if (!idle) return;
    if (kind == host::PollKind::Keyboard && !(bios.keyboardEmpty() && !mouse.hasMotion())) return;

    // The program is waiting: sleep until the next thing that can change its answer.
    double deadline = host_.now() + LongestSleep;
    deadline = std::min(deadline, scannerCard.nextEventTime());
    if (vga.frameChanged()) deadline = std::min(deadline, host_.nextPresentTime());
    if (kind == host::PollKind::Clock) deadline = std::min(deadline, bios.nextTickTime());
    host_.idle(deadline, kind);
    pumpEvents();
    scannerCard.update();
    presentIfDue();
    if (!shutdownThrown_ && host_.shutdownRequested()) {
        shutdownThrown_ = true;
        throw ShutdownRequest{};
    }
}

MachineScope::MachineScope(Machine& machine) : previous_(runningMachine) {
    runningMachine = &machine;
}

MachineScope::~MachineScope() { runningMachine = previous_; }

std::uint8_t inByte(std::uint16_t port) { return machine().ports.read(port); }
void outByte(std::uint16_t port, std::uint8_t value) { machine().ports.write(port, value); }
void outWord(std::uint16_t port, std::uint16_t value) { machine().ports.writeWord(port, value); }
void disableInterrupts() {
    machine().noteActivity();
    machine().interruptsEnabled = false;
}
void enableInterrupts() {
    machine().noteActivity();
    machine().interruptsEnabled = true;
}

}  // namespace pc

#include "pc/machine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>


namespace pc {

namespace detail {
Machine* runningMachine = nullptr;
}
using detail::runningMachine;

namespace {

// With nothing else to wait for, a waiting program is looked at again after this long,
// so that a window that gets no events still answers its host in time.
constexpr double LongestSleep = 0.25;
// While the program's own work runs, a waiting program on a real clock is looked at again
// after a frame's time, so that it takes up the finished work without delay.
constexpr double WorkLookInterval = 1.0 / 60.0;
constexpr double FeedWaitSeconds = 0.02;
// How long after the voice was last found speaking the program counts as following it.
constexpr double VoiceFollowSeconds = 0.2;
// What a wait for a key answers once the program has been asked to end.
constexpr std::uint16_t EscKey = 0x011B;
}  // namespace

Machine::Machine(Host& host, MachineOptions options, Peripherals peripherals)
    : host_(host),
      options_(std::move(options)),
      peripherals_(std::move(peripherals)),
      trace_(options_.tracedDevices, options_.traceSink),
      farHeap(options_.farMemoryBytes),
      vga(ports, options_.videoCard),
      vesa(vga, ports, conventionalMemory),
      dma(ports, [this](std::uint32_t physical, std::uint8_t value) {
          conventionalMemory.write(physical, value);
      }),
      scannerCard(
          ports, peripherals_.scannerFeed,
          [this](std::uint8_t value) { return dma.transferToMemory(3, value); },
          [this] { return host_.now(); }),
      camera(
          ports, peripherals_.cameraFeed,
          host_.clockIsVirtual() ? CameraFeed::Pace::Stepped : CameraFeed::Pace::Live,
          [this] { return host_.now(); }, [this] { host_.wake(); }),
      speaker(ports,
              [this](double hertz) {
                  if (pitLog_) pitLog_("tone of %.0f Hz", hertz);
                  host_.tone(hertz);
              }),
      mouse(options_.mouseDriver),
      dos(DosEnvironment{
          .activity = [this] { noteActivity(); },
          // A voice says nothing when it ends; a program waiting for it is looked at
          // again at the next timer tick, soon enough for a reading glide to go on.
          .deviceBusy =
              [this] {
                  voiceBusySeen_ = host_.now();
                  poll(PollKind::Clock);
              },
          .openSpeechDevice =
              [this]() -> std::unique_ptr<SpeechDevice> {
                  if (!peripherals_.openSpeechDevice) return nullptr;
                  return peripherals_.openSpeechDevice();
              },
          .showOnScreen = [this](const char* text, std::size_t length) { vga.teletype(text, length); },
          .readKey = [this] { return static_cast<int>(readKey()); },
          .programPath = options_.programPath,
          .homeDirectory = options_.homeDirectory,
          .log = trace_.log(Device::Dos),
          .speechLog = trace_.log(Device::Speech),
      }),
      vgaLog_(trace_.log(Device::Vga)),
      pitLog_(trace_.log(Device::Pit)),
      keyboardLog_(trace_.log(Device::Keyboard)),
      mouseLog_(trace_.log(Device::Mouse)) {
    vga.setCharacterFont(options_.characterFont);
    ports.setActivityFlag(&busy_);
    if (trace_.any()) {
        ports.setAccessObserver([this](PortBus::Access access, std::uint16_t port, std::uint8_t value) {
            traceAccess(access, port, value);
        });
        dma.setLog(trace_.log(Device::Dma));
        scannerCard.setLog(trace_.log(Device::Scanner));
        camera.setLog(trace_.log(Device::Camera));
    }
    dma.setCountReadObserver([this] { poll(PollKind::Device); });
    vga.setStartAddressObserver([this] { waitForRetrace(); });
    vga.setPanningObserver([this] { waitForRetraceUnlessInOne(); });
    host_.setFrameSource(this, [this](const std::function<void(const Frame&)>& use) {
        renderFrame(use);
    });
}

Machine::~Machine() {
    ports.setActivityFlag(nullptr);
    host_.clearFrameSource(this);
    if (runningMachine == this) runningMachine = nullptr;
}

void Machine::traceAccess(PortBus::Access access, std::uint16_t port, std::uint8_t value) {
    const DeviceLog log = trace_.log(ports.decoderOf(port, access));
    if (!log) return;
    log(access == PortBus::Access::Read ? "in %02Xh = %02Xh" : "out %02Xh = %02Xh", port, value);
}

void Machine::pumpEvents() {
    InputEvent event;
    while (host_.pollEvent(event)) takeEvent(event);
}

void Machine::takeEvent(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::Key: {
            if (peripherals_.keyPressed) peripherals_.keyPressed();
            const bool kept = bios.pushKey(event.key);
            if (keyboardLog_) {
                keyboardLog_(kept ? "key %04Xh" : "key %04Xh lost: the buffer is full", event.key);
            }
            return;
        }
        case InputEvent::Kind::ShiftState:
            if (keyboardLog_) keyboardLog_("shift state %02Xh", event.shiftState);
            bios.setShiftState(event.shiftState);
            return;
        case InputEvent::Kind::MouseMotion:
            if (mouseLog_) mouseLog_("motion %+d %+d", event.mouseDx, event.mouseDy);
            mouse.addMotion(event.mouseDx, event.mouseDy);
            return;
    }
}

void Machine::renderFrame(const std::function<void(const Frame&)>& use) {
    use(vga.render());
}

void Machine::presentIfDue() {
    if (!vga.frameChanged()) return;
    if (host_.now() < host_.nextPresentTime()) return;
    // A camera's frame is on its way to the screen from here: the host may show it on a
    // thread of its own as soon as it is handed over.
    const auto handing = std::chrono::steady_clock::now();
    renderFrame([this](const Frame& frame) { host_.present(frame); });
    camera.notePresented(handing);
}

void Machine::waitForRetrace() {
    presentIfDue();
    // A virtual clock reaches the next frame only when the program's own work has
    // caught up with it.
    if (host_.clockIsVirtual()) workers_->waitUntilIdle();
    host_.waitForRetrace();
    inRetrace_ = true;
    pumpEvents();
}

void Machine::waitForRetraceUnlessInOne() {
    if (!inRetrace_) waitForRetrace();
}

void Machine::poll(PollKind kind) {
    inRetrace_ = false;
    endIfAsked();
    takeNews();
    if (kind == PollKind::Keyboard && inputAnswers()) {
        busy_ = false;
        return;
    }
    const bool idle = !busy_;
    busy_ = false;
    if (!idle) return;

    // The program waits while work of its own runs on another thread. A virtual clock
    // stands still until that work is done, and its end is what the program was waiting
    // for; a real clock looks again within a frame.
    const bool working = workers_->busy();
    if (working && host_.clockIsVirtual()) {
        workers_->waitUntilIdle();
        return;
    }
    sleepUntilSomethingCanChange(kind, working);
    takeNews();
    endIfAsked();
}

void Machine::endIfAsked() {
    if (shutdownThrown_ || programEnding_ || !host_.shutdownRequested()) return;
    shutdownThrown_ = true;
    throw ShutdownRequest{};
}

bool Machine::answerKeysWithEsc() {
    return shutdownThrown_ || (programEnding_ && host_.shutdownRequested());
}

void Machine::takeNews() {
    pumpEvents();
    // A line that has just come changes what the program reads next: no time to sleep.
    if (scannerCard.update()) noteActivity();
    if (camera.update()) noteActivity();
    presentIfDue();
}

bool Machine::inputAnswers() {
    // A key in the buffer or motion the program has not yet been woken for is an answer
    // to this poll, so there is no waiting now. Motion that a poll has already reported
    // stays readable in the counters but no longer counts: a program that reads only keys
    // would otherwise never wait again after one touch of the mouse.
    if (!bios.keyboardEmpty() || mouse.takeNewMotion()) return true;
    // On a virtual clock the program's own work takes no time, so a scripted user who
    // acts now finds it done: a run gives the same result however fast the worker is.
    if (host_.clockIsVirtual()) workers_->waitUntilIdle();
    host_.inputWanted();
    pumpEvents();
    return !bios.keyboardEmpty() || mouse.takeNewMotion();
}

double Machine::wakeDeadline(PollKind kind, bool working) {
    double deadline = host_.now() + (working ? WorkLookInterval : LongestSleep);
    deadline = std::min(deadline, scannerCard.nextEventTime());
    deadline = std::min(deadline, camera.nextEventTime());
    if (vga.frameChanged()) deadline = std::min(deadline, host_.nextPresentTime());
    if (kind == PollKind::Clock) deadline = std::min(deadline, Bios::nextTickTime(host_.now()));
    // A program that follows a speaking voice (marking the word it hears) asks the voice
    // and the keyboard in turn; neither wait may then outlast a tick.
    if (host_.now() - voiceBusySeen_ < VoiceFollowSeconds) {
        deadline = std::min(deadline, Bios::nextTickTime(host_.now()));
    }
    return deadline;
}

void Machine::sleepUntilSomethingCanChange(PollKind kind, bool working) {
    if (scannerCard.waitingForFeed()) {
        // A real scanner is still reading its page. The wait is in real time and passes
        // the host by, so a headless run's virtual clock stands still while it lasts and a
        // scripted scan gives the same page however long the scanner takes. Each wait is
        // short, so that keys and the window are still served.
        scannerCard.waitForFeed(FeedWaitSeconds);
        return;
    }
    host_.idle(wakeDeadline(kind, working), kind);
}

std::uint16_t Machine::readKey() {
    while (bios.keyboardEmpty()) {
        if (answerKeysWithEsc()) return EscKey;
        poll(PollKind::Keyboard);
    }
    noteActivity();
    const std::uint16_t key = bios.takeKey();
    if (keyboardLog_) keyboardLog_("INT 16h gives key %04Xh", key);
    return key;
}

bool Machine::peekKey(std::uint16_t& keyWord) {
    if (bios.keyboardEmpty()) poll(PollKind::Keyboard);
    if (bios.keyboardEmpty()) {
        if (!answerKeysWithEsc()) return false;
        keyWord = EscKey;
        return true;
    }
    keyWord = bios.nextKey();
    return true;
}

std::uint8_t Machine::shiftState() {
    pumpEvents();
    return bios.shiftState();
}

std::uint32_t Machine::tickCount() {
    poll(PollKind::Clock);
    return Bios::ticksAt(host_.now());
}

void Machine::setVideoMode(std::uint8_t mode) {
    noteActivity();
    if (vgaLog_) vgaLog_("INT 10h sets mode %02Xh", mode);
    vga.setMode(mode);
    bios.noteVideoMode(vga.mode());
}

void Machine::setAllPaletteRegisters(const std::uint8_t registers[17]) {
    noteActivity();
    if (vgaLog_) vgaLog_("INT 10h sets the 16 palette registers and the border");
    for (int i = 0; i < 16; ++i) vga.setPaletteRegister(i, registers[i]);
    vga.setBorder(registers[16]);
}

void Machine::setDacBlock(int first, int count, const std::uint8_t* triples) {
    noteActivity();
    if (vgaLog_) vgaLog_("INT 10h sets %d DAC registers from %d", count, first);
    for (int i = 0; i < count; ++i) {
        vga.setDac((first + i) & 0xFF, triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]);
    }
}

void Machine::callVesaBios(VbeRegisters& registers) {
    noteActivity();
    const std::uint16_t function = registers.ax;
    const std::uint16_t bx = registers.bx;
    vesa.call(registers);
    if (vgaLog_) vgaLog_("INT 10h AX=%04Xh BX=%04Xh (VESA) gives AX=%04Xh", function, bx, registers.ax);
    bios.noteVideoMode(vga.mode());
}

void Machine::readMouseMotion(std::int16_t& horizontal, std::int16_t& vertical) {
    pumpEvents();
    mouse.readMotion(horizontal, vertical);
    if (mouseLog_ && (horizontal != 0 || vertical != 0)) {
        mouseLog_("INT 33h gives motion %+d %+d", horizontal, vertical);
    }
}

MachineScope::MachineScope(Machine& machine) : previous_(runningMachine) {
    runningMachine = &machine;
}

MachineScope::~MachineScope() { runningMachine = previous_; }

}  // namespace pc

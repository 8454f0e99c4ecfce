// The emulated PC: one object that owns every device and wires them together, and the
// accessor through which the program's calls (pc/io.h, pc/video_memory.h, pc/bios_calls.h,
// pc/mouse_calls.h, pc/memory_calls.h, pc/dos.h) reach the one running machine. Devices
// know nothing of the machine; only this file and the program calls include it.
//
// The program was written for a PC under DOS and polls: the keyboard, the clock, the DMA
// count. Every such poll comes here. A poll that follows another poll with nothing else
// happening in the machine in between means that the program is waiting, and the host
// may sleep until the next input event, clock tick or device event, as PC emulators
// detect idle loops. At polls the screen is presented when it has changed, at most once
// per display refresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/camera_card.h"
#include "pc/device_trace.h"
#include "pc/dma.h"
#include "pc/dos_impl.h"
#include "pc/host_interface.h"
#include "pc/memory.h"
#include "pc/mouse_driver.h"
#include "pc/peripherals.h"
#include "pc/port_bus.h"
#include "pc/scanner_card.h"
#include "pc/speaker.h"
#include "pc/vesa_bios.h"
#include "pc/vga.h"
#include "pc/worker_activity.h"

namespace pc {

struct MachineOptions {
    // Far memory the program may allocate; an allocation past it fails.
    std::size_t farMemoryBytes = 256u * 1024u * 1024u;
    // Host path of the program file (argument 0 of the program, mapped to a DOS path).
    std::string programPath;
    // Host path of the user's home directory, which the file menus offer; empty for none.
    std::string homeDirectory;
    // Whether a mouse driver answers INT 33h.
    bool mouseDriver = true;
    // The video card: the monitor it reports and offers a mode of that size for.
    VideoCardOptions videoCard;
    // The video BIOS's 8 x 16 character font, 256 glyphs of 16 rows, with which console
    // text is drawn in the graphics mode; none draws none there.
    const std::uint8_t (*characterFont)[16] = nullptr;
    // The devices whose port accesses and events are traced, and where the lines go
    // (standard error when there is no sink).
    DeviceSet tracedDevices = 0;
    DeviceTrace::Sink traceSink;
};

// Thrown from a poll when the host asks the program to end (window closed, a stop signal,
// a lost window system, or a finished key script). The entry point catches it and ends
// the program as after a confirmed quit, so that every destructor runs and nothing is
// lost. It is thrown once; afterwards every wait for a key is answered at once with Esc.
// Once the program has begun to end by itself (programEnding), it is not thrown at all:
// the program is then in its destructors, which must not be left by an exception.
struct ShutdownRequest {};

class Machine {
    // First, so that every device may use them while it is built.
    Host& host_;
    MachineOptions options_;
    Peripherals peripherals_;
    DeviceTrace trace_;
    // Set by every access of the program; a poll that finds it clear finds the program
    // waiting. Beside the port bus, whose accesses set it.
    bool busy_ = true;

public:
    // The host gives the clock, the input and the screen; `peripherals` are the back-ends
    // of the devices, each of which may be missing.
    Machine(Host& host, MachineOptions options, Peripherals peripherals = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Host& host() { return host_; }
    const MachineOptions& options() const { return options_; }

    // One place says which device sits at which port and how they are wired.
    PortBus ports;
    FarHeap farHeap;
    ConventionalMemory conventionalMemory;
    VgaAdapter vga;
    VesaBios vesa;
    DmaController dma;
    ScannerCard scannerCard;
    CameraCard camera;
    Speaker speaker;
    Bios bios;
    MouseDriver mouse;
    Dos dos;

    // The program's interrupt flag (CLI/STI); the model has no interrupts to hold off.
    bool interruptsEnabled = true;

    // Something happened in the machine: the program is not idle.
    void noteActivity() { busy_ = true; }

    // A poll of the program; may sleep when the program is idle, may throw ShutdownRequest.
    void poll(PollKind kind);

    // Takes the host's waiting input events into the keyboard buffer and the mouse.
    void pumpEvents();

    // Called when the CRTC start address has been written: waits for the next vertical
    // retrace, as a program that scrolls smoothly on a VGA does. The frame of that retrace
    // is shown at the program's next poll, so that what it writes straight after the
    // retrace (the strips a scroll uncovered, the pixel panning) is part of it; a frame
    // still unshown when the program waits for the next retrace is shown first.
    void waitForRetrace();
    // Called when the pixel panning has been written: a program sets it in the retrace
    // that it waited for with the start address, and waits for a retrace of its own only
    // when it has polled since then (the panning alone moved).
    void waitForRetraceUnlessInOne();

    // Shows the screen now if it changed and the display refresh allows it.
    void presentIfDue();

    // The BIOS services that wait or reach more than one device.
    // INT 16h: waits for a key and takes it; looks for one; the shift state.
    std::uint16_t readKey();
    bool peekKey(std::uint16_t& keyWord);
    std::uint8_t shiftState();
    std::uint32_t tickCount();
    // INT 10h: the mode (which the data area follows), palette and DAC.
    void setVideoMode(std::uint8_t mode);
    void setAllPaletteRegisters(const std::uint8_t registers[17]);
    void setDacBlock(int first, int count, const std::uint8_t* triples);
    // INT 10h AH=4Fh, the VESA BIOS; the data area follows a mode it sets.
    void callVesaBios(VbeRegisters& registers);
    // INT 33h AX=0Bh, with the host's latest motion taken in first.
    void readMouseMotion(std::int16_t& horizontal, std::int16_t& vertical);

    // The entry point has begun to end the program: no more ShutdownRequest is thrown.
    void endOfRun() { shutdownThrown_ = true; }
    // The program has begun to take itself down. A request of the host to end is no
    // longer thrown; a message of the end still waits for its key, until the host asks
    // to end, and from then on every wait for a key is answered at once with Esc.
    void programEnding() { programEnding_ = true; }
    // True once the host asked for the end; waits for keys then return Esc at once.
    bool shuttingDown() const { return shutdownThrown_; }

    double now() { return host_.now(); }

    // The program's work on threads of its own; a BusyWork holds a share of it.
    const std::shared_ptr<WorkerActivity>& workerActivity() const { return workers_; }

private:
    void renderFrame(const std::function<void(const Frame&)>& use);
    // The steps of a poll. Throws ShutdownRequest the first time the host asks for the end,
    // while the program may still be interrupted.
    void endIfAsked();
    // A wait for a key is to be answered at once, with Esc.
    bool answerKeysWithEsc();
    // Takes in what came since the last look: input, a scanner line, a camera's frame, a
    // frame to show.
    void takeNews();
    // Whether a poll of the keyboard finds input, once the host had its chance to give
    // some (a key script's next command).
    bool inputAnswers();
    // When a waiting program must be looked at again at the latest: the next thing that
    // can change its answer.
    double wakeDeadline(PollKind kind, bool working);
    void sleepUntilSomethingCanChange(PollKind kind, bool working);
    // Traces every port access of the traced devices, and those that no device decodes.
    void traceAccess(PortBus::Access access, std::uint16_t port, std::uint8_t value);
    void takeEvent(const InputEvent& event);

    bool shutdownThrown_ = false;
    bool programEnding_ = false;
    // The program waited for a retrace and has not polled since.
    bool inRetrace_ = false;
    // When the program last found the voice of MLUV still speaking.
    double voiceBusySeen_ = -1e9;
    std::shared_ptr<WorkerActivity> workers_ = std::make_shared<WorkerActivity>();
    // What the machine itself tells of the devices it serves.
    DeviceLog vgaLog_;
    DeviceLog pitLog_;
    DeviceLog keyboardLog_;
    DeviceLog mouseLog_;
};

namespace detail {
extern Machine* runningMachine;
}

// The running machine. The program's code reaches the PC only through this.
inline Machine& machine() { return *detail::runningMachine; }

// Makes a machine the running one for its lifetime (the process entry, or a test).
class MachineScope {
public:
    explicit MachineScope(Machine& machine);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    Machine* previous_;
};

}  // namespace pc

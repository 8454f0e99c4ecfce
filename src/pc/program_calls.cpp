// The program's calls into the PC, each handed to the running machine: port I/O and the
// interrupt flag, video memory, the BIOS, the mouse driver, memory and the DOS that the
// running machine holds. Every call is the program at work, so each one that does not
// itself wait tells the machine so.
#include "pc/bios_calls.h"
#include "pc/camera_calls.h"
#include "pc/dos.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/memory_calls.h"
#include "pc/mouse_calls.h"
#include "pc/vga_state.h"
#include "pc/video_memory.h"
#include "pc/work_calls.h"

namespace pc {

// The port calls note no activity themselves: the bus sets its flag according to the polling bits,
// and noting it here as well would make a status wait loop look busy.
std::uint8_t inByte(std::uint16_t port) { return machine().ports.read(port); }
void outByte(std::uint16_t port, std::uint8_t value) { machine().ports.write(port, value); }
void outWord(std::uint16_t port, std::uint16_t value) { machine().ports.writeWord(port, value); }

void disableInterrupts() {
    machine().noteActivity();
    // A plain flag, not a nesting count: one enableInterrupts() undoes several disables.
    machine().interruptsEnabled = false;
}
void enableInterrupts() {
    machine().noteActivity();
    machine().interruptsEnabled = true;
}

std::uint8_t videoRead(std::uint16_t offset) {
    Machine& running = machine();
    running.noteActivity();
    return running.vga.inside().read(offset);
}
void videoWrite(std::uint16_t offset, std::uint8_t value) {
    Machine& running = machine();
    running.noteActivity();
    running.vga.inside().write(offset, value);
}
void videoWriteBlock(std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
    Machine& running = machine();
    running.noteActivity();
    // The block goes to the card in one call, so activity is noted once however large the count
    // is.
    running.vga.writeMemoryBlock(offset, data, count);
}
void videoFill(std::uint16_t offset, std::uint8_t value, std::size_t count) {
    Machine& running = machine();
    running.noteActivity();
    running.vga.fillMemory(offset, value, count);
}

// From here to biosDataWord() nothing is noted at this level, unlike in the video memory calls
// above; each call goes straight to the machine.
std::uint16_t int16ReadKey() { return machine().readKey(); }
bool int16PeekKey(std::uint16_t& keyWord) { return machine().peekKey(keyWord); }
std::uint8_t int16ShiftState() { return machine().shiftState(); }
std::uint32_t biosTickCount() { return machine().tickCount(); }
void int10SetMode(std::uint8_t mode) { machine().setVideoMode(mode); }
// The 17 in the parameter is not enforced, since an array parameter is a pointer; the caller must
// supply that many bytes.
void int10SetAllPaletteRegisters(const std::uint8_t registers[17]) {
    machine().setAllPaletteRegisters(registers);
}
void int10SetDacBlock(int first, int count, const std::uint8_t* triples) {
    machine().setDacBlock(first, count, triples);
}
void int10Vbe(VbeRegisters& registers) { machine().callVesaBios(registers); }
std::uint8_t biosDataByte(std::uint16_t offset) { return machine().bios.dataByte(offset); }
std::uint16_t biosDataWord(std::uint16_t offset) { return machine().bios.dataWord(offset); }

std::uint16_t int33Reset() { return machine().mouse.reset(); }
void int33ReadMotion(std::int16_t& horizontal, std::int16_t& vertical) {
    machine().readMouseMotion(horizontal, vertical);
}

// Blocks come from the running machine's far heap, so they go back through farFree() and not to
// the C library. conventionalAlloc() draws on a separate pool with its own release.
void* farAlloc(std::size_t bytes) { return machine().farHeap.allocate(bytes); }
void* farResize(void* block, std::size_t bytes) { return machine().farHeap.resize(block, bytes); }
void farFree(void* block) { machine().farHeap.release(block); }
std::size_t farFreeBytes() { return machine().farHeap.freeBytes(); }
ConventionalBlock conventionalAlloc(std::size_t bytes) {
    return machine().conventionalMemory.allocate(bytes);
}
void conventionalFree(const ConventionalBlock& block) { machine().conventionalMemory.release(block); }

const std::uint8_t* cameraFrameMemory() {
    Machine& running = machine();
    // Noted when the address is fetched; reads made later through the pointer do not pass here and
    // go unnoted.
    running.noteActivity();
    return running.camera.frameMemory();
}

Dos::Impl& dosImpl() { return *machine().dos.impl_; }
void dosProgramEnding() { machine().programEnding(); }

// Marks work as under way from construction until finish(). The activity object is kept, so the
// end is reported to the same one that saw the beginning, without asking machine() again.
BusyWork::BusyWork() : activity_(machine().workerActivity()) { activity_->begin(); }

BusyWork::~BusyWork() { finish(); }

void BusyWork::finish() {
    // exchange() returns the old value, so the first caller sees false and ends the activity,
    // while later ones see true and do nothing. An explicit finish() followed by the destructor
    // therefore gives one end() for the one begin(), even when two threads call at once.
    if (!finished_.exchange(true)) activity_->end();
}

}  // namespace pc

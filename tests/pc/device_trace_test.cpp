/*
 * Runs port accesses, BIOS calls and DOS calls on a machine whose trace goes into a vector of
 * strings, and compares that vector with the exact lines expected. The set of devices given to the
 * machine decides which lines are written at all. Order counts as much as wording, because all
 * traced devices share one sink. Where setup or polling would add lines of its own, the tests
 * clear the vector or filter it before comparing.
 */
#include "pc/device_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "pc/bios_calls.h"
#include "pc/dos.h"
#include "pc/io.h"
#include "pc/machine.h"
#include "pc/mouse_calls.h"
#include "support/dma_programming.h"
#include "support/fake_host.h"
#include "support/pattern_feed.h"
#include "support/temporary_directory.h"

namespace {

using Lines = std::vector<std::string>;

// A machine that traces `devices` into `lines`.
struct TracedMachine {
    // The call of options() runs before the machine exists, which is sound because it touches only
    // its argument and the address of this object. Without a feed the machine has no scanner card.
    explicit TracedMachine(pc::DeviceSet devices, pc::ScannerFeed* feed = nullptr)
        : machine(options(devices), feed) {
        machine.host.shutdownWhenInputSpent = false;
    }
    pc::MachineOptions options(pc::DeviceSet devices) {
        pc::MachineOptions options;
        options.tracedDevices = devices;
        // The line arrives as a view, so a string of its own is stored for the comparison later.
        // The sink holds the address of this object, which therefore must stay where it was built.
        options.traceSink = [this](std::string_view line) { lines.emplace_back(line); };
        return options;
    }
    // Declared before the machine so that it is built first and destroyed last: the sink can then
    // write at any time in the machine's life.
    Lines lines;
    test::TestMachine machine;
};

constexpr pc::DeviceSet bits(std::initializer_list<pc::Device> devices) {
    pc::DeviceSet set = 0;
    for (const pc::Device device : devices) set |= pc::deviceBit(device);
    return set;
}

TEST(DeviceTrace, ADeviceIsKnownByItsNameAndAllNamesAreListed) {
    // Relies on the devices being numbered from 0 without gaps.
    for (int i = 0; i < pc::DeviceCount; ++i) {
        const auto device = static_cast<pc::Device>(i);
        EXPECT_EQ(pc::deviceNamed(pc::deviceName(device)), device);
        EXPECT_NE(pc::deviceNames().find(pc::deviceName(device)), std::string::npos);
    }
    // Neither a word for the whole set nor a name in capitals is a device: the trace's own
    // spelling is "dma".
    EXPECT_FALSE(pc::deviceNamed("all"));
    EXPECT_FALSE(pc::deviceNamed("DMA"));
}

TEST(DeviceTrace, OnlyTheTracedDevicesAccessesAreWrittenEachByItsName) {
    TracedMachine traced(bits({pc::Device::Dma}));
    // The address 12345h is split into page 01h and the bytes 45h and 23h, low byte first; the
    // count 99 is 63h and 00h. The write to 0Ch before each pair resets the controller's byte
    // flip-flop, without which low and high could be swapped.
    test::programChannel3(0x12345, 99);
    pc::outByte(0x3CE, 0x08);  // the VGA is not traced
    EXPECT_EQ(traced.lines, (Lines{"dma: out 0Ah = 07h", "dma: out 0Bh = 47h", "dma: out 82h = 01h",
                                   "dma: out 0Ch = 00h", "dma: out 06h = 45h", "dma: out 06h = 23h",
                                   "dma: out 0Ch = 00h", "dma: out 07h = 63h", "dma: out 07h = 00h",
                                   "dma: out 0Ah = 03h"}));
    traced.lines.clear();
    EXPECT_EQ(test::readCurrentCount3(), 99);
    EXPECT_EQ(traced.lines, (Lines{"dma: out 0Ch = 00h", "dma: in 07h = 63h", "dma: in 07h = 00h"}));
}

// A word that the bus would hand a device whole is its two bytes while the bus is traced.
TEST(DeviceTrace, AWordIsTracedAsItsTwoBytesAndStillReachesTheDevice) {
    TracedMachine traced(bits({pc::Device::Vga}));
    // The low byte 08h goes to the port named and the high byte 42h to the next one. The lines are
    // compared before the register is read back, since that access is traced too.
    pc::outWord(0x3CE, 0x4208);
    EXPECT_EQ(traced.lines, (Lines{"vga: out 3CEh = 08h", "vga: out 3CFh = 42h"}));
    pc::outByte(0x3CE, 0x08);
    EXPECT_EQ(pc::inByte(0x3CF), 0x42);
}

TEST(DeviceTrace, AccessesThatNoDeviceDecodesGoUnderPorts) {
    TracedMachine traced(bits({pc::Device::Ports, pc::Device::Pit}));
    pc::outByte(0x300, 0x12);  // nobody's port
    EXPECT_EQ(pc::inByte(0x273), 0xFF);  // the scanner card is not fitted
    // The same port appears under two names: the read falls to "ports" because no device answers
    // it, the write to "pit" because the timer takes it.
    EXPECT_EQ(pc::inByte(0x42), 0xFF);   // the timer's counter is written, never read here
    pc::outByte(0x42, 0x34);
    EXPECT_EQ(traced.lines, (Lines{"ports: out 300h = 12h", "ports: in 273h = FFh",
                                   "ports: in 42h = FFh", "pit: out 42h = 34h"}));
}

TEST(DeviceTrace, TheScannerCardTellsWhatItDoesWithItsLines) {
    test::PatternFeed feed(39, 100, 1);  // 50 bytes a line, a line every 10 ms
    TracedMachine traced(bits({pc::Device::Scanner, pc::Device::Dma}), &feed);
    pc::outByte(0x27A, 0x0F);
    pc::outByte(0x27B, 0x00);
    // The controller moves one byte more than the count programmed, so 50 lets 51 through. After
    // the last one the count wraps to FFFFh, which is what the loop below waits for.
    test::programChannel3(0x30000, 50);
    traced.lines.clear();
    while (test::readCurrentCount3() != 0xFFFF) {}
    pc::outByte(0x27B, 0x00);  // the page has only one row
    pc::outByte(0x27A, 0x00);
    // Each poll adds port lines of its own, and their number depends on how long the wait took.
    // Only the lines that tell of events are compared.
    Lines events;
    for (const std::string& line : traced.lines) {
        if (line.find(": in ") == std::string::npos && line.find(": out ") == std::string::npos) {
            events.push_back(line);
        }
    }
    EXPECT_EQ(events, (Lines{"dma: channel 3 reached terminal count after 51 bytes at 30000h",
                             "scanner: line 1 delivered: 50 of 50 bytes taken",
                             "scanner: no line 2: the hand has reached the end of the page",
                             "scanner: switched off after 1 lines"}));
}

TEST(DeviceTrace, TheMachineTellsOfKeysMotionTonesAndTheVideoBios) {
    TracedMachine traced(bits({pc::Device::Keyboard, pc::Device::Mouse, pc::Device::Pit,
                               pc::Device::Vga}));
    traced.machine.host.pressKey(0x011B);
    traced.machine.host.moveMouse(5, -3);
    // Both waiting events are taken from the host before the key is returned, so the motion line
    // comes ahead of the INT 16h line.
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    pc::int33ReadMotion(dx, dy);
    pc::int10SetMode(0x12);
    pc::VbeRegisters vbe;
    vbe.ax = 0x4F02;
    vbe.bx = 0x0102;
    pc::int10Vbe(vbe);
    // Setting the two low bits opens the timer's gate and the speaker. The timer's clock of about
    // 1193182 Hz divided by 65536 gives 18.2, written as 18 Hz.
    pc::outByte(0x61, 0x03);  // the divisor of 0 counts 65536
    EXPECT_EQ(traced.lines, (Lines{"keyboard: key 011Bh", "mouse: motion +5 -3",
                                   "keyboard: INT 16h gives key 011Bh",
                                   "mouse: INT 33h gives motion +5 -3", "vga: INT 10h sets mode 12h",
                                   "vga: INT 10h AX=4F02h BX=0102h (VESA) gives AX=004Fh",
                                   "pit: out 61h = 03h", "pit: tone of 18 Hz"}));
}

TEST(DeviceTrace, DosAndTheSpeechDeviceTellWhatTheProgramAsksOfThem) {
    test::TemporaryDirectory directory;
    directory.write("a.txt", "abc");
    TracedMachine traced(bits({pc::Device::Dos, pc::Device::Speech}));
    traced.machine.peripherals.speechAvailable = true;
    // The DOS calls take the path in the Kamenicky code page, while the trace is expected to show
    // it in UTF-8.
    const std::string path = codepage::utf8ToKamenicky(directory.hostPath("a.txt"));
    const int file = pc::dosOpen(path.c_str(), pc::OpenAccess::Read, pc::Translation::Binary);
    char bytes[8];
    EXPECT_EQ(pc::dosRead(file, bytes, sizeof bytes), 3);
    pc::dosClose(file);
    const int voice = pc::dosOpen("MLUV", pc::OpenAccess::Write, pc::Translation::Binary);
    // In this code page each letter is one byte, so the text counts 13; in UTF-8 the two accented
    // letters would make it 15.
    const std::string text = "Konec čtení. "_kam;
    pc::dosWrite(voice, text.data(), text.size());
    traced.machine.peripherals.speechSpeaking = true;
    // Asked twice while the voice speaks, the trace tells it once: a line is written when the
    // state changes, not at each query.
    pc::dosOutputReady(voice);
    pc::dosOutputReady(voice);
    traced.machine.peripherals.speechSpeaking = false;
    pc::dosOutputReady(voice);
    traced.machine.peripherals.speechAvailable = false;
    // A refused open is told twice, first by the speech device with the reason, then by DOS as the
    // failed call.
    EXPECT_LT(pc::dosOpen("MLUV", pc::OpenAccess::Write, pc::Translation::Binary), 0);
    const std::string shown = "\"" + directory.hostPath("a.txt") + "\"";
    EXPECT_EQ(traced.lines,
              (Lines{"dos: open " + shown + " for reading: handle 5", "dos: read handle 5: 3 of 8 bytes",
                     "dos: close handle 5", "speech: MLUV opened as handle 5",
                     "dos: open \"MLUV\" for writing: handle 5",
                     "speech: write \"Konec čtení. \": 13 of 13 bytes taken",
                     "speech: the voice is speaking", "speech: the voice has finished",
                     "speech: MLUV cannot be opened: there is no voice",
                     "dos: open \"MLUV\" for writing: failed"}));
}

TEST(DeviceTrace, WithNothingTracedNothingIsWritten) {
    // The sink is still installed here; the empty set alone keeps the lines away, even for a port
    // that no device decodes.
    TracedMachine traced(0);
    test::programChannel3(0x30000, 10);
    pc::outByte(0x300, 0x12);
    pc::int10SetMode(0x12);
    EXPECT_TRUE(traced.lines.empty());
}

}  // namespace

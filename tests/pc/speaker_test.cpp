#include "pc/speaker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "pc/io.h"
#include "pc/machine.h"
#include "support/fake_host.h"

namespace {

// The program's tone: the divisor low byte then high byte, then bits 0 and 1 of port 61h
// set while it sounds and cleared afterwards, the other bits kept.
void soundTone(std::uint8_t low, std::uint8_t high) {
    pc::outByte(0x42, low);
    pc::outByte(0x42, high);
    pc::outByte(0x61, pc::inByte(0x61) | 0x03);
}

void silence() { pc::outByte(0x61, pc::inByte(0x61) & ~0x03); }

TEST(Speaker, PitchComesFromTheDivisor) {
    struct Case {
        std::uint8_t high;
        double hertz;
    };
    for (const Case& tone : {Case{24, 1193182.0 / 6144}, Case{32, 1193182.0 / 8192},
                             Case{0, 1193182.0 / 65536}}) {
        test::TestMachine m;
        soundTone(0, tone.high);
        EXPECT_EQ(m.host.tones, std::vector<double>{tone.hertz}) << int(tone.high);
        EXPECT_EQ(m.machine->speaker.frequency(), tone.hertz);
        silence();
        EXPECT_EQ(m.machine->speaker.frequency(), 0);
        EXPECT_EQ(m.host.tones.size(), 1u);
    }
}

TEST(Speaker, SoundsOnlyWhenGateAndDataAreBothSet) {
    test::TestMachine m;
    pc::outByte(0x42, 0);
    pc::outByte(0x42, 24);
    pc::outByte(0x61, 0x31);
    pc::outByte(0x61, 0x32);
    EXPECT_TRUE(m.host.tones.empty());
    EXPECT_EQ(m.machine->speaker.frequency(), 0);
    EXPECT_EQ(pc::inByte(0x61), 0x32);

    pc::outByte(0x61, 0x33);
    pc::outByte(0x61, 0x33);  // already sounding: no second tone
    EXPECT_EQ(m.host.tones.size(), 1u);
    silence();
    EXPECT_EQ(pc::inByte(0x61), 0x30);
    soundTone(0, 32);
    EXPECT_EQ(m.host.tones, (std::vector<double>{1193182.0 / 6144, 1193182.0 / 8192}));
}

// What the timer's mode commands (43h) do to the divisor bytes that follow at 42h: the
// access width of channel 2, the byte order restarted, and commands that leave it alone.
struct AccessCase {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
    std::uint16_t divisor;
};

TEST(Speaker, ModeCommandsSetHowTheDivisorBytesAreTaken) {
    const AccessCase cases[] = {
        {"low then high, as the BIOS leaves it", {{0x42, 0x00}, {0x42, 0x18}}, 0x1800},
        {"a command restarts with the low byte", {{0x42, 0x11}, {0x43, 0xB6}, {0x42, 0x00}, {0x42, 0x18}}, 0x1800},
        {"only the low byte is not yet a divisor", {{0x43, 0xB6}, {0x42, 0x34}}, 0x0000},
        {"low byte only", {{0x43, 0x96}, {0x42, 0x40}}, 0x0040},
        {"low byte only, each byte a divisor", {{0x43, 0x96}, {0x42, 0x40}, {0x42, 0x41}}, 0x0041},
        {"high byte only", {{0x43, 0xA6}, {0x42, 0x20}}, 0x2000},
        {"high byte only, each byte a divisor", {{0x43, 0xA6}, {0x42, 0x20}, {0x42, 0x30}}, 0x3000},
        {"a latch command keeps the access", {{0x43, 0xA6}, {0x43, 0x80}, {0x42, 0x20}}, 0x2000},
        {"another channel's command is not the speaker's",
         {{0x43, 0xA6}, {0x43, 0x06}, {0x42, 0x34}, {0x42, 0x12}}, 0x1200},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine m;
        for (const auto& [port, value] : c.writes) pc::outByte(port, value);
        EXPECT_EQ(m.machine->speaker.divisor(), c.divisor);
        pc::outByte(0x61, 0x03);
        const double divisor = c.divisor == 0 ? 65536.0 : c.divisor;
        EXPECT_EQ(m.host.tones, std::vector<double>{1193182.0 / divisor});
    }
}

}  // namespace

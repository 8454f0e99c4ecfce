#include "pc/speaker.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(Speaker, ModeCommandRestartsTheDivisorBytes) {
    test::TestMachine m;
    pc::outByte(0x42, 0x11);  // a stray low byte
    pc::outByte(0x43, 0xB6);  // channel 2, low then high, square wave
    pc::outByte(0x42, 0x00);
    pc::outByte(0x42, 0x18);
    EXPECT_EQ(m.machine->speaker.divisor(), 0x1800);

    pc::outByte(0x43, 0x06);  // channel 0: not the speaker's
    pc::outByte(0x42, 0x34);
    pc::outByte(0x42, 0x12);
    EXPECT_EQ(m.machine->speaker.divisor(), 0x1234);

    pc::outByte(0x43, 0x96);  // channel 2, low byte only
    pc::outByte(0x42, 0x40);
    EXPECT_EQ(m.machine->speaker.divisor(), 0x0040);
}

}  // namespace

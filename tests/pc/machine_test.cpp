#include "pc/machine.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/io.h"
#include "support/fake_host.h"

namespace {

TEST(Machine, WaitingForAKeyIdlesAndLetsTimePass) {
    test::TestMachine m;
    m.host.shutdownWhenInputSpent = false;
    std::uint16_t key = 0;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(pc::int16PeekKey(key));
    // The first poll follows the machine's start; the others find nothing happening.
    EXPECT_GE(m.host.idles, 9);
    EXPECT_NEAR(m.host.clock, m.host.idles / 60.0, 1e-9);
}

TEST(Machine, PollsWithActivityBetweenThemDoNotIdle) {
    test::TestMachine m;
    m.host.shutdownWhenInputSpent = false;
    std::uint16_t key = 0;
    pc::int16PeekKey(key);
    const int idlesBefore = m.host.idles;
    for (int i = 0; i < 10; ++i) {
        pc::outByte(0x3CE, 8);  // the program is drawing between its looks at the keyboard
        pc::int16PeekKey(key);
    }
    EXPECT_EQ(m.host.idles, idlesBefore);
}

TEST(Machine, TickCountFollowsTheClockAt18Point2PerSecond) {
    test::TestMachine m;
    const std::uint32_t start = pc::biosTickCount();
    while (pc::biosTickCount() - start < 18) {
    }
    EXPECT_NEAR(m.host.clock, 18 * 65536.0 / 1193182.0, 1.0 / 60.0);
}

TEST(Machine, ShutdownIsThrownOnceThenKeysAnswerEsc) {
    test::TestMachine m;
    m.host.scriptKeys({0x1E61});
    EXPECT_EQ(pc::int16ReadKey(), 0x1E61);
    EXPECT_THROW(pc::int16ReadKey(), pc::ShutdownRequest);
    // Destructors that wait for a key after the request are answered at once.
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    std::uint16_t key = 0;
    EXPECT_TRUE(pc::int16PeekKey(key));
    EXPECT_EQ(key, 0x011B);
}

TEST(Machine, KeyboardBufferHoldsFifteenKeys) {
    test::TestMachine m;
    for (int i = 0; i < 20; ++i) m.host.pressKey(static_cast<std::uint16_t>(0x1E00 + i));
    m.machine->pumpEvents();
    int delivered = 0;
    std::uint16_t key = 0;
    m.host.shutdownWhenInputSpent = false;
    while (pc::int16PeekKey(key)) {
        EXPECT_EQ(pc::int16ReadKey(), 0x1E00 + delivered);
        ++delivered;
    }
    EXPECT_EQ(delivered, pc::Bios::KeyboardBufferSize);
}

TEST(Machine, BiosDataAreaNamesTheModeAndTheCrtcPort) {
    test::TestMachine m;
    EXPECT_EQ(pc::biosDataWord(0x63), 0x3D4);
    pc::int10SetMode(0x12);
    EXPECT_EQ(pc::biosDataByte(0x49), 0x12);
}

}  // namespace

#include "pc/bios_calls.h"
#include "pc/machine.h"

#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/io.h"
#include "pc/memory_calls.h"
#include "pc/mouse_calls.h"
#include "support/dma_programming.h"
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

TEST(Machine, MotionWakesAWaitOnceAndThenTheProgramWaitsAgain) {
    test::TestMachine m;
    m.host.shutdownWhenInputSpent = false;
    std::uint16_t key = 0;
    pc::int16PeekKey(key);
    m.host.moveMouse(5, 3);
    const int idlesBefore = m.host.idles;
    EXPECT_FALSE(pc::int16PeekKey(key));
    EXPECT_EQ(m.host.idles, idlesBefore) << "new motion answers the poll at once";
    // A program that reads only keys leaves the motion in the counters and still waits.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(pc::int16PeekKey(key));
    EXPECT_EQ(m.host.idles, idlesBefore + 10);
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    pc::int33ReadMotion(dx, dy);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, 3);
}

// A voice falls silent at a key even before the program has read it; motion and the
// shift keys say nothing to it.
TEST(Machine, TheDevicesHearOfEveryKeyAsTheMachineTakesIt) {
    test::TestMachine m;
    m.host.shutdownWhenInputSpent = false;
    m.host.moveMouse(1, 1);
    m.host.setShiftState(0x02);
    m.host.pressKey(0x011B);
    m.host.pressKey(0x1C0D);
    std::uint16_t key = 0;
    ASSERT_TRUE(pc::int16PeekKey(key));
    EXPECT_EQ(m.peripherals.keysHeard, 2);
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    EXPECT_EQ(m.peripherals.keysHeard, 2);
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

// The program's destructors wait for keys too (a message of the end): a request to end
// must not break into them, and must not leave them waiting either.
TEST(Machine, AProgramThatIsEndingIsNeverInterruptedAndStopsWaitingWhenAskedToEnd) {
    test::TestMachine m;
    m.host.scriptKeys({0x1E61});
    pc::dosProgramEnding();
    EXPECT_EQ(pc::int16ReadKey(), 0x1E61);
    // The keys are spent: the host asks for the end, which a wait now answers with Esc.
    EXPECT_EQ(pc::int16ReadKey(), 0x011B);
    EXPECT_TRUE(m.host.shutdown);
    std::uint16_t key = 0;
    EXPECT_TRUE(pc::int16PeekKey(key));
    EXPECT_EQ(key, 0x011B);
    EXPECT_NO_THROW(pc::biosTickCount());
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

namespace {

// One row of print, delivered at the pace of a slow hand.
class OneRowFeed : public pc::ScannerFeed {
public:
    int dotsPerCm() const override { return 39; }
    double linesPerSecond() const override { return 10; }
    bool nextRow(std::uint8_t* row, std::size_t bytes) override {
        for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(i);
        return rowsGiven++ < 2;
    }
    void rewind() override { rowsGiven = 0; }
    int rowsGiven = 0;
};

TEST(Machine, TheScannersWaitLoopIsIdleSoTheNextLineArrives) {
    OneRowFeed feed;
    test::TestMachine m(&feed);
    m.host.shutdownWhenInputSpent = false;

    const pc::ConventionalMemory::Block buffer = pc::conventionalAlloc(64);
    pc::outByte(0x27A, 0x0F);
    for (int line = 0; line < 2; ++line) {
        pc::outByte(0x27B, 0);
        test::programChannel3(buffer.physical, 50);
        int passes = 0;
        std::uint16_t key = 0;
        while (test::readCurrentCount3() != 0xFFFF && passes < 100000) {
            pc::int16PeekKey(key);
            ++passes;
        }
        ASSERT_LT(passes, 100000) << "line " << line << " never completed";
    }
    // The second line came a tenth of a second after the first, by the idle polls.
    EXPECT_NEAR(m.host.clock, 0.1, 1.0 / 60.0 + 1e-9);
    EXPECT_EQ(buffer.data[1], 0);  // the first byte of the transfer is dropped, the row follows
    EXPECT_EQ(buffer.data[2], 1);
    pc::outByte(0x27A, 0x00);
    // Switching on again starts a new pass over the page from its top.
    pc::outByte(0x27A, 0x0F);
    EXPECT_EQ(feed.rowsGiven, 0);
}

}  // namespace

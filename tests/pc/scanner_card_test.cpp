#include "pc/scanner_card.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pc/io.h"
#include "pc/machine.h"
#include "support/dma_programming.h"
#include "support/fake_host.h"
#include "support/pattern_feed.h"

namespace {

using test::PatternFeed;

constexpr std::uint32_t Buffer = 0x30000;

using test::readCurrentCount3;

// One line as the program reads it: line start, then channel 3 for count + 1 bytes.
void startLine(std::uint16_t count) {
    pc::outByte(0x27B, 0x00);
    test::programChannel3(Buffer, count);
}

// The program's wait loop, with the user's hand moving on a millisecond a pass, up to
// `seconds`. Returns whether the count reached FFFFh.
bool waitForLine(test::FakeHost& host, double seconds) {
    const double end = host.clock + seconds;
    while (host.clock <= end) {
        if (readCurrentCount3() == 0xFFFF) return true;
        host.clock += 0.001;
    }
    return false;
}

std::vector<std::uint8_t> bufferBytes(pc::Machine& machine, std::size_t count) {
    const std::uint8_t* data = machine.conventionalMemory.at(Buffer);
    return {data, data + count};
}

std::vector<std::uint8_t> expectedRow(int row, std::size_t bytes) {
    std::vector<std::uint8_t> expected(bytes);
    for (std::size_t i = 0; i < bytes; ++i) expected[i] = PatternFeed::byteAt(row, i);
    return expected;
}

TEST(ScannerCard, WithoutAFeedItsPortsAreAnEmptyBus) {
    test::TestMachine m;
    EXPECT_EQ(pc::inByte(0x273), 0xFF);
    pc::outByte(0x27A, 0x0F);
    pc::outByte(0x27B, 0x00);
    EXPECT_EQ(pc::inByte(0x273), 0xFF);
    EXPECT_TRUE(std::isinf(m.machine->scannerCard.nextEventTime()));
}

TEST(ScannerCard, StatusGivesReadyAndTheResolutionSwitch) {
    struct Case {
        int dotsPerCm;
        std::uint8_t switchBits;
        std::uint16_t bytesPerLine;
    };
    for (const Case& position : {Case{156, 0x00, 127}, Case{117, 0x04, 127}, Case{78, 0x20, 100},
                                 Case{39, 0x24, 50}}) {
        SCOPED_TRACE(position.dotsPerCm);
        PatternFeed feed(position.dotsPerCm, 100, 5);
        test::TestMachine s(&feed);
        EXPECT_EQ(pc::inByte(0x273), 0x80 | position.switchBits);  // off: not ready
        pc::outByte(0x27A, 0x0F);
        EXPECT_EQ(pc::inByte(0x273), position.switchBits);
        // A transfer longer than the line shows how many bytes the card gave.
        startLine(200);
        EXPECT_EQ(readCurrentCount3(), 200 - 1 - position.bytesPerLine);
        pc::outByte(0x27A, 0x00);
        EXPECT_EQ(pc::inByte(0x273), 0x80 | position.switchBits);
    }
}

TEST(ScannerCard, LinesArriveThroughDmaAtTheFeedsPace) {
    PatternFeed feed(78, 50, 3);  // 100 bytes a line, a row every 20 ms
    test::TestMachine s(&feed);
    pc::outByte(0x27A, 0x0F);
    while (pc::inByte(0x273) & 0x80) {
    }
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const double started = s.host.clock;
        startLine(100);
        ASSERT_TRUE(waitForLine(s.host, 1.0));
        // The first row comes at once, each next one 20 ms after the one before.
        EXPECT_NEAR(s.host.clock, row * 0.020, 0.0015);
        EXPECT_GE(s.host.clock, started);
        std::vector<std::uint8_t> expected = expectedRow(row, 100);
        expected.insert(expected.begin(), 0x00);  // the byte that the program drops
        expected.push_back(0x00);                 // nothing past count + 1 bytes
        EXPECT_EQ(bufferBytes(*s.machine, 102), expected);
    }
    // After the last row the user has stopped: no line completes, and none is expected.
    startLine(100);
    EXPECT_FALSE(waitForLine(s.host, 5.0));
    EXPECT_TRUE(std::isinf(s.machine->scannerCard.nextEventTime()));
}

TEST(ScannerCard, NextEventIsWhenThePendingLineCompletes) {
    PatternFeed feed(39, 10, 5);
    test::TestMachine s(&feed);
    EXPECT_TRUE(std::isinf(s.machine->scannerCard.nextEventTime()));
    pc::outByte(0x27B, 0x00);  // the scanner is off: no line
    EXPECT_TRUE(std::isinf(s.machine->scannerCard.nextEventTime()));
    pc::outByte(0x27A, 0x0F);
    startLine(50);
    ASSERT_TRUE(waitForLine(s.host, 0.01));
    startLine(50);
    EXPECT_DOUBLE_EQ(s.machine->scannerCard.nextEventTime(), 0.1);
}

TEST(ScannerCard, SwitchingOffCancelsTheLineAndTheNextScanStartsAtTheTop) {
    PatternFeed feed(39, 10, 5);
    test::TestMachine s(&feed);
    pc::outByte(0x27A, 0x0F);
    startLine(50);
    ASSERT_TRUE(waitForLine(s.host, 0.01));
    startLine(50);  // due 100 ms later
    pc::outByte(0x27A, 0x00);
    EXPECT_TRUE(std::isinf(s.machine->scannerCard.nextEventTime()));
    s.host.clock = 1.0;
    EXPECT_NE(readCurrentCount3(), 0xFFFF);
    EXPECT_EQ(bufferBytes(*s.machine, 51)[1], PatternFeed::byteAt(0, 0));

    // Switching on begins a new pass over the page: the user starts again at its top.
    pc::outByte(0x27A, 0x0F);
    startLine(50);
    ASSERT_TRUE(waitForLine(s.host, 0.01));
    EXPECT_EQ(bufferBytes(*s.machine, 51)[1], PatternFeed::byteAt(0, 0));
}

TEST(ScannerCard, LineWaitsForTheChannelToBeProgrammed) {
    PatternFeed feed(39, 10, 5);
    test::TestMachine s(&feed);
    pc::outByte(0x27A, 0x0F);
    pc::outByte(0x27B, 0x00);
    s.machine->scannerCard.update();  // due at once, but channel 3 is masked
    EXPECT_TRUE(std::isinf(s.machine->scannerCard.nextEventTime()));
    startLine(50);  // the program programs the channel after its line start
    ASSERT_TRUE(waitForLine(s.host, 0.01));
    EXPECT_EQ(bufferBytes(*s.machine, 51)[1], PatternFeed::byteAt(0, 0));
}

// A real scanner's page: it is there after the card has waited for it `waitsNeeded` times.
class SlowFeed : public PatternFeed {
public:
    explicit SlowFeed(int waitsNeeded) : PatternFeed(78, 200, 3), waitsNeeded_(waitsNeeded) {}
    bool rowReady() override { return waits >= waitsNeeded_; }
    void waitForRow(double) override { ++waits; }
    int waits = 0;

private:
    int waitsNeeded_;
};

TEST(ScannerCard, ALineWaitsForTheScannersPageInRealTimeWithoutTheClockRunning) {
    SlowFeed feed(5);
    test::TestMachine s(&feed);
    pc::outByte(0x27A, 0x0F);
    startLine(100);
    int reads = 0;
    while (readCurrentCount3() != 0xFFFF) ASSERT_LT(++reads, 1000);
    EXPECT_EQ(feed.waits, 5);
    EXPECT_EQ(s.host.idles, 0);
    EXPECT_EQ(s.host.clock, 0);
    EXPECT_EQ(bufferBytes(*s.machine, 101)[1], PatternFeed::byteAt(0, 0));
}

}  // namespace

#include "pc/dma.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/io.h"
#include "pc/machine.h"
#include "support/dma_programming.h"
#include "support/fake_host.h"

namespace {

using test::programChannel3;
using test::readCurrentCount3;

std::uint16_t readCurrentAddress3() {
    pc::outByte(0x0C, 0);
    const std::uint8_t low = pc::inByte(0x06);
    const std::uint8_t high = pc::inByte(0x06);
    return static_cast<std::uint16_t>(low | (high << 8));
}

TEST(Dma, TransferMovesCountPlusOneBytesThenReadsFFFF) {
    test::TestMachine m;
    pc::DmaController& dma = m.machine->dma;
    programChannel3(0x23456, 4);
    EXPECT_EQ(readCurrentCount3(), 4);

    for (std::uint8_t value = 1; value <= 5; ++value) {
        EXPECT_TRUE(dma.transferToMemory(3, value)) << int(value);
        if (value < 5) {
            EXPECT_EQ(readCurrentCount3(), 4 - value);
        }
    }
    EXPECT_FALSE(dma.transferToMemory(3, 0x99));
    EXPECT_EQ(readCurrentCount3(), 0xFFFF);
    EXPECT_TRUE(dma.transferComplete(3));

    const std::uint8_t* memory = m.machine->conventionalMemory.at(0x23456);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(memory, memory + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(readCurrentAddress3(), 0x345B);
}

TEST(Dma, MaskedChannelRefusesUntilUnmasked) {
    test::TestMachine m;
    pc::DmaController& dma = m.machine->dma;
    EXPECT_FALSE(dma.transferToMemory(3, 1));  // masked from power-on

    programChannel3(0x20000, 10);
    pc::outByte(0x0A, 0x07);
    EXPECT_FALSE(dma.transferToMemory(3, 1));
    EXPECT_EQ(readCurrentCount3(), 10);
    pc::outByte(0x0A, 0x03);
    EXPECT_TRUE(dma.transferToMemory(3, 1));

    // Master clear masks everything; the clear-mask register opens every channel again.
    pc::outByte(0x0D, 0);
    EXPECT_FALSE(dma.transferToMemory(3, 1));
    pc::outByte(0x0E, 0);
    EXPECT_TRUE(dma.transferToMemory(3, 1));
    // The all-mask register masks channel 3 through bit 3.
    pc::outByte(0x0F, 0x08);
    EXPECT_FALSE(dma.transferToMemory(3, 1));
}

TEST(Dma, CompleteChannelStaysCompleteUntilProgrammedAgain) {
    test::TestMachine m;
    pc::DmaController& dma = m.machine->dma;
    programChannel3(0x20000, 0);
    EXPECT_TRUE(dma.transferToMemory(3, 7));
    // Unmasking alone does not start a new transfer from a count of FFFFh.
    pc::outByte(0x0A, 0x03);
    EXPECT_FALSE(dma.transferToMemory(3, 8));

    programChannel3(0x20001, 0);
    EXPECT_FALSE(dma.transferComplete(3));
    EXPECT_TRUE(dma.transferToMemory(3, 8));
    EXPECT_EQ(*m.machine->conventionalMemory.at(0x20001), 8);
}

// The address counts up or, with mode bit 5, down, and wraps within its 64 KiB page
// either way: the page register never takes the carry or the borrow.
struct AddressCase {
    const char* name;
    std::uint8_t mode;
    std::uint32_t start;
    std::uint32_t written[4];   // where bytes 1, 2, 3 and 4 land
    std::uint16_t addressAfter;  // the current address after the four bytes
};

TEST(Dma, AddressCountsInItsDirectionAndWrapsWithinItsPage) {
    for (const AddressCase& c : {
             AddressCase{"up", 0x47, 0x20010, {0x20010, 0x20011, 0x20012, 0x20013}, 0x0014},
             AddressCase{"up through the page end", 0x47, 0x1FFFE, {0x1FFFE, 0x1FFFF, 0x10000, 0x10001}, 0x0002},
             AddressCase{"down", 0x67, 0x20013, {0x20013, 0x20012, 0x20011, 0x20010}, 0x000F},
             AddressCase{"down through the page start", 0x67, 0x30001, {0x30001, 0x30000, 0x3FFFF, 0x3FFFE}, 0xFFFD},
         }) {
        SCOPED_TRACE(c.name);
        test::TestMachine m;
        programChannel3(c.start, 3, c.mode);
        for (std::uint8_t value = 1; value <= 4; ++value) {
            EXPECT_TRUE(m.machine->dma.transferToMemory(3, value));
        }
        pc::ConventionalMemory& memory = m.machine->conventionalMemory;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(*memory.at(c.written[i]), i + 1) << "byte " << i + 1;
        EXPECT_EQ(readCurrentAddress3(), c.addressAfter);
        // Nothing was written into the neighbouring pages.
        const std::uint32_t page = c.start & 0xF0000;
        EXPECT_EQ(*memory.at(page - 1), 0);
        EXPECT_EQ(*memory.at(page + 0x10000), 0);
    }
}

// Each channel has a page register of its own, at ports the PC scatters: 87h, 83h, 81h, 82h.
TEST(Dma, EachChannelTakesItsPageFromItsOwnPort) {
    struct Channel {
        int index;
        std::uint16_t pagePort;
        std::uint32_t physical;
    };
    const Channel channels[] = {{0, 0x87, 0x41230}, {1, 0x83, 0x52340}, {2, 0x81, 0x63450}, {3, 0x82, 0x74560}};
    test::TestMachine m;
    // All four programmed before any transfer, so that a port reaching the wrong
    // channel's page shows in that channel's destination.
    for (const Channel& c : channels) {
        const auto select = static_cast<std::uint8_t>(c.index);
        pc::outByte(0x0A, static_cast<std::uint8_t>(0x04 | select));
        pc::outByte(0x0B, static_cast<std::uint8_t>(0x44 | select));
        pc::outByte(c.pagePort, static_cast<std::uint8_t>(c.physical >> 16));
        pc::outByte(0x0C, 0);
        const auto addressPort = static_cast<std::uint16_t>(2 * c.index);
        pc::outByte(addressPort, static_cast<std::uint8_t>(c.physical));
        pc::outByte(addressPort, static_cast<std::uint8_t>(c.physical >> 8));
        pc::outByte(static_cast<std::uint16_t>(addressPort + 1), 0);
        pc::outByte(static_cast<std::uint16_t>(addressPort + 1), 0);
        pc::outByte(0x0A, select);
    }
    for (const Channel& c : channels) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(pc::inByte(c.pagePort), c.physical >> 16);
        const auto value = static_cast<std::uint8_t>(0xA0 + c.index);
        ASSERT_TRUE(m.machine->dma.transferToMemory(c.index, value));
        EXPECT_EQ(*m.machine->conventionalMemory.at(c.physical), value);
        EXPECT_TRUE(m.machine->dma.transferComplete(c.index));
    }
}

TEST(Dma, EachSixteenBitAccessTogglesTheFlipFlop) {
    test::TestMachine m;
    programChannel3(0x31234, 0x0567);
    // The flip-flop was left clear by the two-byte count write: no clear is needed.
    EXPECT_EQ(pc::inByte(0x07), 0x67);
    // A high byte read is followed by a low byte read of the next register.
    EXPECT_EQ(pc::inByte(0x06), 0x12);
    EXPECT_EQ(pc::inByte(0x06), 0x34);
    pc::outByte(0x0C, 0);
    EXPECT_EQ(pc::inByte(0x06), 0x34);
    EXPECT_EQ(pc::inByte(0x82), 0x03);
}

TEST(Dma, StatusShowsTerminalCountUntilRead) {
    test::TestMachine m;
    programChannel3(0x20000, 1);
    m.machine->dma.transferToMemory(3, 1);
    EXPECT_EQ(pc::inByte(0x08) & 0x0F, 0);
    m.machine->dma.transferToMemory(3, 2);
    EXPECT_EQ(pc::inByte(0x08) & 0x0F, 0x08);
    EXPECT_EQ(pc::inByte(0x08) & 0x0F, 0);
}

TEST(Dma, AutoInitialisationReloadsTheChannel) {
    test::TestMachine m;
    pc::DmaController& dma = m.machine->dma;
    programChannel3(0x20000, 1, 0x57);  // 47h with auto-initialisation
    for (std::uint8_t value = 1; value <= 3; ++value) EXPECT_TRUE(dma.transferToMemory(3, value));
    EXPECT_FALSE(dma.transferComplete(3));
    EXPECT_EQ(readCurrentCount3(), 0);
    EXPECT_EQ(*m.machine->conventionalMemory.at(0x20000), 3);
}

TEST(Dma, ReadingTheCountLetsTheDeviceDeliverFirst) {
    test::TestMachine m;
    pc::DmaController& dma = m.machine->dma;
    programChannel3(0x20000, 1);
    int observed = 0;
    // A device that delivers its byte when the program looks at the count.
    dma.setCountReadObserver([&] {
        ++observed;
        dma.transferToMemory(3, 0x55);
    });
    EXPECT_EQ(readCurrentCount3(), 0);
    EXPECT_EQ(observed, 1);  // only the low byte read asks
    EXPECT_EQ(readCurrentCount3(), 0xFFFF);
    EXPECT_EQ(pc::inByte(0x06), 0x02);  // reading the address does not ask
    EXPECT_EQ(observed, 2);
}

}  // namespace

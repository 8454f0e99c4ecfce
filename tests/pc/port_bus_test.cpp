/*
 * Checks how a port bus routes byte and word accesses to the handlers that devices claim for
 * ranges of ports. Claims are made through add and last as long as the Registration it returns, so
 * the tests keep that object alive until the ports should be free again. Lambdas and WordDevice
 * record what reaches a device. The later tests cover the choice writeWord makes between one call
 * to a device's word writer and two byte writes, low byte first, and what an observer or polling
 * marks change about it.
 */
#include "pc/port_bus.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pc/io.h"
#include "support/fake_host.h"

namespace {

TEST(PortBus, UndecodedPortReadsAsEmptyBus) {
    pc::PortBus bus;
    EXPECT_EQ(bus.read(0x300), 0xFF);
    bus.write(0x300, 0x12);  // ignored
    EXPECT_EQ(bus.read(0x300), 0xFF);
}

TEST(PortBus, WordAccessIsTwoByteAccessesLowFirst) {
    pc::PortBus bus;
    std::vector<std::pair<int, int>> writes;
    // Declared after the vector that the handler captures by reference, so the claim ends before
    // the vector does.
    auto registration = bus.add(pc::Device::Vga, 0x3D4, 0x3D5, nullptr, [&](std::uint16_t port, std::uint8_t value) {
        writes.emplace_back(port, value);
    });
    // The low byte 0Ch goes to 3D4h and the high byte 12h to 3D5h. The order matters on a VGA
    // index and data pair, where the index must be in place before the data arrives.
    bus.writeWord(0x3D4, 0x120C);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(0x3D4, 0x0C));
    EXPECT_EQ(writes[1], std::make_pair(0x3D5, 0x12));
}

TEST(PortBus, RegistrationReleasesItsPorts) {
    pc::PortBus bus;
    {
        // Both ends of a range are included, so 60h to 60h is a single port. The inner scope ends
        // the claim before the second read.
        auto registration = bus.add(pc::Device::Keyboard, 0x60, 0x60, [](std::uint16_t) { return std::uint8_t{0x42}; }, nullptr);
        EXPECT_EQ(bus.read(0x60), 0x42);
    }
    EXPECT_EQ(bus.read(0x60), 0xFF);
}

// The message of the logic error that `claim` throws, or "" when it throws none.
template <typename Claim>
std::string wiringFault(Claim claim) {
    // Only a logic error is turned into text; an exception of another type leaves the function and
    // fails the test.
    try {
        claim();
    } catch (const std::logic_error& fault) {
        return fault.what();
    }
    return "";
}

// Two devices on one port, a range that ends before it begins and more claims than the
// bus holds are faults of the machine's assembly: they throw, saying where, and leave the
// bus as it was.
TEST(PortBus, AClaimOfATakenPortOrBeyondTheBusesRoomFailsLoudly) {
    pc::PortBus bus;
    const auto reads = [](std::uint8_t value) {
        return [value](std::uint16_t) { return value; };
    };
    const auto keyboard = bus.add(pc::Device::Keyboard, 0x60, 0x64, reads(0x11), nullptr);
    // One shared port is enough for a refusal: 64h is the last port of the first claim and the
    // first of this one.
    EXPECT_EQ(wiringFault([&] { (void)bus.add(pc::Device::Keyboard, 0x64, 0x66, reads(0x22), nullptr); }),
              "port bus: the claim of ports 0064h to 0066h: port 0064h belongs to the claim of 0060h to 0064h");
    EXPECT_EQ(bus.read(0x64), 0x11);
    // 65h was free but part of the refused range, so its empty reading shows that no portion of
    // the claim was kept.
    EXPECT_EQ(bus.read(0x65), 0xFF);
    EXPECT_EQ(wiringFault([&] { (void)bus.add(pc::Device::Keyboard, 0x70, 0x6F, reads(0x22), nullptr); }),
              "port bus: the claim of ports 0070h to 006Fh: the range ends before it begins");

    std::vector<pc::PortBus::Registration> claims;
    // 253 claims of one port each, 100h to 1FCh, and the keyboard's range make 254, which fills
    // the bus.
    for (std::uint16_t port = 0x100; port < 0x100 + 253; ++port) {
        claims.push_back(bus.add(pc::Device::Keyboard, port, port, reads(0x33), nullptr));
    }
    EXPECT_EQ(wiringFault([&] { (void)bus.add(pc::Device::Keyboard, 0x300, 0x300, reads(0x44), nullptr); }),
              "port bus: the claim of ports 0300h to 0300h: all 254 claims of the bus are taken");
    EXPECT_EQ(bus.read(0x300), 0xFF);
    // A claim released makes room for another.
    claims.pop_back();
    const auto another = bus.add(pc::Device::Keyboard, 0x300, 0x300, reads(0x44), nullptr);
    EXPECT_EQ(bus.read(0x300), 0x44);
}

// A device that takes word writes whole, recording what reaches it and how.
struct WordDevice {
    // A plain function with an untyped pointer. The cast holds because claim passes this, which
    // also means that the device must stay in place and outlive its registration.
    static void writeWord(void* device, std::uint16_t port, std::uint16_t value) {
        static_cast<WordDevice*>(device)->words.emplace_back(port, value);
    }
    pc::PortBus::Registration claim(pc::PortBus& bus, std::uint16_t first, std::uint16_t last) {
        return bus.add(pc::Device::Vga, first, last, nullptr,
                       [this](std::uint16_t port, std::uint8_t value) { bytes.emplace_back(port, value); },
                       pc::PortWordWriter{&WordDevice::writeWord, this});
    }
    std::vector<std::pair<int, int>> words;
    std::vector<std::pair<int, int>> bytes;
};

TEST(PortBus, AWordWithinOneDeviceReachesItsWordWriterOnce) {
    pc::PortBus bus;
    WordDevice device;
    auto registration = device.claim(bus, 0x3CE, 0x3CF);
    bus.writeWord(0x3CE, 0x0F01);
    EXPECT_EQ(device.words, (std::vector<std::pair<int, int>>{{0x3CE, 0x0F01}}));
    EXPECT_TRUE(device.bytes.empty());
    // A word whose high byte lands on a port the device does not decode is two bytes.
    bus.writeWord(0x3CF, 0x1234);
    // The low byte 34h reaches 3CFh, while 12h goes to 3D0h, outside the claim, and is dropped.
    EXPECT_EQ(device.bytes, (std::vector<std::pair<int, int>>{{0x3CF, 0x34}}));
    EXPECT_EQ(device.words.size(), 1u);
}

TEST(PortBus, AReleasedWordWriterIsNotCalledAgain) {
    pc::PortBus bus;
    WordDevice first;
    { auto registration = first.claim(bus, 0x3D4, 0x3D5); }
    std::vector<std::pair<int, int>> writes;
    // This claim of the same ports has no word writer, so the word must arrive as two bytes; a
    // leftover writer would show up in first.words.
    auto registration = bus.add(pc::Device::Vga, 0x3D4, 0x3D5, nullptr, [&](std::uint16_t port, std::uint8_t value) {
        writes.emplace_back(port, value);
    });
    bus.writeWord(0x3D4, 0x120C);
    EXPECT_TRUE(first.words.empty());
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0x3D4, 0x0C}, {0x3D5, 0x12}}));
}

TEST(PortBus, AnObservedWordIsItsTwoByteWrites) {
    pc::PortBus bus;
    WordDevice device;
    auto registration = device.claim(bus, 0x3CE, 0x3CF);
    std::vector<std::pair<int, int>> seen;
    // The observer is told of single bytes, so while one is set even a word inside one claim is
    // split.
    bus.setAccessObserver([&](pc::PortBus::Access, std::uint16_t port, std::uint8_t value) {
        seen.emplace_back(port, value);
    });
    bus.writeWord(0x3CE, 0x0F01);
    const std::vector<std::pair<int, int>> bytes{{0x3CE, 0x01}, {0x3CF, 0x0F}};
    EXPECT_EQ(seen, bytes);
    EXPECT_EQ(device.bytes, bytes);
    EXPECT_TRUE(device.words.empty());
    // Unobserved, the word goes whole again.
    bus.setAccessObserver(nullptr);
    bus.writeWord(0x3CE, 0x0F01);
    EXPECT_EQ(device.words, (std::vector<std::pair<int, int>>{{0x3CE, 0x0F01}}));
}

// A whole word is activity exactly when one of its two byte writes would be.
struct WordActivityCase {
    bool lowPolls;
    bool highPolls;
    bool activity;
};
// GoogleTest finds this overload by the argument's type and uses it to describe the case in its
// output.
void PrintTo(const WordActivityCase& c, std::ostream* out) { *out << "low " << (c.lowPolls ? "polls" : "acts") << ", high " << (c.highPolls ? "polls" : "acts"); }

class PortBusWordActivity : public ::testing::TestWithParam<WordActivityCase> {};

TEST_P(PortBusWordActivity, IsActivityUnlessBothPortsArePolled) {
    const WordActivityCase c = GetParam();
    pc::PortBus bus;
    WordDevice device;
    auto registration = device.claim(bus, 0x0C, 0x0D);
    // A mark covers one port in one direction, here writes, so each half of the word is marked
    // separately.
    if (c.lowPolls) bus.setPollingPort(0x0C, pc::PortBus::Access::Write);
    if (c.highPolls) bus.setPollingPort(0x0D, pc::PortBus::Access::Write);
    bool activity = false;
    bus.setActivityFlag(&activity);
    bus.writeWord(0x0C, 0x0000);
    EXPECT_EQ(activity, c.activity);
    // Marked ports do not split the word: it still arrives in a single call.
    EXPECT_EQ(device.words.size(), 1u);
}

// All four combinations are listed, so a bus that looked at only one of the two ports would fail
// one of the mixed cases.
INSTANTIATE_TEST_SUITE_P(Cases, PortBusWordActivity,
                         ::testing::Values(WordActivityCase{false, false, true},
                                           WordActivityCase{true, false, true},
                                           WordActivityCase{false, true, true},
                                           WordActivityCase{true, true, false}));

}  // namespace

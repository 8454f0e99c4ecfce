#include "pc/port_bus.h"

#include <gtest/gtest.h>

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
    auto registration = bus.add(0x3D4, 0x3D5, nullptr, [&](std::uint16_t port, std::uint8_t value) {
        writes.emplace_back(port, value);
    });
    bus.writeWord(0x3D4, 0x120C);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(0x3D4, 0x0C));
    EXPECT_EQ(writes[1], std::make_pair(0x3D5, 0x12));
}

TEST(PortBus, RegistrationReleasesItsPorts) {
    pc::PortBus bus;
    {
        auto registration = bus.add(0x60, 0x60, [](std::uint16_t) { return std::uint8_t{0x42}; }, nullptr);
        EXPECT_EQ(bus.read(0x60), 0x42);
    }
    EXPECT_EQ(bus.read(0x60), 0xFF);
}

}  // namespace

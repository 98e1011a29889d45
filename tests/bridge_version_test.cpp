// The bridge's version record: what its bytes mean to the session.
#include <gtest/gtest.h>

#include "bridge/bridge_version.h"

namespace quillmate {
namespace {

// The minor number comes first in the record, then the major. The other bytes stay zero, also the
// one at kConfirmByte, which the confirmation test relies on.
BridgeVersion version(std::uint8_t major, std::uint8_t minor, std::uint8_t flags = 0) {
    BridgeVersionRecord record{};
    record[0] = minor;
    record[1] = major;
    record[2] = flags;
    return BridgeVersion(record);
}

TEST(BridgeVersion, SupportedFirmwareAndLegacyBridges) {
    struct Row {
        std::uint8_t major, minor;
        bool supported, legacy;
    };
    // The rows sit on both sides of each limit: 1.3 and 1.4, 2.8 and 2.9, 3.0 and 4.0. Legacy
    // follows the major number alone, so 1.3 is legacy though unsupported.
    for (const Row& r : {Row{0, 0, true, true}, Row{0, 255, true, true}, Row{1, 3, false, true}, Row{1, 4, true, true},
                         Row{2, 8, false, false}, Row{2, 9, true, false}, Row{3, 0, true, false}, Row{4, 0, false, false},
                         Row{255, 0, false, false}}) {
        EXPECT_EQ(version(r.major, r.minor).supported(), r.supported) << int(r.major) << "." << int(r.minor);
        EXPECT_EQ(version(r.major, r.minor).legacy(), r.legacy) << int(r.major) << "." << int(r.minor);
    }
}

TEST(BridgeVersion, FirmwareLineShowsMajorMinorAndTheVariantSuffix) {
    struct Row {
        std::uint8_t major, minor, flags;
        const char* line;
    };
    // Bit 0x40 alone adds the L: 0xBF has every other bit set and shows none. The minor is a plain
    // number, so 10 prints as 2.10.
    for (const Row& r : {Row{2, 9, 0x40, "Pathwren Firmware 2.9L"}, Row{2, 9, 0xBF, "Pathwren Firmware 2.9"},
                         Row{2, 10, 0x00, "Pathwren Firmware 2.10"}, Row{1, 4, 0x40, "Pathwren Firmware 1.4L"},
                         Row{0, 0, 0xFF, "Pathwren Firmware 0.0L"}, Row{255, 255, 0, "Pathwren Firmware 255.255"}})
        EXPECT_EQ(version(r.major, r.minor, r.flags).firmwareLine(), r.line);
}

TEST(BridgeVersion, AReReadConfirmsARateMoveByItsFirstThreeBytesAndAZeroLastByte) {
    const BridgeVersion first = version(1, 4, 0x40);
    BridgeVersionRecord reread = first.record();
    reread[5] = 0x77;  // bytes 3 to 16 may differ
    EXPECT_TRUE(first.confirmedBy(reread));
    // Each round starts from the accepted re-read and flips one bit, so that byte alone causes the
    // refusal. At kConfirmByte the flip turns 0 into 1.
    for (std::size_t byte : {std::size_t{0}, std::size_t{1}, std::size_t{2}, BridgeVersion::kConfirmByte}) {
        BridgeVersionRecord changed = reread;
        changed[byte] ^= 1;
        EXPECT_FALSE(first.confirmedBy(changed)) << "byte " << byte;
    }
}

}  // namespace
}  // namespace quillmate

#pragma once
// The bridge's version record, as its &B command returns it: 18 bytes, byte 0 the firmware's
// minor number, byte 1 its major number, byte 2 flags (0x40 marks a variant shown with the
// suffix "L"), bytes 3 to 16 not interpreted, byte 17 zero in a reply that confirms a rate
// move. Bridges below major 2 are the legacy ones.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quillmate {

// The record as received.
using BridgeVersionRecord = std::array<std::uint8_t, 18>;

class BridgeVersion {
public:
    static constexpr std::size_t kLength = std::tuple_size_v<BridgeVersionRecord>;
    static constexpr std::size_t kConfirmByte = kLength - 1;  // zero in a confirming re-read

    BridgeVersion() = default;
    explicit BridgeVersion(const BridgeVersionRecord& record) : record_(record) {}
    // The first kLength bytes of a decoded reply.
    static BridgeVersion fromReply(std::span<const std::uint8_t, kLength> reply);

    const BridgeVersionRecord& record() const { return record_; }
    std::uint8_t major() const { return record_[kMajor]; }
    std::uint8_t minor() const { return record_[kMinor]; }
    bool variant() const { return (record_[kFlags] & kVariantFlag) != 0; }
    bool legacy() const { return major() < kFirstNonLegacyMajor; }

    // Firmware that lets the host write to the module.
    bool supported() const;
    // "Pathwren Firmware " + major + "." + minor, and "L" for the variant.
    std::string firmwareLine() const;
    // A reply read again after a legacy bridge's rate move confirms the move when it repeats
    // this record's minor, major and flags and ends with a zero byte.
    bool confirmedBy(std::span<const std::uint8_t, kLength> reread) const;

private:
    static constexpr std::size_t kMinor = 0;
    static constexpr std::size_t kMajor = 1;
    static constexpr std::size_t kFlags = 2;
    static constexpr std::uint8_t kVariantFlag = 0x40;
    static constexpr std::uint8_t kFirstNonLegacyMajor = 2;

    BridgeVersionRecord record_{};
};

}  // namespace quillmate

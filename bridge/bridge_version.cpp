/*
 * Copies the bridge's reply into a record, then derives from it the firmware's support, its
 * display line and the check of a later reply.
 */
#include "bridge/bridge_version.h"

#include <algorithm>

namespace quillmate {

BridgeVersion BridgeVersion::fromReply(std::span<const std::uint8_t, kLength> reply) {
    BridgeVersionRecord record;
    std::copy(reply.begin(), reply.end(), record.begin());
    return BridgeVersion(record);
}

bool BridgeVersion::supported() const {
    const unsigned major = this->major(), minor = this->minor();
    // The minor number matters only for majors 1 and 2: 1.4 and 2.9 pass, 1.3 and 2.8 do not, nor
    // does 4.0.
    return major == 0 || (major == 1 && minor >= 4) || (major == 2 && minor >= 9) || major == 3;
}

std::string BridgeVersion::firmwareLine() const {
    return "Pathwren Firmware " + std::to_string(major()) + "." + std::to_string(minor()) + (variant() ? "L" : "");
}

bool BridgeVersion::confirmedBy(std::span<const std::uint8_t, kLength> reread) const {
    return std::equal(record_.begin(), record_.begin() + kFlags + 1, reread.begin()) && reread[kConfirmByte] == 0;
}

}  // namespace quillmate

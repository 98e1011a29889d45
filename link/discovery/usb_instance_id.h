#pragma once
// What Windows' name for a USB serial device tells: its device instance path under the
// registry's Enum key ("USB\VID_1546&PID_01A7\5A3F0021", or the FTDI bus driver's
// "FTDIBUS\VID_0403+PID_6001+FT4ABCDEA\0000") holds the vendor and product ids and, where the
// device has one, its serial number.
#include <optional>
#include <string>
#include <string_view>

namespace quillmate {

struct UsbInstanceIdentity {
    std::string usbId;   // vendor:product, four lower-case hex digits each
    std::string serial;  // empty when the device has no serial number
};

// Null for an instance path of another bus, or one that names no vendor and product.
std::optional<UsbInstanceIdentity> usbIdentityOfInstance(std::string_view instancePath);

}  // namespace quillmate

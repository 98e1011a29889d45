// The USB identity in Windows' device instance paths.
#include <gtest/gtest.h>

#include "link/discovery/usb_instance_id.h"

namespace quillmate {
namespace {

// The hex ids are expected in lower case, joined by a colon, while the serial keeps its case:
// vid_0E8D&pid_3329 with abc gives 0e8d:3329 and abc. An FTDIBUS serial loses its last character,
// so FT4ABCDEA gives FT4ABCDE and a lone A gives an empty serial.
TEST(UsbInstanceId, IdsAndTheSerialNumberWhereTheDeviceHasOne) {
    struct Row {
        const char* path;
        // nullopt where the path must yield no identity at all; an empty serial still expects the
        // ids.
        std::optional<UsbInstanceIdentity> identity;
    };
    for (const Row& row : {
             Row{"USB\\VID_1546&PID_01A7\\5A3F0021", UsbInstanceIdentity{"1546:01a7", "5A3F0021"}},
             Row{"usb\\vid_0E8D&pid_3329\\abc", UsbInstanceIdentity{"0e8d:3329", "abc"}},
             Row{"USB\\VID_1546&PID_01A7\\5&2B3C4D5E&0&1", UsbInstanceIdentity{"1546:01a7", ""}},  // made up by Windows
             Row{"USB\\VID_1546&PID_01A7&MI_01\\6&1A2B&0&0001", UsbInstanceIdentity{"1546:01a7", ""}},  // a composite's function
             Row{"FTDIBUS\\VID_0403+PID_6001+FT4ABCDEA\\0000", UsbInstanceIdentity{"0403:6001", "FT4ABCDE"}},
             Row{"FTDIBUS\\VID_0403+PID_6001+A\\0000", UsbInstanceIdentity{"0403:6001", ""}},
             Row{"ACPI\\PNP0501\\1", std::nullopt},  // a built-in port
             Row{"USB\\VID_15&PID_01A7\\X", std::nullopt},
             Row{"USB\\VID_1546&PID_01AG\\X", std::nullopt},
             Row{"USB\\VID_1546&PID_01A7", std::nullopt},
             Row{"USBX\\VID_1546&PID_01A7\\X", std::nullopt},
             Row{"", std::nullopt},
         }) {
        const auto identity = usbIdentityOfInstance(row.path);
        // Ends the test on a mismatch, because the comparisons below dereference both optionals.
        ASSERT_EQ(identity.has_value(), row.identity.has_value()) << row.path;
        // Both are empty here, so the row has already passed.
        if (!identity) continue;
        EXPECT_EQ(identity->usbId, row.identity->usbId) << row.path;
        EXPECT_EQ(identity->serial, row.identity->serial) << row.path;
    }
}

}  // namespace
}  // namespace quillmate

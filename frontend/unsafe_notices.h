#pragma once
// Which receiver of this computer a named port reaches, and what would make a re-flash on it
// unsafe (a daemon that would probe it, a rule that would claim it): said as notices before
// its session starts, by every front end the same way; the session goes on.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/discovery/port_list.h"
#include "link/discovery/serial_device_map.h"
#include "link/targets/port_target.h"
#include "link/discovery/serial_path_check.h"

namespace quillmate {

struct CheckedReceiver {
    std::string name;    // COM65, or the device where it has no COM number
    std::string device;  // /dev/ttyACM0
    std::string usbId;   // vendor:product, empty when the listing shows none
    std::string usbSerial;
};
// "COM65 (/dev/ttyACM0)", or the device alone where it has no COM number.
std::string receiverLabel(const CheckedReceiver& receiver);

// The receivers to look at: those named (Auto: the one Auto picks, autoCom), or else every
// USB serial device listed. Nothing when a name reaches no receiver of this computer; problem
// then says why.
std::optional<std::vector<CheckedReceiver>> receiversToCheck(const std::vector<PortTarget>& named,
                                                             const std::vector<ListedPort>& listed, int autoCom,
                                                             std::string& problem);

// A front end's notices for a session on target, Auto looked up in map as the session looks
// it up; none where nothing would disturb it, or target is no receiver of this computer.
using UnsafeNotices = std::function<std::vector<std::string>(const PortTarget& target, SerialDeviceMap& map)>;

// The findings for the receiver at a device (/dev/ttyACM0).
using ReceiverFindings = std::function<std::vector<PathFinding>(const std::string& devicePath)>;
// The unsafe ones of findingsOf for the receiver target reaches among listed, a notice each.
std::vector<std::string> unsafeNotices(const PortTarget& target, SerialDeviceMap& map, const std::vector<ListedPort>& listed,
                                       const ReceiverFindings& findingsOf);
// The same on this computer's port listing and findings.
std::vector<std::string> systemUnsafeNotices(const PortTarget& target, SerialDeviceMap& map);

}  // namespace quillmate

#include "link/discovery/serial_path_check.h"

#include "link/discovery/win32/windows_neighbours.h"

namespace quillmate {

// No daemon of Windows' own probes or claims a new serial device, and no sandbox stands
// between a program and its COM ports: the findings are the receiver's.
std::vector<PathFinding> systemPathFindings() { return {}; }
std::vector<PathFinding> receiverPathFindings(const std::string& devicePath, ReceiverLook look) {
    return receiverFindings(devicePath, systemWindowsSources(), look);
}
std::vector<PathFinding> vanishingPathFindings(const std::string&) { return {}; }

}  // namespace quillmate

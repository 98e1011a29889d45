#pragma once
// What else on this computer stands between the program and a receiver before a re-flash: a
// daemon that probes or claims new serial devices, the device's permissions, a sandbox or a
// virtual machine between the program and the USB device; on Windows the COM numbers a model
// has had, its driver, another program holding the port. Read once, when asked
// (discovery/linux/neighbours.cpp, discovery/win32/windows_neighbours.cpp).
#include <string>
#include <vector>

namespace quillmate {

struct PathFinding {
    std::string text;      // what stands in the way; why it matters for a re-flash; what to do
    bool unsafe = false;   // it would disturb a re-flash under way (a probe, a claim), not only refuse one
    bool unknown = false;  // a source could not be read, so nothing is said to be fine
    bool information = false;  // worth knowing, but no re-flash is kept from running by it
};

// How far a look at a receiver goes: --check may open its port once, at once closed again,
// to see whether another program holds it (Windows tells that only to an open); the notice
// before a session only reads, since the session's own open comes next.
enum class ReceiverLook { readOnly, mayOpen };

// The system's own findings: a sandbox, WSL.
std::vector<PathFinding> systemPathFindings();
// The findings for the receiver at devicePath (/dev/ttyACM0; on Windows \Device\USBSER000 or \\.\COM5).
std::vector<PathFinding> receiverPathFindings(const std::string& devicePath, ReceiverLook look);
// What takes a receiver of the model usbId (vendor:product) away as it is plugged in (a
// brltty rule that claims it), read when its port is already gone; none known: nothing.
std::vector<PathFinding> vanishingPathFindings(const std::string& usbId);

}  // namespace quillmate

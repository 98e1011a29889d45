#pragma once
// What --list-ports shows of the system's serial ports.
#include <string>
#include <vector>

#include "link/discovery/port_list.h"

namespace quillmate::cli {

// The listing as text, one line a port, the port Auto would pick marked with why.
std::string formatPortList(const std::vector<ListedPort>& ports, int autoCom, const std::string& autoDeviceName);

}  // namespace quillmate::cli

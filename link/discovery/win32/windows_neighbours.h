#pragma once
// Windows: the receiver's neighbours as the registry shows them (the serial-device map, the
// Enum key's records of every USB serial device plugged in before) and as an exclusive open
// answers; every source is injectable for tests.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "link/discovery/serial_path_check.h"
#include "link/discovery/win32/port_list.h"

namespace quillmate {

struct WindowsNeighbourSources {
    RegistryRoots registry;
    // What an exclusive open of COM com answers: 0 when it opened (it is closed again at
    // once), else Windows' error.
    std::function<DWORD(int com)> exclusiveOpen;
    bool underWine = false;  // Wine lets a second program open a port another one holds
};

// The real registry, a real open, and whether this runs under Wine.
WindowsNeighbourSources systemWindowsSources();

std::vector<PathFinding> receiverFindings(const std::string& devicePath, const WindowsNeighbourSources& sources,
                                          ReceiverLook look);

}  // namespace quillmate

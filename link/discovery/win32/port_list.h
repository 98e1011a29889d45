#pragma once
// The Windows listing reads the registry's serial-device map and Enum key; tests hand it keys
// of their own.
#include <windows.h>

#include <string>
#include <vector>

#include "link/discovery/port_list.h"
#include "link/discovery/win32/usb_instances.h"
#include "link/discovery/win32/win32_serial_device_map.h"

namespace quillmate {

struct RegistryRoots {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring serialDeviceMap = kSerialDeviceMapKey;
    std::wstring deviceEnum = kDeviceEnumKey;
};

std::vector<ListedPort> listSerialPorts(const RegistryRoots& roots);

}  // namespace quillmate

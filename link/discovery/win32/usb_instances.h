#pragma once
// Which USB device each COM port belongs to: Windows records a port's name in its device's
// "Device Parameters" under the registry's Enum key, which is named by the device's instance
// path. The root and key are injectable so tests read a tree they wrote themselves.
#include <windows.h>

#include <map>
#include <string>

#include "link/discovery/usb_instance_id.h"

namespace quillmate {

std::map<int, UsbInstanceIdentity> usbIdentitiesByCom(HKEY root = HKEY_LOCAL_MACHINE,
                                                      const std::wstring& enumKey = L"SYSTEM\\CurrentControlSet\\Enum");

}  // namespace quillmate

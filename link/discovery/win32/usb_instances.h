#pragma once
// Which USB device each COM port belongs to: Windows records a port's name in its device's
// "Device Parameters" under the registry's Enum key, which is named by the device's instance
// path; the device's own key names its driver and where it is plugged in. Windows keeps the
// keys of devices plugged in before, so the numbers a model has had are read there too. The
// root and key are injectable so tests read a tree they wrote themselves.
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/discovery/usb_instance_id.h"

namespace quillmate {

inline constexpr const wchar_t* kDeviceEnumKey = L"SYSTEM\\CurrentControlSet\\Enum";  // under HKEY_LOCAL_MACHINE

// One USB serial device Windows has recorded, plugged in now or before.
struct UsbSerialInstance : UsbInstanceIdentity {
    std::string path;      // USB\VID_1546&PID_01A7\5A3F0021
    int com = 0;           // the port's name in its Device Parameters
    std::string service;   // the driver serving it (usbser, FTDIBUS, silabser); empty when the key names none
    std::string location;  // as the Device Manager shows it (Port_#0004.Hub_#0002); empty when not recorded
};

// Every USB serial device recorded under the USB and FTDI buses; nothing when the Enum key
// itself cannot be read.
std::optional<std::vector<UsbSerialInstance>> usbSerialInstances(HKEY root = HKEY_LOCAL_MACHINE,
                                                                 const std::wstring& enumKey = kDeviceEnumKey);

// The same, by COM number (the first one recorded where two name the same port).
std::map<int, UsbSerialInstance> usbInstancesByCom(HKEY root = HKEY_LOCAL_MACHINE, const std::wstring& enumKey = kDeviceEnumKey);

}  // namespace quillmate
